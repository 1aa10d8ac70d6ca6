/*
 * Hangs each ball under its slot object and resets its local scale and position, so that it takes
 * the slot's place.
 */
#include "pickups/BallGridController.h"

#include "board/BallController.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

void BallGridController::FillWithBalls(const std::vector<BallController*>& balls) {
  for (size_t i = 0; i < slots.size() && i < balls.size(); ++i) {
    BallController* ball = balls[i];
    if (!ball || !slots[i]) continue;
    engine::GameObject& object = ball->gameObject();
    object.SetParent(slots[i], true);
    // Set after the parenting, because local values are relative to the new parent.
    object.transform().SetLocalScale(engine::Vec3(1.0f));
    object.transform().SetLocalPosition(engine::Vec3(0.0f));
  }
}
