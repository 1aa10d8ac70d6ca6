#pragma once
#include <chrono>

#include "engine/platform/Platform.h"
#include "engine/scene/FrameClock.h"

namespace engine {

// The frame lengths and the pacing of a loop that runs on a thread of its own (a desktop's, a
// headless run's), as LoopOptions asks: a backend's Run calls FrameSeconds before each frame
// and Wait after it.
class FramePacer {
public:
  explicit FramePacer(const LoopOptions& options);
  // The frame about to run: the fixed step, or the real time since the loop started, ticked
  // through the engine's clamped clock.
  double FrameSeconds();
  // Paced loops sleep until the next frame is due. Fixed frames catch up after a slow one so
  // game time keeps to the wall clock; real-time frames carry their own length, so an overrun
  // restarts the schedule.
  void Wait();

private:
  using Clock = std::chrono::steady_clock;
  LoopOptions _options;
  Clock::duration _step;
  Clock::time_point _started;
  Clock::time_point _next;
  FrameClock _clock;
};

}  // namespace engine
