#include "board/ForceAreaController.h"

#include "board/BallController.h"
#include "engine/physics/Collider2D.h"
#include "engine/scene/GameObject.h"

void ForceAreaController::Start() { _totalForce = forceDirection * forcePower; }

void ForceAreaController::OnTriggerStay2D(engine::Collider2D& other) {
  if (other.gameObject().tag != "Ball") return;
  if (auto* ball = other.gameObject().GetComponent<BallController>()) ball->AddForce(_totalForce);
}
