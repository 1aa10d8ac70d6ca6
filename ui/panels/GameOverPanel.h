#pragma once

namespace engine {
class CanvasGroup;
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace engine
class HudKit;
class UIController;

// The game-over panel: the scores and, while a rewarded video is ready and this game has not
// used it, a five-second offer to continue. The offer's ring counts down; a tap anywhere skips
// it ("tap to skip"), and the big button then restarts.
class GameOverPanel {
public:
  engine::CanvasGroup* panel = nullptr;
  engine::GameObject* tapToStartBtn = nullptr;  // the full-panel skip / restart button
  engine::Text* newBestTxt = nullptr;
  engine::Image* continueCircle = nullptr;      // the countdown's ring
  engine::RectTransform* continueIconsParent = nullptr;
  engine::Text* continueTxt = nullptr;
  engine::Text* tapToSkipTxt = nullptr;
  // The offer is over (skipped, declined, run out or taken): the next tap restarts.
  bool adSkipped = false;

  // The scores join the interface's score texts; the delayed "tap to skip" runs on it.
  void Build(const HudKit& kit, engine::GameObject& canvas, UIController& ui);
  // Help opened before the game ended keeps the countdown waiting until it closes.
  void Show(bool newBest, bool helpOpen);
  void Hide();
  // A new game starts: the countdown and a pending "tap to skip" belong to the one that ends.
  void Close();
  void ShowTapToSkip();
  void OnTapToSkipClicked();
  void OnContinueClicked();
  // The ring stands still while help is open over a running offer, and runs on after.
  void HoldCountdown();
  void ResumeCountdown();

private:
  void StartCountdown(float from);

  UIController* _ui = nullptr;
  bool _countdownHeld = false;
  float _heldFill = 0.0f;
};
