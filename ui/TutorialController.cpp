/*
 * Builds and runs the two tutorials. The Build methods create both sets of widgets hidden.
 * StartTutorial runs a routine that places the ball, fades the hints in and then loops their
 * animations, until ProceedTutorial hides them and EndTutorial records the intro as passed. The
 * power-up overlay is a separate path that switches the touch input off while shown and on again
 * when tapped away. Widget pointers are mostly checked before use, but the input, session and
 * analytics instances are not, so those must be awake first.
 */
#include "ui/TutorialController.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "ui/InputController.h"
#include "ui/PlaySession.h"
#include "ui/panels/HudKit.h"
#include "services/AnalyticsController.h"

using engine::Ease;
using engine::GameObject;
using engine::LoopType;
namespace Tween = engine::Tween;

TutorialController::~TutorialController() {
  if (instance == this) instance = nullptr;
}

void TutorialController::Awake() { instance = this; }

void TutorialController::BuildIntroHints(const HudKit& kit, GameObject& canvas) {
  GameObject& hints =
      introTutorialObjects ? *introTutorialObjects : kit.engine().CreateObject("IntroTutorialObjects", &canvas);
  hints.SetParent(&canvas, false);
  // An object that already has a RectTransform keeps its own layout; otherwise it is stretched
  // over the whole canvas, so the children's anchors refer to the canvas edges.
  if (!hints.GetComponent<engine::RectTransform>()) {
    auto& rect = hints.AddComponent<engine::RectTransform>();
    rect.anchorMin = engine::Vec2(0.0f);
    rect.anchorMax = engine::Vec2(1.0f);
    rect.sizeDelta = engine::Vec2(0.0f);
  }
  hints.SetActive(false);
  introTutorialObjects = &hints;
  // The gesture runs from the launcher down into the pull, above the banner's strip.
  GameObject& handStart = kit.Widget("HandStart", hints, {{0.5f, 0.0f}, {0.0f, 430.0f}, {10.0f, 10.0f}});
  GameObject& handEnd = kit.Widget("HandEnd", hints, {{0.5f, 0.0f}, {0.0f, 250.0f}, {10.0f, 10.0f}});
  // These two widgets draw nothing: the routine only reads their positions as the ends of the
  // hand's gesture, 180 units apart.
  handLocations = {&handStart.transform(), &handEnd.transform()};
  kit.Picture("DragToAimBack", hints, {{0.5f, 0.5f}, {0.0f, -300.0f}, {860.0f, 150.0f}}, "caption_back");
  dragToAimTxt = &kit.Label("DragToAimTxt", hints, {{0.5f, 0.5f}, {0.0f, -300.0f}, {800.0f, 130.0f}},
                            "PULL BACK TO AIM AT THE BALL, LET GO TO SHOOT", 46);
  // Caption, rings and hand all start transparent, because the routine fades them in from 0.
  dragToAimTxt->SetAlpha(0.0f);
  // Anchored bottom-left: its position is a canvas point, put on the tutorial ball each frame.
  GameObject& target = kit.Widget("TargetIndicator", hints, {{0.0f, 0.0f}, {540.0f, 1200.0f}, {170.0f, 170.0f}});
  target.AddComponent<engine::Image>().sprite = "target";
  // InputController ignores a press that lands on a canvas widget, so the rings and the hand opt
  // out of raycasts to leave the drag to the game.
  target.GetComponent<engine::Image>()->raycastTarget = false;
  targetIndicator = &target.AddComponent<engine::CanvasGroup>();
  targetIndicator->alpha = 0.0f;
  targetIndicator->blocksRaycasts = false;
  GameObject& handObject = kit.Widget("Hand", hints, {{0.5f, 0.0f}, {0.0f, 430.0f}, {160.0f, 160.0f}});
  hand = &handObject.AddComponent<engine::Image>();
  hand->sprite = "hand";
  hand->raycastTarget = false;
  hand->SetAlpha(0.0f);
}

