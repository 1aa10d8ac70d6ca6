/*
 * Runs a pickup's time on the board with tweens: it springs up, its ring empties over the given
 * duration, and it shrinks away and returns to the pool when time runs out or a ball takes it. The
 * collider doubles as the collectable state, switched on by Show and off by Hide. Init must run
 * before Show, since it finds that collider.
 */
#include "pickups/CollectableController.h"

#include "engine/physics/Collider2D.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/scene/Tween.h"
#include "pickups/CollectablePool.h"
#include "pickups/PickupSession.h"
#include "effects/ParticleEffect.h"

void CollectableController::Awake() { LookUpParts(); }

void CollectableController::LookUpParts() {
  self = gameObject().Find("Self");
  if (engine::GameObject* ring = gameObject().Find("Self/Circle")) circle = ring->GetComponent<engine::Image>();
  if (engine::GameObject* burst = gameObject().Find("DestroyParticles"))
    destroyParticles = burst->GetComponent<ParticleEffect>();
}

void CollectableController::Init() {
  _col = gameObject().GetComponent<engine::Collider2D>();
  if (!self) LookUpParts();
}

bool CollectableController::isCollectable() const {
  return _col && _col->enabled() && gameObject().activeInHierarchy();
}

void CollectableController::Show(float duration) {
  if (_col) _col->SetEnabled(true);
  engine::GameObject& root = self ? *self : gameObject();
  // Copies are reused, so tweens left from an earlier showing must not run alongside the new ones.
  engine::Tween::Cancel(root);
  root.transform().SetLocalScale(engine::Vec3(0.0f));
  engine::Tween::Scale(root, 1.0f, 0.5f).SetEase(engine::Ease::OutElastic);
  engine::Tween::Value(root, 1.0f, 0.0f, duration, [this](float f) { UpdateCircleFillAmount(f); })
      .OnComplete([this] { Hide(); });
}

void CollectableController::Hide() {
  if (_col) _col->SetEnabled(false);
  engine::GameObject& root = self ? *self : gameObject();
  // This also ends the countdown, which would otherwise call Hide again after an early pickup.
  engine::Tween::Cancel(root);
  engine::Tween::Scale(root, 0.0f, 0.5f).SetEase(engine::Ease::OutSine).OnComplete([this] {
    PickupSession::instance->PickupPool()->DestroyCollectableDelayed(this);
  });
}

void CollectableController::OnPicked() {
  // Two balls can touch it in the same physics step; only the first collects.
  if (!isCollectable()) return;
  if (destroyParticles) destroyParticles->Play();
  Hide();
  PickupSession::instance->OnPowerupPicked(this);
}

void CollectableController::UpdateCircleFillAmount(float f) {
  if (circle) circle->SetFillAmount(f);
}
