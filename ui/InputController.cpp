#include "ui/InputController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/scene/Engine.h"
#include "engine/platform/Input.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "ui/AimSession.h"

InputController::~InputController() {
  if (instance == this) instance = nullptr;
}

void InputController::Awake() { instance = this; }

void InputController::Start() {
  AimSession* game = AimSession::instance;
  engine::Camera* cam = mainCam ? mainCam : engine::Camera::main;
  if (game && game->BallSpawnLocation() && cam) {
    const engine::Vec3 p = cam->WorldToScreenPoint(game->BallSpawnLocation()->position());
    defaultDragStartPos = engine::Vec2(p.x, p.y);
  }
  // A tall screen that keeps its width (engine.canvasKeepsWidth) is measured as the 9:16 one
  // of its width: full power stays the same thumb's pull on any phone shape.
  const engine::Engine& e = engine();
  const float height = e.canvasKeepsWidth ? std::min(float(e.screenHeight), float(e.screenWidth) * 16.0f / 9.0f)
                                          : float(e.screenHeight);
  sensivity = sensivityMultiplier / height;
}

void InputController::EnableInputs() { inputsAllowed = true; }

void InputController::DisableInputs() {
  inputsAllowed = false;
  if (AimSession::instance) AimSession::instance->HideAimLine();
  isDragging = false;
}

bool InputController::IsThereAnyUiElement(engine::Vec2 screenPosition) const {
  if (!canvas) return false;
  if (canvas->isActiveAndEnabled() && canvas->IsPointerOverUI(screenPosition)) return true;
  if (canvas2 && canvas2->isActiveAndEnabled() && canvas2->IsPointerOverUI(screenPosition)) return true;
  return IsOverBoardFurniture(screenPosition);
}

bool InputController::IsOverBoardFurniture(engine::Vec2 screenPosition) const {
  // The waiting balls and the ball counter are drawn in the world, below the launcher where
  // any press would pull a shot; the player sees them as part of the HUD.
  const AimSession* game = AimSession::instance;
  const engine::Camera* cam = mainCam ? mainCam : engine::Camera::main;
  if (!game || !cam) return false;
  const engine::Vec2 p(cam->ScreenToWorldPoint(engine::Vec3(screenPosition, 0.0f)));
  constexpr float kMargin = 0.6f;
  auto within = [&p](engine::Vec2 lo, engine::Vec2 hi) {
    return p.x >= lo.x - kMargin && p.x <= hi.x + kMargin && p.y >= lo.y - kMargin && p.y <= hi.y + kMargin;
  };
  if (!game->NextBallLocations().empty()) {
    engine::Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const engine::Transform* slot : game->NextBallLocations()) {
      if (!slot) continue;
      const engine::Vec2 s(slot->position());
      lo = glm::min(lo, s);
      hi = glm::max(hi, s);
    }
    if (lo.x <= hi.x && within(lo, hi)) return true;
  }
  if (const engine::Text* count = game->BallCountText()) {
    const engine::Vec2 c(count->transform().position());
    if (within(c, c)) return true;
  }
  return false;
}

void InputController::Update() { CheckForInputs(); }

void InputController::CheckForInputs() {
  const engine::Input& input = engine().input();
  if (!inputsAllowed) return;
  AimSession& game = *AimSession::instance;
  // The dragging finger lifted (perhaps in a frame with a second finger down, which is not
  // processed): the drag ends without a shot, so it cannot be released later by another tap.
  if (isDragging && !input.GetMouseButton(0) && (input.touchCount() > 1 || !input.GetMouseButtonUp(0))) {
    isDragging = false;
    game.HideAimLine();
  }
  if (input.touchCount() > 1) return;
  if (input.GetMouseButtonDown(0) && !IsThereAnyUiElement(input.PointerDownPosition(0))) {
    isDragging = true;
    dragStartPos = defaultDragStartPos;
    game.ShowAimLine();
  }
  if (!isDragging) return;
  if (input.GetMouseButton(0)) {
    dragEndPos = input.mousePosition();
    difference = dragStartPos - dragEndPos;
    const float length = std::sqrt(difference.x * difference.x + difference.y * difference.y);
    power = std::clamp(length * sensivity, 0.0f, maxAllowedPower);
    direction = length > 0.0f ? difference / length : engine::Vec2(0.0f);
    game.UpdateAimLine(direction, power);
    if (power >= shootThreshold && difference.y > 0.0f) game.ShowAimLine();
    else game.HideAimLine();
  }
  if (input.GetMouseButtonUp(0)) {
    isDragging = false;
    game.HideAimLine();
    if (power >= shootThreshold && difference.y > 0.0f) game.OnShoot(direction, power);
  }
}

void InputController::Shoot() {}
