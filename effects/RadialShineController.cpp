/*
 * Starts a repeating scale tween once and turns the object a little on every update.
 */
#include "effects/RadialShineController.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"

void RadialShineController::Start() {
  engine::Tween::Scale(gameObject(), 1.125f, 1.5f)
      .SetEase(engine::Ease::Shake)
      .Loops(-1, engine::LoopType::PingPong)
      .Delay(scaleDelay);
}

void RadialShineController::Update() {
  engine::Transform& t = transform();
  // Scaled by frame time: 30 degrees per second at 60 frames per second is half a degree per
  // frame, added to the current rotation.
  t.SetLocalRotation(glm::angleAxis(rotateSpeed * engine().time().deltaTime() * engine::kDeg2Rad,
                                    engine::Vec3(0.0f, 0.0f, 1.0f)) *
                     t.localRotation());
}
