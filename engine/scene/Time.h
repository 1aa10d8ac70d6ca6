#pragma once
#include <cstdint>

namespace engine {

// The frame clock. Game time is scaled by timeScale; real time is not. Both are kept in
// double so long runs don't lose the sub-millisecond steps that waits compare against.
class Time {
public:
  // Due times compare with this slack so waits of whole frames (0.1 s = 6 frames) are not
  // put off a frame by rounding in the sum of 1/60-s steps.
  static constexpr double kEpsilon = 1e-7;

  float time() const { return float(_time); }
  double timeAsDouble() const { return _time; }
  float deltaTime() const { return _deltaTime; }
  float unscaledDeltaTime() const { return _unscaledDeltaTime; }
  float realtimeSinceStartup() const { return float(_realtime); }
  double realtimeAsDouble() const { return _realtime; }
  uint64_t frameCount() const { return _frameCount; }
  float fixedDeltaTime() const { return _fixedDeltaTime; }
  // During a fixed physics step, the game time of that step (as mobile engines report it).
  float fixedTime() const { return float(_fixedTime); }

  float timeScale = 1.0f;

  // Driven by the engine only.
  void BeginFrame(double realDelta) {
    ++_frameCount;
    _unscaledDeltaTime = float(realDelta);
    _deltaTime = float(realDelta * double(timeScale));
    _time += realDelta * double(timeScale);
    _realtime += realDelta;
  }
  void SetFixedDeltaTime(float dt) { _fixedDeltaTime = dt; }
  void SetFixedTime(double t) { _fixedTime = t; }
  double fixedTimeAsDouble() const { return _fixedTime; }

private:
  double _time = 0.0;
  double _realtime = 0.0;
  double _fixedTime = 0.0;
  float _deltaTime = 0.0f;
  float _unscaledDeltaTime = 0.0f;
  float _fixedDeltaTime = 0.02f;
  uint64_t _frameCount = 0;
};

}  // namespace engine
