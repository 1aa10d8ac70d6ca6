#pragma once

namespace engine {
class CanvasGroup;
class GameObject;
}  // namespace engine
class HudKit;

// The head-start offer at the start of a game: five balls on the board for a rewarded video.
// Play waits under it: closing it gives the input back.
class HeadstartPanel {
public:
  engine::CanvasGroup* panel = nullptr;
  engine::GameObject* popup = nullptr;

  void Build(const HudKit& kit, engine::GameObject& canvas);
  void Show();
  void Hide();
  // Still taking taps: shown and not on its way out.
  bool isOpen() const;
  void OnWatchClicked();
};
