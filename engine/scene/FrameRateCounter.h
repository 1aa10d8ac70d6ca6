#pragma once
#include <array>
#include <cstddef>

namespace engine {

// Frames per second over the last half second of real time, and the slowest frame in it,
// for the on-screen counter (F3). Pure arithmetic: it is fed the frames' real durations.
class FrameRateCounter {
public:
  static constexpr double kWindowSeconds = 0.5;

  void Tick(double frameSeconds);
  // 0 until a frame has been counted.
  double fps() const { return _fps; }
  double worstMilliseconds() const { return _worstMs; }
  // The mean frame time over the same half second.
  double meanMilliseconds() const { return _fps > 0.0 ? 1000.0 / _fps : 0.0; }

  bool visible = false;
  void Toggle() { visible = !visible; }

private:
  double _elapsed = 0.0;
  int _frames = 0;
  double _worst = 0.0;
  double _fps = 0.0;
  double _worstMs = 0.0;
};

}  // namespace engine
