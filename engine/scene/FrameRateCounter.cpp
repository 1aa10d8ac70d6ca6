#include "engine/scene/FrameRateCounter.h"

#include <algorithm>
#include <cmath>

namespace engine {

void FrameRateCounter::Tick(double frameSeconds) {
  if (!std::isfinite(frameSeconds) || frameSeconds < 0.0) return;
  _elapsed += frameSeconds;
  ++_frames;
  _worst = std::max(_worst, frameSeconds);
  // The first frames publish at once, so the counter shows a figure as soon as it is on.
  if (_elapsed >= kWindowSeconds || _fps == 0.0) {
    if (_elapsed > 0.0) _fps = double(_frames) / _elapsed;
    _worstMs = _worst * 1000.0;
    _elapsed = 0.0;
    _frames = 0;
    _worst = 0.0;
  }
}

}  // namespace engine