void TutorialController::BuildPowerupTutorial(const HudKit& kit, GameObject& canvas) {
  // It blocks play until the player taps it away.
  GameObject& overlay = kit.Fill("PowerupTutorial", canvas);
  // The whole overlay is the button, so a tap on the dimmed area closes it too.
  kit.ButtonOn(overlay, "panel_dim", [this] { HidePowerupTutorial(); });
  GameObject& card = kit.Widget("PowerupTutorialCard", overlay, {{0.5f, 0.5f}, {0.0f, 0.0f}, {880.0f, 980.0f}});
  card.AddComponent<engine::Image>().sprite = "popup";
  kit.Label("PowerupTutorialTitleTxt", card, {{0.5f, 1.0f}, {0.0f, -80.0f}, {740.0f, 100.0f}}, "POWER-UPS", 62);
  kit.Picture("PowerupTutorialDynamite", card, {{0.0f, 1.0f}, {130.0f, -290.0f}, {140.0f, 140.0f}}, "dynamite_button");
  kit.Label("PowerupTutorialTxt", card, {{0.0f, 1.0f}, {500.0f, -290.0f}, {560.0f, 190.0f}},
            "DYNAMITE blasts the balls on the board apart.", 42, palette::kInk)
      .alignment = engine::TextAnchor::MiddleLeft;
  kit.Picture("PowerupTutorialMagnet", card, {{0.0f, 1.0f}, {130.0f, -510.0f}, {140.0f, 140.0f}}, "magnet_button");
  kit.Label("PowerupTutorialMagnetTxt", card, {{0.0f, 1.0f}, {500.0f, -510.0f}, {560.0f, 190.0f}},
            "The MAGNET pulls balls of one kind together.", 42, palette::kInk)
      .alignment = engine::TextAnchor::MiddleLeft;
  kit.Label("PowerupTutorialGiftTxt", card, {{0.5f, 0.0f}, {0.0f, 250.0f}, {760.0f, 130.0f}},
            "Here is one of each: use them with the buttons at the top.", 40, palette::kInk);
  kit.Label("PowerupTutorialTapTxt", card, {{0.5f, 0.0f}, {0.0f, 95.0f}, {700.0f, 70.0f}}, "TAP TO PLAY", 44,
            palette::kAccentInk);
  overlay.SetActive(false);
  powerupTutorial = &overlay;
}

// A player with nothing stored gets the default 0 and so counts as not having passed.
bool TutorialController::introTutorialPassed() const { return engine().prefs().GetInt("IntroTutorialPassed", 0) == 1; }

void TutorialController::SetIntroTutorialPassed(bool passed) {
  engine().prefs().SetInt("IntroTutorialPassed", passed ? 1 : 0);
}

bool TutorialController::powerupTutorialPassed() const {
  return engine().prefs().GetInt("PowerupTutorialPassed", 0) == 1;
}

void TutorialController::SetPowerupTutorialPassed(bool passed) {
  engine().prefs().SetInt("PowerupTutorialPassed", passed ? 1 : 0);
}

void TutorialController::StartTutorial() { StartRoutine(_Tutorial()); }

