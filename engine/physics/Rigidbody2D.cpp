/*
 * Keeps the settings of a physics body in plain fields and mirrors changes into the Box2D body
 * while one is attached. The property setters write the field first and then push the value,
 * straight to the body or through Physics2D. Velocity and pose getters read the live body when
 * there is one, and otherwise fall back to the stored field or the transform. Angles are degrees
 * on this side and radians in Box2D.
 */
#include "engine/physics/Rigidbody2D.h"

#include <box2d/box2d.h>

#include <cmath>
#include <string>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/scene/Transform.h"

namespace engine {
namespace {
b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
Vec2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }
}  // namespace

// _body is not copied and stays null, so the copy does not share the source's body. The velocities
// come from the stored fields, not from the source's live body.
Rigidbody2D::Rigidbody2D(const Rigidbody2D& other)
    : ComponentT<Rigidbody2D>(other),
      _bodyType(other._bodyType),
      _collisionDetection(other._collisionDetection),
      _simulated(other._simulated),
      _freezeRotation(other._freezeRotation),
      _linearDrag(other._linearDrag),
      _angularDrag(other._angularDrag),
      _mass(other._mass),
      _gravityScale(other._gravityScale),
      _velocity(other._velocity),
      _angularVelocity(other._angularVelocity) {}

Rigidbody2D::~Rigidbody2D() {
  if (_body) _body->object->engine().physics().DetachRigidbody(*this);
}

void Rigidbody2D::OnEnable() { engine().physics().AttachRigidbody(*this); }

void Rigidbody2D::OnDisable() {
  // Disabling only refreshes the body; detaching is left to OnDestroy and the destructor.
  if (_body) engine().physics().RefreshBody(*_body);
}

void Rigidbody2D::OnDestroy() {
  if (_body) engine().physics().DetachRigidbody(*this);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
  if (type == _bodyType) return;
  // Written before the call below, which passes only the body and no type.
  _bodyType = type;
  if (_body) engine().physics().ApplyBodyType(*_body);
}

void Rigidbody2D::SetSimulated(bool simulated) {
  if (simulated == _simulated) return;
  _simulated = simulated;
  if (_body) engine().physics().RefreshBody(*_body);
}

Vec2 Rigidbody2D::velocity() const { return _body ? FromB2(_body->body->GetLinearVelocity()) : _velocity; }

void Rigidbody2D::SetVelocity(Vec2 velocity) {
  if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y)) {
    Log::Error("Rigidbody2D.SetVelocity: \"" + gameObject().name + "\" got a velocity that is not finite; kept");
    return;
  }
  // Stored even when a body exists, because the copy constructor reads this field.
  _velocity = velocity;
  if (_body) _body->body->SetLinearVelocity(ToB2(velocity));
}

float Rigidbody2D::angularVelocity() const {
  return _body ? _body->body->GetAngularVelocity() * kRad2Deg : _angularVelocity;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
  if (!std::isfinite(degreesPerSecond)) {
    Log::Error("Rigidbody2D.SetAngularVelocity: \"" + gameObject().name + "\" got a value that is not finite; kept");
    return;
  }
  _angularVelocity = degreesPerSecond;
  if (_body) _body->body->SetAngularVelocity(degreesPerSecond * kDeg2Rad);
}

// Without an enabled body the force is dropped silently, not saved for later. The true argument
// wakes a sleeping body, which would otherwise not respond.
void Rigidbody2D::AddForce(Vec2 force) {
  if (!std::isfinite(force.x) || !std::isfinite(force.y)) {
    Log::Error("Rigidbody2D.AddForce: \"" + gameObject().name + "\" got a force that is not finite; ignored");
    return;
  }
  // Box2D sums forces on the body until the step uses and clears them.
  if (_body && _body->enabled) _body->body->ApplyForceToCenter(ToB2(force), true);
}

void Rigidbody2D::SetLinearDrag(float drag) {
  // The negated comparison also catches NaN, for which every comparison is false; infinity passes
  // it and is stopped by isfinite. So 0 is accepted, while -1 and NaN keep the old drag.
  if (!(drag >= 0.0f) || !std::isfinite(drag)) {
    Log::Error("Rigidbody2D.SetLinearDrag: \"" + gameObject().name + "\" needs a drag >= 0; kept " +
               std::to_string(_linearDrag));
    return;
  }
  _linearDrag = drag;
  if (_body) _body->body->SetLinearDamping(drag);
}

void Rigidbody2D::SetAngularDrag(float drag) {
  if (!(drag >= 0.0f) || !std::isfinite(drag)) {
    Log::Error("Rigidbody2D.SetAngularDrag: \"" + gameObject().name + "\" needs a drag >= 0; kept " +
               std::to_string(_angularDrag));
    return;
  }
  _angularDrag = drag;
  if (_body) _body->body->SetAngularDamping(drag);
}

void Rigidbody2D::SetMass(float mass) {
  if (!(mass > 0.0f) || !std::isfinite(mass)) {
    Log::Error("Rigidbody2D.SetMass: \"" + gameObject().name + "\" needs a mass > 0; kept " + std::to_string(_mass));
    return;
  }
  _mass = mass;
  // Box2D derives a body's mass from its fixtures, so the new value goes through Physics2D.
  if (_body) engine().physics().UpdateMass(*_body);
}

void Rigidbody2D::SetGravityScale(float scale) {
  if (!std::isfinite(scale)) {
    Log::Error("Rigidbody2D.SetGravityScale: \"" + gameObject().name + "\" got a scale that is not finite; kept");
    return;
  }
  _gravityScale = scale;
  if (_body) _body->body->SetGravityScale(scale);
}

void Rigidbody2D::SetFreezeRotation(bool freeze) {
  _freezeRotation = freeze;
  // Box2D zeroes the body's spin when this flag changes, while _angularVelocity keeps its last set
  // value.
  if (_body) _body->body->SetFixedRotation(freeze);
}

void Rigidbody2D::SetCollisionDetection(CollisionDetectionMode2D mode) {
  _collisionDetection = mode;
  if (_body) _body->body->SetBullet(mode == CollisionDetectionMode2D::Continuous);
}

Vec2 Rigidbody2D::position() const {
  if (_body) return FromB2(_body->body->GetPosition());
  return Vec2(transform().position());
}

float Rigidbody2D::rotation() const {
  if (_body) return _body->body->GetAngle() * kRad2Deg;
  return transform().eulerAngles().z;
}

void Rigidbody2D::MovePosition(Vec2 position) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
    Log::Error("Rigidbody2D.MovePosition: \"" + gameObject().name + "\" got a position that is not finite; ignored");
    return;
  }
  if (_body && _bodyType == RigidbodyType2D::Kinematic) {
    // Only records the request; a second call before it is consumed replaces the target.
    _body->moveRequested = true;
    _body->moveTarget = position;
    return;
  }
  // Also taken by a kinematic body that is not attached yet. The present z is passed back in, so a
  // 2-D move leaves depth alone.
  Transform& t = transform();
  t.SetPosition({position.x, position.y, t.position().z});
}

// False without a body or with a disabled one, whatever Box2D's own awake flag says.
bool Rigidbody2D::IsAwake() const { return _body && _body->enabled && _body->body->IsAwake(); }

}  // namespace engine
