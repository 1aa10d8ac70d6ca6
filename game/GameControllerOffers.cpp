// The rewarded offers' members of GameController: a better next ball, a head start of balls on an
// untouched board, and a continue after the game is over.
#include "game/GameController.h"

#include <string>

#include "ads/AdManager.h"
#include "analytics/Analytics.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/Text.h"
#include "services/AnalyticsController.h"
#include "ui/InputController.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"

using engine::Vec2;
using engine::Vec3;

namespace {
constexpr float kOfferSeconds = 20.0f;
constexpr int kHeadStartBalls = 5;
}  // namespace

// ---------------------------------------------------------------- better next ball

void GameController::ShowRewardedNextBall() {
  if (!AdManager::instance->isRewardBasedVideoLoaded()) return;
  stats.ballLevelUpPromptCount += 1;
  engine::GameObject* bubble = rewardedNextBall;
  if (bubble) bubble->SetActive(true);
  const int group = Marrowby::Analytics::Analytics::GetGroupForABTest("levelUpBallAmount");
  if (group == 2) _lastOfferedBallType = currentHighestMerge - 2;
  else if (group == 1) _lastOfferedBallType = currentHighestMerge - 3;
  if (_offeredBall) ballPool->DestroyBall(_offeredBall);
  _offeredBall = nullptr;
  if (bubble) bubble->transform().SetLocalScale(Vec3(0.0f));
  HoldOfferedBall();
  // The bubble says what it offers; balls are numbered from 1.
  if (engine::Text* caption = UIController::instance->nextBallOffer.caption)
    caption->text = "Watch: next ball becomes " + std::to_string(_lastOfferedBallType + 1);
  if (bubble) {
    engine::Tween::Cancel(*bubble);
    engine::Tween::Scale(*bubble, 1.0f, 1.0f).SetEase(engine::Ease::OutElastic).OnStart([this] {
      if (_offeredBall) _offeredBall->transform().SetLocalPosition(Vec3(0.0f));
    });
  }
  _nextBallOffered = true;
  Invoke(&GameController::HideRewardedNextBall, kOfferSeconds);
}

void GameController::EndOffers() {
  HideRewardedNextBall();
  _offeredBall = nullptr;
  _lastOfferedBallType = 0;
  _nextBallOffered = false;
  _headStartOffered = false;
}

void GameController::HoldOfferedBall() {
  _offeredBall = nullptr;
  BallController* ball = ballPool->GetBall(_lastOfferedBallType);
  if (!ball) return;
  ball->gameObject().SetActive(true);
  ball->Init();
  ball->BeGhost();
  ball->SetShadows(false);
  if (offeredNextBallParent) ball->gameObject().SetParent(offeredNextBallParent, false);
  ball->transform().SetLocalPosition(Vec3(0.0f));
  ball->transform().SetLocalScale(Vec3(1.0f));
  _offeredBall = ball;
}

void GameController::HideRewardedNextBall() {
  CancelInvoke(&GameController::HideRewardedNextBall);
  if (rewardedNextBall) rewardedNextBall->SetActive(false);
  if (_offeredBall) ballPool->DestroyBall(_offeredBall);
  _offeredBall = nullptr;
}

void GameController::OnNextBallVideoFinished(bool success) {
  AnalyticsController::instance->LogAdFinished("BallLevelUp", success);
  if (!success || !_nextBallOffered) return;
  _nextBallOffered = false;
  GiveRewardNextBall();
  HideRewardedNextBall();
}

void GameController::GiveRewardNextBall() {
  ReplaceActiveBall(_lastOfferedBallType);
  stats.ballLevelUpCount += 1;
}

// ---------------------------------------------------------------- head start

void GameController::OfferHeadStartBalls() {
  // Offered while nothing has been shot yet: the board holds only what a new game put there.
  const bool untouched = int(activeBalls.size()) == startingBoardBallsPlaced() && !didFirstShot();
  if (state != GameState::Game || !TutorialController::instance->introTutorialPassed() ||
      !AdManager::instance->isRewardBasedVideoLoaded() || !untouched)
    return;
  UIController::instance->ShowHeadstartOfferPanel();
  InputController::instance->DisableInputs();
  stats.isHeadStartPrompted = 1;
  _headStartOffered = true;
}

void GameController::OnHeadstartVideoFinished(bool success) {
  AnalyticsController::instance->LogAdFinished("Headstart", success);
  // One reward per offer, however many videos were started for it.
  if (success && _headStartOffered) GiveHeadstartReward();
  _headStartOffered = false;
  UIController::instance->HideHeadstartOfferPanel();
}

void GameController::GiveHeadstartReward() {
  stats.isHeadStartUsed = 1;
  for (int t = 0; t < kHeadStartBalls; ++t) {
    const Vec2 spot = PickFreeSpot();
    BallController* ball = ballPool->GetBall(t);
    if (!ball) continue;  // the pool said why; the other balls still come
    ball->transform().SetPosition(Vec3(spot.x, spot.y, spawnLocation->position().z));
    ball->Init();
    ball->BeRigid();
    ball->Shoot(Vec3(0.0f));
    ball->shootable = false;
    activeBalls.push_back(ball);
    ball->transform().SetLocalScale(Vec3(0.0f));
    engine::Tween::Scale(ball->gameObject(), 1.0f, 0.25f)
        .SetEase(engine::Ease::OutSine)
        .Delay(0.5f + 0.25f * float(t));
    currentScore = engine::SaturatingAdd(currentScore, 1);
  }
}

// ---------------------------------------------------------------- continue

void GameController::OnContinueVideoFinished(bool success) {
  AnalyticsController::instance->LogAdFinished("Continue", success);
  if (!success) {
    UIController::instance->gameOver.OnTapToSkipClicked();
    return;
  }
  if (alreadyContinuedWithAd) return;
  alreadyContinuedWithAd = true;
  UIController::instance->HideGameOverPanel();
  if (shootableBalls.empty()) PlaceZeroBall();
  state = GameState::Game;
  InputController::instance->EnableInputs();
  AdManager::instance->RequestBanner();
}
