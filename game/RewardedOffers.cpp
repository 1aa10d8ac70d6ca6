#include "game/RewardedOffers.h"

#include "game/GameControllerShared.h"

using namespace gamecontroller;

namespace {
constexpr float kOfferSeconds = 20.0f;
constexpr int kHeadStartBalls = 5;
}  // namespace

// ---------------------------------------------------------------- better next ball

void RewardedOffers::ShowRewardedNextBall() {
  GameController& g = _game;
  if (!AdManager::instance->isRewardBasedVideoLoaded()) return;
  g.stats.ballLevelUpPromptCount += 1;
  engine::GameObject* bubble = g.rewardedNextBall;
  if (bubble) bubble->SetActive(true);
  const int group = Marrowby::Analytics::Analytics::GetGroupForABTest("levelUpBallAmount");
  if (group == 2) _lastOfferedBallType = g.currentHighestMerge - 2;
  else if (group == 1) _lastOfferedBallType = g.currentHighestMerge - 3;
  if (_offeredBall) g.ballPool->DestroyBall(_offeredBall);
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
  g.Invoke(&GameController::HideRewardedNextBall, kOfferSeconds);
}

void RewardedOffers::EndOffers() {
  HideRewardedNextBall();
  _offeredBall = nullptr;
  _lastOfferedBallType = 0;
  _nextBallOffered = false;
  _headStartOffered = false;
}

void RewardedOffers::HoldOfferedBall() {
  _offeredBall = nullptr;
  BallController* ball = _game.ballPool->GetBall(_lastOfferedBallType);
  if (!ball) return;
  ball->gameObject().SetActive(true);
  ball->Init();
  ball->BeGhost();
  ball->SetShadows(false);
  if (_game.offeredNextBallParent) ball->gameObject().SetParent(_game.offeredNextBallParent, false);
  ball->transform().SetLocalPosition(Vec3(0.0f));
  ball->transform().SetLocalScale(Vec3(1.0f));
  _offeredBall = ball;
}

void RewardedOffers::HideRewardedNextBall() {
  _game.CancelInvoke(&GameController::HideRewardedNextBall);
  if (_game.rewardedNextBall) _game.rewardedNextBall->SetActive(false);
  if (_offeredBall) _game.ballPool->DestroyBall(_offeredBall);
  _offeredBall = nullptr;
}

void RewardedOffers::OnNextBallVideoFinished(bool success) {
  AnalyticsController::instance->LogAdFinished("BallLevelUp", success);
  if (!success || !_nextBallOffered) return;
  _nextBallOffered = false;
  _game.GiveRewardNextBall();
  _game.HideRewardedNextBall();
}

void RewardedOffers::GiveRewardNextBall() {
  _game.ReplaceActiveBall(_lastOfferedBallType);
  _game.stats.ballLevelUpCount += 1;
}

// ---------------------------------------------------------------- head start

void RewardedOffers::OfferHeadStartBalls() {
  GameController& g = _game;
  // Offered while nothing has been shot yet: the board holds only what a new game put there.
  const bool untouched = int(g.activeBalls.size()) == g.startingBoardBallsPlaced() && !g.didFirstShot();
  if (g.state != GameState::Game || !TutorialController::instance->introTutorialPassed() ||
      !AdManager::instance->isRewardBasedVideoLoaded() || !untouched)
    return;
  UIController::instance->ShowHeadstartOfferPanel();
  InputController::instance->DisableInputs();
  g.stats.isHeadStartPrompted = 1;
  _headStartOffered = true;
}

void RewardedOffers::OnHeadstartVideoFinished(bool success) {
  AnalyticsController::instance->LogAdFinished("Headstart", success);
  // One reward per offer, however many videos were started for it.
  if (success && _headStartOffered) _game.GiveHeadstartReward();
  _headStartOffered = false;
  UIController::instance->HideHeadstartOfferPanel();
}

void RewardedOffers::GiveHeadstartReward() {
  GameController& g = _game;
  g.stats.isHeadStartUsed = 1;
  for (int t = 0; t < kHeadStartBalls; ++t) {
    const Vec2 spot = g.PickFreeSpot();
    BallController* ball = g.ballPool->GetBall(t);
    if (!ball) continue;  // the pool said why; the other balls still come
    ball->transform().SetPosition(Vec3(spot.x, spot.y, g.spawnLocation->position().z));
    ball->Init();
    ball->BeRigid();
    ball->Shoot(Vec3(0.0f));
    ball->shootable = false;
    g.activeBalls.push_back(ball);
    ball->transform().SetLocalScale(Vec3(0.0f));
    engine::Tween::Scale(ball->gameObject(), 1.0f, 0.25f)
        .SetEase(engine::Ease::OutSine)
        .Delay(0.5f + 0.25f * float(t));
    g.currentScore = engine::SaturatingAdd(g.currentScore, 1);
  }
}

// ---------------------------------------------------------------- continue

void RewardedOffers::OnContinueVideoFinished(bool success) {
  GameController& g = _game;
  AnalyticsController::instance->LogAdFinished("Continue", success);
  if (!success) {
    UIController::instance->gameOver.OnTapToSkipClicked();
    return;
  }
  if (g.alreadyContinuedWithAd) return;
  g.alreadyContinuedWithAd = true;
  UIController::instance->HideGameOverPanel();
  if (g.shootableBalls.empty()) g.PlaceZeroBall();
  g.state = GameState::Game;
  InputController::instance->EnableInputs();
  AdManager::instance->RequestBanner();
}
