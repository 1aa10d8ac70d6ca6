#pragma once
#include <memory>

#include "engine/scene/Invoker.h"
#include "engine/scene/Routine.h"

namespace engine {

class Engine;
class GameObject;
class Transform;
class Collider2D;
struct Collision2D;

// Base of every behaviour attached to a GameObject. The engine calls, in this order over a
// component's life: Awake (once, when first active), OnEnable, Start (once, on the first
// frame after it became active), then every frame Update and LateUpdate; physics callbacks
// right after the physics step that caused them; OnDisable, OnDestroy at the end.
class Component {
public:
  Component() = default;
  // Copies (for templates) take the settings, not the identity or the scheduled work.
  Component(const Component& other) : _enabled(other._enabled) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *_gameObject; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base versions tell the engine this component has none, so it stops calling them.
  virtual void Update() { _wantsUpdate = false; }
  virtual void LateUpdate() { _wantsLateUpdate = false; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}
  virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
  virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}
  virtual void OnTriggerStay2D(Collider2D& /*other*/) {}

  // Copy for Engine::Instantiate; ComponentT provides it.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }

  // Delayed calls, keyed by operation: Invoke(&GameController::FillGridBalls, 0.1f).
  template <class C>
  void Invoke(void (C::*method)(), float delaySeconds) {
    ScheduleInvoke(MethodKey::Of(method), &CallThunk<C>, delaySeconds);
  }
  template <class C>
  void CancelInvoke(void (C::*method)()) {
    CancelInvokeKey(MethodKey::Of(method));
  }
  void CancelInvoke();
  template <class C>
  bool IsInvoking(void (C::*method)()) const {
    return IsInvokingKey(MethodKey::Of(method));
  }
  bool IsInvoking() const;

  // Runs the routine until its first wait; it then lives until it ends, is stopped, this
  // component is destroyed or its object deactivated.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();
  bool IsRoutineRunning(RoutineHandle handle) const;

private:
  friend class GameObject;
  friend class Engine;
  template <class C>
  static void CallThunk(Component* self, const MethodKey& key) {
    (static_cast<C*>(self)->*(key.As<C>()))();
  }
  void ScheduleInvoke(const MethodKey& key, Invoker::Thunk thunk, float delaySeconds);
  void CancelInvokeKey(const MethodKey& key);
  bool IsInvokingKey(const MethodKey& key) const;

  GameObject* _gameObject = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _enableSent = false;  // OnEnable delivered and OnDisable not yet
  bool _destroyed = false;
  bool _wantsUpdate = true;
  bool _wantsLateUpdate = true;
  uint64_t _seq = 0;  // registration order with the engine; 0 for template parts
};

// Gives a component its copy for templates: class Ball : public ComponentT<Ball> {...};
template <class Derived, class Base = Component>
class ComponentT : public Base {
public:
  using Base::Base;
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace engine
