#pragma once

namespace engine {
class CanvasGroup;
class GameObject;
class Image;
class Text;
}  // namespace engine
class HudKit;
class UIController;

// The top of the screen in play: the charge bar (a full one buys the rainbow ball), the
// scores, the new-best flash under the bar and the pause button.
class HudBar {
public:
  engine::GameObject* healthBar = nullptr;
  engine::Image* innerBar = nullptr;
  engine::CanvasGroup* rainbowGroup = nullptr;
  engine::GameObject* rainbowIcon = nullptr;
  engine::CanvasGroup* radialShine = nullptr;  // the scene's shine, behind the rainbow icon
  engine::Text* newBestTxt = nullptr;

  // The scores join the interface's score texts; the pause button opens the menu through it.
  void Build(const HudKit& kit, engine::GameObject& canvas, UIController& ui);
  // `announce` false (a restored game): a full bar shows full without its celebration.
  void SetCharge(float value, bool announce);
  void OnClicked();
  // The flash, then cut short wherever it is.
  void FlashNewBest();
  void HideNewBest();
};
