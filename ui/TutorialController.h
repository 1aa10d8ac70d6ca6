#pragma once
#include <array>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Routine.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine
class HudKit;

// The two one-time tutorials: the intro (a ball in line with the launcher and a hand showing
// the drag until an aimed shot) and the power-up overlay shown on the first pickup ever.
class TutorialController : public engine::ComponentT<TutorialController> {
public:
  static inline TutorialController* instance = nullptr;

  engine::GameObject* introTutorialObjects = nullptr;     // scene
  bool isInTutorial = false;
  engine::Image* hand = nullptr;                          // scene
  std::array<engine::Transform*, 2> handLocations{};      // scene; gesture start and end
  engine::Text* dragToAimTxt = nullptr;                   // scene
  engine::CanvasGroup* targetIndicator = nullptr;         // scene
  engine::GameObject* powerupTutorial = nullptr;          // scene
  int tutorialStep = 0;

  ~TutorialController() override;
  void Awake() override;

  // Their widgets on the canvas: the intro's hand, caption and target rings (moved from the
  // scene's objects onto it), and the power-up overlay.
  void BuildIntroHints(const HudKit& kit, engine::GameObject& canvas);
  void BuildPowerupTutorial(const HudKit& kit, engine::GameObject& canvas);

  // Preference-backed: 1 is true, any other stored value false.
  bool introTutorialPassed() const;
  void SetIntroTutorialPassed(bool passed);
  bool powerupTutorialPassed() const;
  void SetPowerupTutorialPassed(bool passed);

  void StartTutorial();
  void ProceedTutorial();
  void EndTutorial();
  void ShowPowerupTutorial();
  void HidePowerupTutorial();
  // A tutorial shot that aims at no ball was refused: the caption says why for a moment
  // and the target rings shake.
  void OnShotRefused();
  void RestoreCaption();
  // The caption's words while the hint runs, and when a shot was refused.
  std::string captionText;
  std::string refusedText = "AIM AT THE BALL IN THE RINGS, THEN LET GO";

private:
  engine::Routine _Tutorial();
};
