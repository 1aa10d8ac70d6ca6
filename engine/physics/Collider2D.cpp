/*
 * Keeps a collider's settings and passes its life cycle on to Physics2D, which owns the body
 * record and sets _body and the fixtures. While _body is null, setters only store their value, and
 * the next attach builds from it.
 */
#include "engine/physics/Collider2D.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/physics/Physics2D.h"

namespace engine {
namespace {
// Construction order stands in for creation order: copies are made in their object's order.
uint64_t gNextSerial = 1;
}  // namespace

Collider2D::Collider2D() : _serial(gNextSerial++) {}

// The copy starts without a body and takes a new serial, since serials key and order the contact
// pairs.
Collider2D::Collider2D(const Collider2D& other)
    : Component(other),
      _isTrigger(other._isTrigger),
      _material(other._material),
      _offset(other._offset),
      _serial(gNextSerial++) {}

// Does nothing after OnDestroy or once the physics world is gone, as both clear _body.
Collider2D::~Collider2D() {
  if (_body) _body->object->engine().physics().DetachCollider(*this);
}

void Collider2D::OnEnable() { engine().physics().AttachCollider(*this); }

// RefreshBody removes the fixtures only if the component itself is disabled; when just the object
// went inactive they are kept for its return.
void Collider2D::OnDisable() {
  if (_body) engine().physics().RefreshBody(*_body);
}

void Collider2D::OnDestroy() {
  if (_body) engine().physics().DetachCollider(*this);
}

void Collider2D::SetTrigger(bool trigger) {
  if (trigger == _isTrigger) return;
  _isTrigger = trigger;
  Rebuild();
}

void Collider2D::SetMaterial(const PhysicsMaterial2D& material) {
  _material = material;
  Rebuild();
}

void Collider2D::SetOffset(Vec2 offset) {
  _offset = offset;
  Rebuild();
}

void Collider2D::Rebuild() {
  if (_body) _body->object->engine().physics().RebuildCollider(*this);
}

Rigidbody2D* Collider2D::attachedRigidbody() const { return _body ? _body->rigidbody : nullptr; }

bool Collider2D::isSimulated() const { return _fixtureCount > 0 && _body && _body->enabled; }

}  // namespace engine