engine::Routine TutorialController::_Tutorial() {
  tutorialStep = 0;
  InputController::instance->EnableInputs();
  PlaySession::instance->PlaceTutorialBall();
  isInTutorial = true;
  if (introTutorialObjects) introTutorialObjects->SetActive(true);
  if (hand) {
    // Drops tweens left from an earlier run before the hand goes back to the start of the gesture.
    Tween::Cancel(hand->gameObject());
    if (handLocations[0]) hand->transform().SetPosition(handLocations[0]->position());
    Tween::Alpha(hand->gameObject(), 1.0f, 0.15f);
  }
  if (dragToAimTxt) Tween::Alpha(dragToAimTxt->gameObject(), 1.0f, 0.15f);
  if (targetIndicator) Tween::Alpha(targetIndicator->gameObject(), 1.0f, 0.15f);
  // Waits out the 0.15 s fades, so the endless loops below start from full alpha and don't compete
  // with them.
  co_await engine::WaitForSeconds{0.15f};
  if (hand) {
    // The move and the fade both last 1 s and restart together, so the hand vanishes as it reaches
    // the end and reappears at the start.
    if (handLocations[1])
      Tween::Move(hand->gameObject(), handLocations[1]->position(), 1.0f)
          .SetEase(Ease::OutSine)
          .Loops(-1, LoopType::Restart);
    Tween::Alpha(hand->gameObject(), 0.0f, 1.0f).SetEase(Ease::InExpo).Loops(-1, LoopType::Restart);
  }
  if (dragToAimTxt)
    Tween::Alpha(dragToAimTxt->gameObject(), 0.5f, 1.0f).SetEase(Ease::InSine).Loops(-1, LoopType::PingPong);
  if (targetIndicator)
    Tween::Scale(targetIndicator->gameObject(), 1.2f, 1.0f).SetEase(Ease::Shake).Loops(-1, LoopType::PingPong);
  co_await engine::NextFrame{};
}

// Only the first call after StartTutorial ends the intro, taking the step from 0 to 1. Later calls
// just count on, 1 to 2 and so forth, so the completion is not logged again.
void TutorialController::ProceedTutorial() {
  if (tutorialStep != 0) {
    ++tutorialStep;
    return;
  }
  // The loops have no end of their own, so they are cancelled before the hints are hidden.
  if (hand) Tween::Cancel(hand->gameObject());
  if (dragToAimTxt) Tween::Cancel(dragToAimTxt->gameObject());
  if (introTutorialObjects) introTutorialObjects->SetActive(false);
  isInTutorial = false;
  EndTutorial();
  ++tutorialStep;
}

void TutorialController::EndTutorial() {
  AnalyticsController::instance->LogTutorialCompleted("Intro");
  isInTutorial = false;
  SetIntroTutorialPassed(true);
}

// Passed is stored when the overlay opens, not when it is tapped away, so quitting while it is up
// still counts as seen. Disabling the inputs also ends a drag in progress and hides its aim line.
void TutorialController::ShowPowerupTutorial() {
  InputController::instance->DisableInputs();
  if (powerupTutorial) powerupTutorial->SetActive(true);
  SetPowerupTutorialPassed(true);
  AnalyticsController::instance->LogTutorialCompleted("Powerup");
}

void TutorialController::HidePowerupTutorial() {
  InputController::instance->EnableInputs();
  if (powerupTutorial) powerupTutorial->SetActive(false);
}

void TutorialController::OnShotRefused() {
  if (dragToAimTxt) {
    // Saved only once: at a second refusal the label may already hold the refused text, which
    // would otherwise be kept as the caption.
    if (captionText.empty()) captionText = dragToAimTxt->text;
    dragToAimTxt->text = refusedText;
  }
  if (targetIndicator) {
    engine::GameObject& target = targetIndicator->gameObject();
    Tween::Cancel(target);
    // The cancelled pulse may have stopped at any size, so the scale is reset for the shake to
    // start from 1.
    target.transform().SetLocalScale(engine::Vec3(1.0f));
    // When the 0.3 s shake completes, the same endless pulse the routine started takes over again.
    // The callback holds a reference to the rings' object, which must outlive the tween.
    Tween::Scale(target, 1.5f, 0.3f).SetEase(Ease::Shake).OnComplete([&target] {
      Tween::Scale(target, 1.2f, 1.0f).SetEase(Ease::Shake).Loops(-1, LoopType::PingPong);
    });
  }
  // Each refusal restarts the wait: with shots refused at 0 s and 2 s, the caption returns at 4.5
  // s rather than 2.5 s.
  CancelInvoke(&TutorialController::RestoreCaption);
  Invoke(&TutorialController::RestoreCaption, 2.5f);
}

void TutorialController::RestoreCaption() {
  // An empty captionText means no refusal has saved a caption yet, so the label is left alone.
  if (dragToAimTxt && !captionText.empty()) dragToAimTxt->text = captionText;
}
