#pragma once

namespace engine {
class CanvasGroup;
class GameObject;
}  // namespace engine
class HudKit;
class UIController;

// How to play, and the theme's balls in order. It opens from the settings drawer and from the
// pause menu, so its tweens run in real time, while game time may stand.
class HelpPanel {
public:
  engine::CanvasGroup* panel = nullptr;
  engine::GameObject* popup = nullptr;

  // Its close goes through the interface, which also lets a held countdown run on.
  void Build(const HudKit& kit, engine::GameObject& canvas, UIController& ui);
  void Show();
  void Hide();
  bool isOpen() const;
};
