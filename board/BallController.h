#pragma once
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

namespace engine {
class CircleCollider2D;
class GameObject;
class Rigidbody2D;
class Transform;
}  // namespace engine
class MagnetController;
class ParticleEffect;

// One ball: its physics state (placed, ghost, rigid, shot), the merge report when it touches
// a ball it can merge with, the pickup test, and its look (rolling, shield, trail, magnet area).
class BallController : public engine::ComponentT<BallController> {
public:
  BallController() = default;
  // Copies take the settings; references to objects are found again on the copy.
  BallController(const BallController& other);

  bool isAvailable = true;
  int poolIndex = 0;
  int ballType = 0;
  bool isRainbow = false;
  bool isMagnet = false;
  engine::Rigidbody2D* rb = nullptr;
  engine::GameObject* shield = nullptr;
  bool shootable = false;
  bool rotateWhileMoving = true;
  engine::Vec3 preDefinedRotation{0.0f};
  float preDefinedZ = -1.0f;
  MagnetController* magnet = nullptr;
  engine::Vec2 velocityOnPreviousFrame{0.0f};
  engine::Transform* initParent = nullptr;
  engine::GameObject* trail = nullptr;
  // Shadow casting of the ball's renderer; the renderer reads it.
  bool castShadows = true;

  engine::Vec2 velocity() const;
  bool collidedAlready() const { return _collidedAlready; }
  // Static with its collider off (BeGhost), until BeRigid, Shoot or Init.
  bool isGhost() const { return _ghost; }
  bool IsShieldActive() const;

  void Init();
  // A velocity, not an impulse: it replaces the body's velocity.
  void Shoot(const engine::Vec3& velocity);
  void BeGhost();
  void BeRigid();
  void EnableShield();
  void EnableTrail();
  void DisableTrail();
  void EnableMagnet();
  void DisableMagnet();
  void SetShadows(bool show);
  void AddForce(const engine::Vec3& force);
  void Explode(engine::Vec2 position, float force);
  // `burst`: the merge effect's size, 1 for an ordinary merge.
  void PlayMergeAnim(float burst = 1.0f);

  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnCollisionEnter2D(const engine::Collision2D& collision) override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

private:
  void LookUpPhysics();

  engine::CircleCollider2D* _col = nullptr;
  ParticleEffect* _mergeParticle = nullptr;
  bool _collidedAlready = false;
  bool _ghost = false;
};
