#pragma once
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

namespace engine {
class Camera;
class Canvas;
}  // namespace engine

// Turns press, drag and release into aiming and shooting. Every drag is measured from the
// launcher's place on the screen: the player pulls away from it and the shot flies the other
// way, like a slingshot.
class InputController : public engine::ComponentT<InputController> {
public:
  static inline InputController* instance = nullptr;

  engine::Camera* mainCam = nullptr;     // scene
  float sensivity = 0.0f;                // power per pixel, set on the first frame
  float sensivityMultiplier = 130.0f;    // scene: power for a drag of one screen height
  float maxAllowedPower = 26.0f;         // scene
  float shootThreshold = 0.1f;
  float inputDisableTimeAfterShoot = 0.5f;
  bool inputsAllowed = false;
  engine::Vec2 defaultDragStartPos{0.0f};  // the launcher on the screen, in pixels
  engine::Vec2 dragStartPos{0.0f};
  engine::Vec2 dragEndPos{0.0f};
  engine::Vec2 difference{0.0f};
  float power = 0.0f;
  engine::Vec2 direction{0.0f};
  bool isDragging = false;
  engine::Canvas* canvas = nullptr;      // scene: widgets here block drags
  engine::Canvas* canvas2 = nullptr;     // scene

  ~InputController() override;

  void EnableInputs();
  void DisableInputs();
  // Widgets of either canvas, and the HUD's pieces drawn on the board (waiting balls, counter).
  bool IsThereAnyUiElement(engine::Vec2 screenPosition) const;
  bool IsOverBoardFurniture(engine::Vec2 screenPosition) const;
  void CheckForInputs();
  void Shoot();

  void Awake() override;
  void Start() override;
  void Update() override;
};
