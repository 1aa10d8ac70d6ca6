#pragma once
#include <algorithm>
#include <cmath>

namespace engine {

// The game time a windowed frame is given: the real time since the previous frame, so a slow
// machine plays at the right speed, clamped so that a stall (a dragged window, a debugger, a
// sleeping laptop) becomes one long frame rather than a jump across the board. Physics still
// runs in its fixed steps inside that time. Headless runs don't use it: their frames are
// exactly 1/60 s.
class FrameClock {
public:
  static constexpr double kMaxFrameSeconds = 0.1;
  static constexpr double kFirstFrameSeconds = 1.0 / 60.0;

  // `now` in seconds on any steady clock; the first call gives one nominal frame.
  double Tick(double now) {
    if (!std::isfinite(now)) return 0.0;
    if (!_started) {
      _started = true;
      _last = now;
      return kFirstFrameSeconds;
    }
    double elapsed = now - _last;
    _last = now;
    return std::clamp(elapsed, 0.0, kMaxFrameSeconds);  // a clock that went back gives 0
  }

private:
  bool _started = false;
  double _last = 0.0;
};

}  // namespace engine
