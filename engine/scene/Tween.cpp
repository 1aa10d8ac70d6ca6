#include "engine/scene/Tween.h"

#include <algorithm>

#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"

namespace engine {

TweenData* TweenHandle::Data() const { return _manager ? _manager->Get(_index, _generation) : nullptr; }

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto* d = Data()) d->ease = ease;
  return *this;
}
TweenHandle& TweenHandle::Delay(float seconds) {
  if (auto* d = Data()) d->delay = std::max(0.0f, seconds);
  return *this;
}
TweenHandle& TweenHandle::Loops(int legs, LoopType type) {
  if (auto* d = Data()) {
    d->legs = legs == 0 ? 1 : legs;
    d->loopType = type;
  }
  return *this;
}
TweenHandle& TweenHandle::OnStart(std::function<void()> action) {
  if (auto* d = Data()) d->onStart = std::move(action);
  return *this;
}
TweenHandle& TweenHandle::OnUpdate(std::function<void(float)> action) {
  if (auto* d = Data()) d->onUpdate = std::move(action);
  return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> action) {
  if (auto* d = Data()) d->onComplete = std::move(action);
  return *this;
}
TweenHandle& TweenHandle::IgnoreTimeScale(bool ignore) {
  if (auto* d = Data()) d->realTime = ignore;
  return *this;
}
bool TweenHandle::IsActive() const { return Data() != nullptr; }
void TweenHandle::Cancel() {
  if (Data()) _manager->Kill(_index);
}

namespace Tween {
TweenHandle Move(GameObject& t, const Vec3& to, float d) { return t.engine().tweens().Add(t, TweenKind::Move, to, d); }
TweenHandle MoveLocal(GameObject& t, const Vec3& to, float d) {
  return t.engine().tweens().Add(t, TweenKind::MoveLocal, to, d);
}
TweenHandle MoveAxis(GameObject& t, int axis, float to, float d, bool local) {
  TweenHandle h = t.engine().tweens().Add(t, local ? TweenKind::MoveLocalAxis : TweenKind::MoveAxis, Vec3(to), d);
  h.Data()->axis = std::clamp(axis, 0, 2);
  return h;
}
TweenHandle Scale(GameObject& t, const Vec3& to, float d) { return t.engine().tweens().Add(t, TweenKind::Scale, to, d); }
TweenHandle Rotate(GameObject& t, const Vec3& to, float d) {
  return t.engine().tweens().Add(t, TweenKind::Rotate, to, d);
}
TweenHandle RotateZ(GameObject& t, float degrees, float d) {
  Vec3 to = t.transform().localEulerAngles();
  to.z = degrees;
  return Rotate(t, to, d);
}
TweenHandle Alpha(GameObject& t, float to, float d) { return t.engine().tweens().Add(t, TweenKind::Alpha, Vec3(to), d); }
TweenHandle Value(GameObject& owner, float from, float to, float d, std::function<void(float)> setter) {
  TweenHandle h = owner.engine().tweens().Add(owner, TweenKind::Value, Vec3(to), d);
  TweenData* data = h.Data();
  data->from = Vec3(from);
  data->fromSet = true;
  data->setter = std::move(setter);
  return h;
}
TweenHandle Value(GameObject& owner, const Vec3& from, const Vec3& to, float d,
                  std::function<void(const Vec3&)> setter) {
  TweenHandle h = owner.engine().tweens().Add(owner, TweenKind::Value3, to, d);
  TweenData* data = h.Data();
  data->from = from;
  data->fromSet = true;
  data->setter3 = std::move(setter);
  return h;
}
void Cancel(GameObject& target) { target.engine().tweens().Cancel(target); }
bool IsTweening(const GameObject& target) { return target.engine().tweens().IsTweening(target); }
}  // namespace Tween

TweenManager::TweenManager() {
  _tweens.reserve(128);
  _free.reserve(128);
}

TweenHandle TweenManager::Add(GameObject& target, TweenKind kind, const Vec3& to, float duration) {
  uint32_t index;
  if (!_free.empty()) {
    index = _free.back();
    _free.pop_back();
  } else {
    index = uint32_t(_tweens.size());
    _tweens.emplace_back();
  }
  TweenData& t = _tweens[index];
  const uint32_t generation = t.generation + 1;
  t = TweenData{};
  t.generation = generation;
  t.target = &target;
  t.kind = kind;
  t.to = to;
  t.duration = std::max(0.0f, duration);
  t.alive = true;
  t.bornInPass = _inPass;
  ++_active;
  return TweenHandle(this, index, generation);
}

TweenData* TweenManager::Get(uint32_t index, uint32_t generation) {
  if (index >= _tweens.size()) return nullptr;
  TweenData& t = _tweens[index];
  return t.alive && t.generation == generation ? &t : nullptr;
}

