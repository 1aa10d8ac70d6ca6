#include "ui/TutorialController.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "ui/InputController.h"
#include "ui/PlaySession.h"
#include "services/AnalyticsController.h"

using engine::Ease;
using engine::LoopType;
namespace Tween = engine::Tween;

TutorialController::~TutorialController() {
  if (instance == this) instance = nullptr;
}

void TutorialController::Awake() { instance = this; }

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
    Tween::Cancel(hand->gameObject());
    if (handLocations[0]) hand->transform().SetPosition(handLocations[0]->position());
    Tween::Alpha(hand->gameObject(), 1.0f, 0.15f);
  }
  if (dragToAimTxt) Tween::Alpha(dragToAimTxt->gameObject(), 1.0f, 0.15f);
  if (targetIndicator) Tween::Alpha(targetIndicator->gameObject(), 1.0f, 0.15f);
  co_await engine::WaitForSeconds{0.15f};
  if (hand) {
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

void TutorialController::ProceedTutorial() {
  if (tutorialStep != 0) {
    ++tutorialStep;
    return;
  }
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
    if (captionText.empty()) captionText = dragToAimTxt->text;
    dragToAimTxt->text = refusedText;
  }
  if (targetIndicator) {
    engine::GameObject& target = targetIndicator->gameObject();
    Tween::Cancel(target);
    target.transform().SetLocalScale(engine::Vec3(1.0f));
    Tween::Scale(target, 1.5f, 0.3f).SetEase(Ease::Shake).OnComplete([&target] {
      Tween::Scale(target, 1.2f, 1.0f).SetEase(Ease::Shake).Loops(-1, LoopType::PingPong);
    });
  }
  CancelInvoke(&TutorialController::RestoreCaption);
  Invoke(&TutorialController::RestoreCaption, 2.5f);
}

void TutorialController::RestoreCaption() {
  if (dragToAimTxt && !captionText.empty()) dragToAimTxt->text = captionText;
}
