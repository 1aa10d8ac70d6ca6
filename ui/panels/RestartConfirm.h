#pragma once

namespace engine {
class GameObject;
}  // namespace engine
class HudKit;
class PauseMenu;

// Restarting from the pause menu gives the game up, so the menu asks first, on a card shown in
// the place of its own.
class RestartConfirm {
public:
  engine::GameObject* card = nullptr;

  void Build(const HudKit& kit, engine::GameObject& pausePanel, PauseMenu& menu);
  void Ask();
  bool isShown() const;
  // The game given up is over: its saved session goes, and a fresh one starts.
  void OnConfirmed();
  // Back to the menu itself.
  void OnCancelled();

private:
  PauseMenu* _menu = nullptr;
};