void TweenManager::Begin(TweenData& t) {
  t.started = true;
  Transform& tr = t.target->transform();
  if (!t.fromSet) {
    switch (t.kind) {
      case TweenKind::Move: t.from = tr.position(); break;
      case TweenKind::MoveLocal: t.from = tr.localPosition(); break;
      case TweenKind::MoveAxis: t.from = Vec3(tr.position()[t.axis]); break;
      case TweenKind::MoveLocalAxis: t.from = Vec3(tr.localPosition()[t.axis]); break;
      case TweenKind::Scale: t.from = tr.localScale(); break;
      case TweenKind::Rotate: t.from = tr.localEulerAngles(); break;
      case TweenKind::Alpha:
        if (auto* g = t.target->GetComponent<CanvasGroup>()) t.from = Vec3(g->alpha);
        else if (auto* gr = t.target->GetComponent<Graphic>()) t.from = Vec3(gr->color.a);
        break;
      case TweenKind::Value:
      case TweenKind::Value3: break;
    }
    t.fromSet = true;
  }
  if (t.onStart) t.onStart();
}

void TweenManager::Apply(TweenData& t, float p) {
  const Vec3 v = t.from + (t.to - t.from) * p;
  Transform& tr = t.target->transform();
  switch (t.kind) {
    case TweenKind::Move: tr.SetPosition(v); break;
    case TweenKind::MoveLocal: tr.SetLocalPosition(v); break;
    case TweenKind::MoveAxis: {
      Vec3 pos = tr.position();
      pos[t.axis] = v.x;
      tr.SetPosition(pos);
      break;
    }
    case TweenKind::MoveLocalAxis: {
      Vec3 pos = tr.localPosition();
      pos[t.axis] = v.x;
      tr.SetLocalPosition(pos);
      break;
    }
    case TweenKind::Scale: tr.SetLocalScale(v); break;
    case TweenKind::Rotate: tr.SetLocalEulerAngles(v); break;
    case TweenKind::Alpha:
      if (auto* g = t.target->GetComponent<CanvasGroup>()) g->alpha = v.x;
      else if (auto* gr = t.target->GetComponent<Graphic>()) gr->color.a = v.x;
      break;
    case TweenKind::Value:
      if (t.setter) t.setter(v.x);
      break;
    case TweenKind::Value3:
      if (t.setter3) t.setter3(v);
      break;
  }
  if (t.onUpdate) t.onUpdate(p);
}

bool TweenManager::Step(TweenData& t, float dt) {
  if (!t.started) {
    t.delay -= dt;
    if (t.delay > 0.0f) return false;
    dt = -t.delay;  // the part of this frame after the delay ran out
    t.delay = 0.0f;
    Begin(t);
    if (!t.alive) return true;
  }
  t.elapsed += dt;
  for (;;) {
    const bool backward = t.loopType == LoopType::PingPong && (t.leg % 2 == 1);
    if (t.duration > 0.0f && t.elapsed < t.duration) {
      const float u = t.elapsed / t.duration;
      Apply(t, Evaluate(t.ease, backward ? 1.0f - u : u));
      return !t.alive;
    }
    // This leg is over: land exactly on its end and carry the leftover into the next one.
    Apply(t, Evaluate(t.ease, backward ? 0.0f : 1.0f));
    if (!t.alive) return true;
    ++t.leg;
    if (t.legs >= 0 && t.leg >= t.legs) return true;
    t.elapsed = t.duration > 0.0f ? t.elapsed - t.duration : 0.0f;
    if (t.duration <= 0.0f) return false;  // endless zero-length loops step once a frame
  }
}

void TweenManager::Update(float gameDelta, float realDelta) {
  if (_active == 0) return;
  _inPass = true;
  const size_t count = _tweens.size();
  for (size_t i = 0; i < count; ++i) {
    TweenData& t = _tweens[i];
    if (!t.alive || t.bornInPass) continue;
    if (t.target->isDestroyed()) {
      Release(uint32_t(i));
      continue;
    }
    const bool finished = Step(t, t.realTime ? realDelta : gameDelta);
    // Step may have added tweens and moved the vector.
    TweenData& after = _tweens[i];
    if (!after.alive) {
      Release(uint32_t(i));
      continue;
    }
    if (finished) {
      auto complete = std::move(after.onComplete);
      Release(uint32_t(i));
      if (complete) complete();
    }
  }
  _inPass = false;
  // Free what was cancelled during the pass, and let this pass's new tweens run from now on.
  for (size_t i = 0; i < _tweens.size(); ++i) {
    TweenData& t = _tweens[i];
    t.bornInPass = false;
    if (!t.alive && t.target) Release(uint32_t(i));
  }
}

void TweenManager::Release(uint32_t index) {
  TweenData& t = _tweens[index];
  const bool wasCounted = t.target != nullptr;
  t.alive = false;
  t.target = nullptr;
  t.onStart = nullptr;
  t.onUpdate = nullptr;
  t.onComplete = nullptr;
  t.setter = nullptr;
  t.setter3 = nullptr;
  if (wasCounted) {
    --_active;
    _free.push_back(index);
  }
}

void TweenManager::Kill(uint32_t index) {
  TweenData& t = _tweens[index];
  t.alive = false;
  t.onComplete = nullptr;
  // Freed now unless the pass is stepping it; the pass frees it then.
  if (!_inPass) Release(index);
}

void TweenManager::Cancel(const GameObject& target) {
  for (size_t i = 0; i < _tweens.size(); ++i)
    if (_tweens[i].target == &target) Kill(uint32_t(i));
}

bool TweenManager::IsTweening(const GameObject& target) const {
  return std::any_of(_tweens.begin(), _tweens.end(), [&](const TweenData& t) { return t.alive && t.target == &target; });
}

}  // namespace engine
