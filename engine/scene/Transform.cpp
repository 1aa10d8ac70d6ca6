#include "engine/scene/Transform.h"

#include "engine/scene/GameObject.h"

namespace engine {

Transform* Transform::parent() const {
  GameObject* p = _owner->parent();
  return p ? &p->transform() : nullptr;
}

Vec3 Transform::position() const {
  const Transform* p = parent();
  return p ? p->TransformPoint(_localPosition) : _localPosition;
}

Quat Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * _localRotation : _localRotation;
}

Vec3 Transform::lossyScale() const {
  const Transform* p = parent();
  return p ? p->lossyScale() * _localScale : _localScale;
}

void Transform::SetPosition(const Vec3& world) {
  const Transform* p = parent();
  SetLocalPosition(p ? p->InverseTransformPoint(world) : world);
}

void Transform::SetRotation(const Quat& world) {
  const Transform* p = parent();
  SetLocalRotation(p ? glm::inverse(p->rotation()) * world : world);
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  return position() + rotation() * (lossyScale() * local);
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  const Vec3 s = lossyScale();
  const Vec3 v = glm::inverse(rotation()) * (world - position());
  // A zero scale axis maps everything to 0 rather than to infinity.
  return {s.x != 0.0f ? v.x / s.x : 0.0f, s.y != 0.0f ? v.y / s.y : 0.0f, s.z != 0.0f ? v.z / s.z : 0.0f};
}

}  // namespace engine
