#pragma once
#include "engine/base/Math.h"

namespace engine {
class Engine;
class GameObject;
class RectTransform;
}  // namespace engine
class HudKit;
class UIController;

// The settings button in the bottom-left corner and the drawer of sound, theme and help buttons
// that slides out of it. A banner lifts the whole group above its strip.
class SettingsDrawer {
public:
  engine::RectTransform* group = nullptr;
  engine::GameObject* subButtons = nullptr;  // the drawer
  engine::GameObject* soundOnBtn = nullptr;
  engine::GameObject* soundOffBtn = nullptr;
  engine::Vec3 initPos{0.0f};  // the group's place with no banner
  bool open = false;

  // The sound switch and help go through the interface: the pause menu shows them too.
  void Build(const HudKit& kit, engine::GameObject& canvas, UIController& ui);
  // The switch shows what is stored, not what the scene happened to start with.
  void Start();
  void OnClicked();
  // Full volume or none; any stored volume but full counts as off.
  void ToggleSound();
  void OnThemeClicked();
  void OnBannerShow(const engine::Engine& engine);
  void OnBannerHide();
};
