#pragma once
#include <cstdint>

#include "engine/base/Math.h"

namespace engine {

class GameObject;

// Position, rotation and scale of an object, relative to its parent. World values are
// derived on demand: hierarchies here are shallow, so there is no cache to invalidate.
class Transform {
public:
  explicit Transform(GameObject& owner) : _owner(&owner) {}

  GameObject& gameObject() const { return *_owner; }
  Transform* parent() const;

  Vec3 localPosition() const { return _localPosition; }
  Quat localRotation() const { return _localRotation; }
  Vec3 localScale() const { return _localScale; }
  Vec3 localEulerAngles() const { return EulerFromQuat(_localRotation); }
  void SetLocalPosition(const Vec3& p) { _localPosition = p; ++_version; }
  void SetLocalRotation(const Quat& q) { _localRotation = glm::normalize(q); ++_version; }
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(QuatFromEuler(degrees)); }
  void SetLocalScale(const Vec3& s) { _localScale = s; ++_version; }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 eulerAngles() const { return EulerFromQuat(rotation()); }
  Vec3 lossyScale() const;
  void SetPosition(const Vec3& world);
  void SetRotation(const Quat& world);
  void SetEulerAngles(const Vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }

  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;

  // Bumped on every local change; lets observers (physics) notice code-driven moves cheaply.
  uint32_t version() const { return _version; }

private:
  friend class GameObject;
  GameObject* _owner;
  Vec3 _localPosition{0.0f};
  Quat _localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 _localScale{1.0f};
  uint32_t _version = 0;
};

}  // namespace engine
