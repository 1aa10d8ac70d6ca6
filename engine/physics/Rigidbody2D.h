#pragma once
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

namespace engine {

struct PhysicsBody;

enum class RigidbodyType2D { Dynamic, Kinematic, Static };
// Continuous makes the body a Box2D bullet: swept against other moving bodies too, so a fast
// ball never passes through another. Every dynamic body is already swept against static ones.
enum class CollisionDetectionMode2D { Discrete, Continuous };

// Puts its object under the physics simulation. The colliders on the same object become the
// body's fixtures. Settings may be made at any time, before the body exists too (templates).
class Rigidbody2D : public ComponentT<Rigidbody2D> {
public:
  Rigidbody2D() = default;
  Rigidbody2D(const Rigidbody2D& other);  // the settings, never the body
  ~Rigidbody2D() override;

  RigidbodyType2D bodyType() const { return _bodyType; }
  void SetBodyType(RigidbodyType2D type);
  // Off: the body leaves the simulation (no contacts, no motion) but keeps its state.
  bool simulated() const { return _simulated; }
  void SetSimulated(bool simulated);

  Vec2 velocity() const;
  void SetVelocity(Vec2 velocity);
  float angularVelocity() const;  // degrees per second, counter-clockwise
  void SetAngularVelocity(float degreesPerSecond);
  // A force acting through the centre of mass during the next physics step only.
  void AddForce(Vec2 force);

  float linearDrag() const { return _linearDrag; }
  void SetLinearDrag(float drag);
  float angularDrag() const { return _angularDrag; }
  void SetAngularDrag(float drag);
  // The fixtures' density is set so the body weighs exactly this (triggers weigh nothing).
  float mass() const { return _mass; }
  void SetMass(float mass);
  float gravityScale() const { return _gravityScale; }
  void SetGravityScale(float scale);
  bool freezeRotation() const { return _freezeRotation; }
  void SetFreezeRotation(bool freeze);
  CollisionDetectionMode2D collisionDetection() const { return _collisionDetection; }
  void SetCollisionDetection(CollisionDetectionMode2D mode);

  // World pose of the body (the transform's until the body exists).
  Vec2 position() const;
  float rotation() const;  // degrees about z
  // Kinematic bodies travel there during the next step, pushing what is in the way;
  // other bodies are placed there before it.
  void MovePosition(Vec2 position);
  bool IsAwake() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

private:
  friend class Physics2D;
  friend class Collider2D;

  RigidbodyType2D _bodyType = RigidbodyType2D::Dynamic;
  CollisionDetectionMode2D _collisionDetection = CollisionDetectionMode2D::Discrete;
  bool _simulated = true;
  bool _freezeRotation = false;
  float _linearDrag = 0.0f;
  float _angularDrag = 0.05f;
  float _mass = 1.0f;
  float _gravityScale = 1.0f;
  Vec2 _velocity{0.0f};  // used until the body exists
  float _angularVelocity = 0.0f;
  PhysicsBody* _body = nullptr;
};

}  // namespace engine
