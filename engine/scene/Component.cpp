/*
 * Connects a component to its engine: switching it on or off, delayed calls and routines are
 * passed on with this component as the owner. That ownership lets the engine cancel the work when
 * the component or its object goes.
 */
#include "engine/scene/Component.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "engine/scene/RoutineRunner.h"

namespace engine {

Transform& Component::transform() const { return _gameObject->transform(); }
Engine& Component::engine() const { return _gameObject->engine(); }

bool Component::isActiveAndEnabled() const {
  return _enabled && !_destroyed && _gameObject && _gameObject->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  // For a template, an inactive object or a component not yet awake only the flag changes;
  // Engine::WakeComponent reads it later and sends OnEnable then.
  if (!_gameObject || _gameObject->isTemplate() || !_gameObject->activeInHierarchy() || !_awoken) return;
  if (enabled) engine().EnableComponent(*this);
  else engine().DisableComponent(*this);
}

void Component::ScheduleInvoke(const MethodKey& key, Invoker::Thunk thunk, float delaySeconds) {
  Engine& e = engine();
  // The delay becomes an absolute time on the clock that Engine::Frame hands to RunDue: 0.5 s
  // asked for at 2.0 s is due at 2.5 s.
  e.invoker().Add(this, key, thunk, e.time().timeAsDouble() + double(delaySeconds));
}

void Component::CancelInvokeKey(const MethodKey& key) { engine().invoker().Cancel(this, key); }
void Component::CancelInvoke() { engine().invoker().CancelAll(this); }
bool Component::IsInvokingKey(const MethodKey& key) const { return engine().invoker().IsPending(this, key); }
bool Component::IsInvoking() const { return engine().invoker().IsPending(this); }

RoutineHandle Component::StartRoutine(Routine routine) {
  if (!_gameObject->activeInHierarchy() || _destroyed) {
    Log::Warning("StartRoutine: \"" + _gameObject->name + "\" is inactive; the routine is not started");
    return {};
  }
  return engine().routines().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle handle) { engine().routines().Stop(handle); }
void Component::StopAllRoutines() { engine().routines().StopAll(this); }
bool Component::IsRoutineRunning(RoutineHandle handle) const { return engine().routines().IsRunning(handle); }

}  // namespace engine
