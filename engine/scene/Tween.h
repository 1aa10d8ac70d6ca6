#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/scene/Ease.h"
#include "engine/base/Math.h"

namespace engine {

class Engine;
class GameObject;
class TweenManager;

enum class LoopType { Restart, PingPong };

// A handle to a running tween with chained setters:
//   Tween::Scale(ball, Vec3(1.25f), 0.2f).SetEase(Ease::OutSine).Loops(2, LoopType::PingPong);
// Stale handles (finished or cancelled tweens) ignore every call.
class TweenHandle {
public:
  TweenHandle() = default;
  TweenHandle(TweenManager* manager, uint32_t index, uint32_t generation)
      : _manager(manager), _index(index), _generation(generation) {}

  TweenHandle& SetEase(Ease ease);
  TweenHandle& Delay(float seconds);
  // legs: how many times the tween runs (Restart) or how many one-way legs it makes
  // (PingPong: 2 = there and back); -1 repeats forever.
  TweenHandle& Loops(int legs, LoopType type);
  TweenHandle& OnStart(std::function<void()> action);
  TweenHandle& OnUpdate(std::function<void(float)> action);
  TweenHandle& OnComplete(std::function<void()> action);
  // Runs on unscaled real time instead of game time.
  TweenHandle& IgnoreTimeScale(bool ignore = true);

  bool IsActive() const;
  void Cancel();
  // The live record, or null once the tween has ended.
  struct TweenData* Data() const;

private:
  TweenManager* _manager = nullptr;
  uint32_t _index = 0;
  uint32_t _generation = 0;
};

namespace Tween {
TweenHandle Move(GameObject& target, const Vec3& worldTo, float duration);
TweenHandle MoveLocal(GameObject& target, const Vec3& localTo, float duration);
// One axis (0 = x, 1 = y, 2 = z) of the world or local position.
TweenHandle MoveAxis(GameObject& target, int axis, float to, float duration, bool local);
inline TweenHandle MoveX(GameObject& t, float to, float d) { return MoveAxis(t, 0, to, d, false); }
inline TweenHandle MoveY(GameObject& t, float to, float d) { return MoveAxis(t, 1, to, d, false); }
inline TweenHandle MoveLocalX(GameObject& t, float to, float d) { return MoveAxis(t, 0, to, d, true); }
inline TweenHandle MoveLocalY(GameObject& t, float to, float d) { return MoveAxis(t, 1, to, d, true); }
TweenHandle Scale(GameObject& target, const Vec3& to, float duration);
inline TweenHandle Scale(GameObject& t, float to, float d) { return Scale(t, Vec3(to), d); }
// Local Euler angles in degrees, interpolated per axis (no shortest-path wrap).
TweenHandle Rotate(GameObject& target, const Vec3& eulerTo, float duration);
TweenHandle RotateZ(GameObject& target, float degrees, float duration);
// The alpha of the object's canvas group, else of its image or text colour.
TweenHandle Alpha(GameObject& target, float to, float duration);
// A bare number handed to the setter; belongs to `owner` for cancelling.
TweenHandle Value(GameObject& owner, float from, float to, float duration, std::function<void(float)> setter);
TweenHandle Value(GameObject& owner, const Vec3& from, const Vec3& to, float duration,
                  std::function<void(const Vec3&)> setter);
// Stops every tween on the object: no further steps, no completion actions.
void Cancel(GameObject& target);
bool IsTweening(const GameObject& target);
}  // namespace Tween

enum class TweenKind : uint8_t { Move, MoveLocal, MoveAxis, MoveLocalAxis, Scale, Rotate, Alpha, Value, Value3 };

struct TweenData {
  GameObject* target = nullptr;
  TweenKind kind = TweenKind::Value;
  int axis = 0;
  Vec3 from{0.0f}, to{0.0f};
  bool fromSet = false;  // Value tweens know their start; others read it when they start
  float duration = 0.0f;
  float delay = 0.0f;
  float elapsed = 0.0f;
  Ease ease = Ease::Linear;
  int legs = 1;
  int leg = 0;
  LoopType loopType = LoopType::Restart;
  bool realTime = false;
  bool started = false;
  bool alive = false;
  bool bornInPass = false;
  uint32_t generation = 0;
  std::function<void()> onStart;
  std::function<void(float)> onUpdate;
  std::function<void()> onComplete;
  std::function<void(float)> setter;
  std::function<void(const Vec3&)> setter3;
};

// Steps every tween once per frame (frame step 7). Slots are reused through a free list.
class TweenManager {
public:
  TweenManager();
  TweenHandle Add(GameObject& target, TweenKind kind, const Vec3& to, float duration);
  void Update(float gameDelta, float realDelta);
  void Cancel(const GameObject& target);
  // Ends one tween without its completion action.
  void Kill(uint32_t index);
  bool IsTweening(const GameObject& target) const;
  size_t ActiveCount() const { return _active; }
  TweenData* Get(uint32_t index, uint32_t generation);

private:
  // Advances one tween by dt; returns true when it has finished.
  bool Step(TweenData& t, float dt);
  void Apply(TweenData& t, float progress);
  void Begin(TweenData& t);
  void Release(uint32_t index);

  std::vector<TweenData> _tweens;
  std::vector<uint32_t> _free;
  size_t _active = 0;
  bool _inPass = false;
};

}  // namespace engine
