#include "board/BallController.h"

#include <algorithm>
#include <cmath>

#include "board/BoardSession.h"
#include "board/MagnetController.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "audio/AudioManager.h"
#include "effects/ParticleEffect.h"

using engine::Vec2;
using engine::Vec3;

BallController::BallController(const BallController& other)
    : ComponentT(other),
      isAvailable(other.isAvailable),
      poolIndex(other.poolIndex),
      ballType(other.ballType),
      isRainbow(other.isRainbow),
      shootable(other.shootable),
      rotateWhileMoving(other.rotateWhileMoving),
      preDefinedRotation(other.preDefinedRotation),
      preDefinedZ(other.preDefinedZ),
      castShadows(other.castShadows) {}

Vec2 BallController::velocity() const { return rb ? rb->velocity() : Vec2(0.0f); }

bool BallController::IsShieldActive() const { return shield && shield->activeSelf(); }

void BallController::LookUpPhysics() {
  rb = gameObject().GetComponent<engine::Rigidbody2D>();
  _col = gameObject().GetComponent<engine::CircleCollider2D>();
}

void BallController::Start() {
  LookUpPhysics();
}

void BallController::Init() {
  if (initParent) gameObject().SetParent(&initParent->gameObject(), true);
  _collidedAlready = false;
  _ghost = false;
  LookUpPhysics();
  if (rb) rb->SetBodyType(engine::RigidbodyType2D::Kinematic);
  engine::Transform& t = transform();
  t.SetEulerAngles(preDefinedRotation);
  shootable = false;
  if (engine::GameObject* particle = gameObject().Find("MergeParticle"))
    _mergeParticle = particle->GetComponent<ParticleEffect>();
  if (preDefinedZ != -1.0f) {
    Vec3 p = t.localPosition();
    p.z = preDefinedZ;
    t.SetLocalPosition(p);
  }
  if (engine::GameObject* area = gameObject().Find("MagnetArea")) {
    magnet = area->GetComponent<MagnetController>();
    if (magnet) magnet->owner = this;
    DisableMagnet();
  }
  trail = gameObject().Find("Trail");
  if (!trail) trail = &engine().CreateObject("Trail", &gameObject());
  SetShadows(true);
}

void BallController::Shoot(const Vec3& velocity) {
  if (rb) {
    rb->SetSimulated(true);
    rb->SetBodyType(engine::RigidbodyType2D::Dynamic);
    rb->SetVelocity(Vec2(velocity.x, velocity.y));
  }
  if (_col) _col->SetEnabled(true);
  if (shield) shield->SetActive(false);
  _ghost = false;
}

void BallController::BeGhost() {
  _ghost = true;
  if (rb) rb->SetBodyType(engine::RigidbodyType2D::Static);
  if (_col) _col->SetEnabled(false);
}

void BallController::BeRigid() {
  if (rb) {
    rb->SetSimulated(true);
    rb->SetBodyType(engine::RigidbodyType2D::Static);
  }
  if (_col) _col->SetEnabled(true);
  _ghost = false;
}

void BallController::EnableShield() {
  if (shield) shield->SetActive(true);
}

void BallController::EnableTrail() {
  if (trail) trail->SetActive(true);
}

void BallController::DisableTrail() {
  if (trail) trail->SetActive(false);
}

void BallController::EnableMagnet() {
  isMagnet = true;
  if (magnet) magnet->gameObject().SetActive(true);
  if (BoardSession::instance) BoardSession::instance->SetMagnetInUse(true);
}

void BallController::DisableMagnet() {
  isMagnet = false;
  if (magnet) magnet->gameObject().SetActive(false);
  if (BoardSession::instance) BoardSession::instance->SetMagnetInUse(false);
}

void BallController::SetShadows(bool show) {
  if (BoardSession::instance && !ThemeOf(BoardSession::instance->activeTheme()).ballsCastShadows) return;
  castShadows = show;
}

void BallController::AddForce(const Vec3& force) {
  if (rb) rb->AddForce(Vec2(force.x, force.y));
}

void BallController::Explode(Vec2 position, float force) {
  const Vec2 p(transform().position());
  const float d = glm::length(p - position);
  const Vec2 dir = d > 0.0f ? (p - position) / d : Vec2(0.0f);
  const float strength = std::clamp(10.0f - d, 1.0f, 10.0f) * force;
  if (rb) rb->AddForce(dir * strength);
}

void BallController::PlayMergeAnim(float burst) {
  transform().SetLocalScale(Vec3(1.0f));
  engine::Tween::Scale(gameObject(), 1.0f + 0.25f * burst, 0.2f)
      .SetEase(engine::Ease::OutSine)
      .Loops(2, engine::LoopType::PingPong);
  if (_mergeParticle) {
    _mergeParticle->size = burst;
    _mergeParticle->Play();
  }
}

void BallController::Update() {
  const Vec2 v = velocity();
  const float speed = std::sqrt(v.x * v.x + v.y * v.y);
  if (rotateWhileMoving && speed > 0.0f) {
    const float degrees = speed * engine().time().deltaTime() * 2.0f / engine::kPi * 0.5f * 360.0f;
    const Vec3 axis(v.y / speed, -v.x / speed, 0.0f);
    engine::Transform& t = transform();
    const engine::Quat turn = glm::angleAxis(degrees * engine::kDeg2Rad, axis);
    // The world turn as a local one; the pool's containers do not rotate, which saves walking
    // up the parents twice a frame for every ball.
    const engine::Transform* parent = t.parent();
    const engine::Quat up = parent ? parent->rotation() : engine::Quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (up == engine::Quat(1.0f, 0.0f, 0.0f, 0.0f)) t.SetLocalRotation(turn * t.localRotation());
    else t.SetLocalRotation(glm::inverse(up) * turn * up * t.localRotation());
  }
  if (isMagnet && !shootable && speed < 0.1f) DisableMagnet();
}

void BallController::LateUpdate() { velocityOnPreviousFrame = velocity(); }

void BallController::OnCollisionEnter2D(const engine::Collision2D& collision) {
  if (!collision.gameObject || collision.gameObject->tag != "Ball") return;
  if (IsShieldActive()) return;
  auto* other = collision.gameObject->GetComponent<BallController>();
  if (!other || other->_collidedAlready || other->IsShieldActive()) return;
  if (other->ballType == ballType || isRainbow || other->isRainbow) {
    _collidedAlready = true;
    BoardSession::instance->OnMerged(this, other);
    return;
  }
  AudioManager::instance->PlayClip(AudioType::Collision);
}

void BallController::OnTriggerEnter2D(engine::Collider2D& other) {
  if (other.gameObject().tag != "Collectable") return;
  if (BoardSession::instance) BoardSession::instance->OnPickupTouched(other.gameObject());
}
