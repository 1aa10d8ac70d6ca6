/*
 * Supplies frame lengths and sleeps between frames against a running deadline.
 */
#include "engine/platform/FramePacer.h"

#include <thread>

namespace engine {

FramePacer::FramePacer(const LoopOptions& options)
    : _options(options),
      _step(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.frameSeconds))),
      _started(Clock::now()),
      _next(_started) {}

double FramePacer::FrameSeconds() {
  if (_options.fixedStep) return _options.frameSeconds;
  return _clock.Tick(std::chrono::duration<double>(Clock::now() - _started).count());
}

void FramePacer::Wait() {
  if (!_options.paced) return;
  _next += _step;
  const auto now = Clock::now();
  // With a deadline of 116 ms at time 130, real-time mode moves the deadline to 130; fixed mode
  // keeps 116 and returns at once.
  if (!_options.fixedStep && _next < now) _next = now;
  else std::this_thread::sleep_until(_next);
}

}  // namespace engine
