#include "board/MagnetController.h"

#include "board/BallController.h"
#include "board/BoardSession.h"
#include "engine/physics/Collider2D.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "engine/scene/Transform.h"

void MagnetController::Update() { transform().SetRotation(engine::Quat(1.0f, 0.0f, 0.0f, 0.0f)); }

void MagnetController::OnTriggerStay2D(engine::Collider2D& other) {
  engine::Log::Debug(gameObject().name + " stays " + other.gameObject().name);
  if (!owner || owner->shootable) return;
  if (other.gameObject().tag != "Ball") return;
  auto* ball = other.gameObject().GetComponent<BallController>();
  if (!ball || ball == owner || ball->ballType != owner->ballType) return;
  engine::Vec3 direction = transform().position() - other.transform().position();
  const float length = glm::length(direction);
  direction = length > 1e-5f ? direction / length : engine::Vec3(0.0f);
  ball->AddForce(direction * BoardSession::instance->MagnetPull());
}
