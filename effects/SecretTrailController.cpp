/*
 * Flies the trail object with two tweens of equal duration, one per axis.
 */
#include "effects/SecretTrailController.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "effects/ParticleEffect.h"

void SecretTrailController::Go(const engine::Vec3& from, const engine::Vec3& to, float duration,
                               std::function<void()> onComplete) {
  // Without a trail, onComplete is not called.
  if (!secret) return;
  engine::GameObject& trail = secret->gameObject();
  // The jump to the start happens while the trail is inactive.
  trail.SetActive(false);
  trail.transform().SetPosition(from);
  trail.SetActive(true);
  auto y = engine::Tween::MoveY(trail, to.y, duration).SetEase(engine::Ease::OutSine);
  // Hung on one tween only, so arrival is reported once.
  if (onComplete) y.OnComplete(std::move(onComplete));
  engine::Tween::MoveX(trail, to.x, duration).SetEase(engine::Ease::InOutBack);
}
