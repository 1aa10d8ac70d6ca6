// The launcher queue's members of GameController: the balls waiting to be shot, what type
// comes next, the ball counter and its bank, the balls a new game starts with and the free
// spots balls and pickups are placed at.
#include "game/GameController.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/physics/Physics2D.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/Text.h"
#include "game/BallData.h"
#include "ui/InputController.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"

using engine::Log;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr Vec2 kSpotMin{-4.85f, -4.0f};
constexpr Vec2 kSpotMax{4.85f, 5.6f};
constexpr int kSpotTries = 100;

}  // namespace

void GameController::StartNewGame() {
  Log::Info("Start New Game");
  stats = SessionStats{};
  stats.startingTheme = -1;
  AudioManager::instance->PlayClip(AudioType::GameStart);
  ResetPowerupStocks();
  currentHighestMerge = 0;
  currentHealth = 0.0f;
  currentScore = 0;
  alreadyContinuedWithAd = false;
  currentBallCount = startingBallCount;
  _layingBoard = true;
  _pickupsDue = 0;
  for (int i = 0; i < startingBallCount; ++i) PlaceZeroBall();
  ArrangeShootableBalls();
  UIController::instance->SetCurrentScore(0);
  UIController::instance->SetBestScore(bestScore());
  UpdateCurrentBallCountTxt();
  UIController::instance->SetHealthBarPercentage(currentHealth / 100.0f);
  Invoke(&GameController::OfferHeadStartBalls, 1.0f);
  const ThemeType campaign = campaignTheme();
  if (campaign != ThemeType::None && isThemeAppliedByCampaign() == 0) {
    StartRoutine(_SetTheme(campaign));
    SetActiveTheme(IsTheme(int(campaign)) ? campaign : ThemeType::Abstract);
    SetCampaignTheme(ThemeType::None);
    SetThemeAppliedByCampaign(1);
    Log::Info("campaign theme set later");
  }
  if (!TutorialController::instance->introTutorialPassed()) TutorialController::instance->StartTutorial();
  // Last, so they keep clear of the intro's ball.
  PlaceStartingBoardBalls();
  _layingBoard = false;
  for (; _pickupsDue > 0; --_pickupsDue) PlaceCollectable(0);
}

void GameController::PlaceStartingBoardBalls() {
  // Centres this far apart leave half a ball between two balls: none touches another at the start.
  constexpr float kApart = 3.0f * kBallRadius;
  std::vector<Vec2> placed;
  for (const BallController* b : activeBalls) placed.push_back(Vec2(b->transform().position()));
  _startingBoardBallsPlaced = 0;
  for (const int type : startingBoardBalls) {
    std::optional<Vec2> spot;
    for (int i = 0; i < 100 && !spot; ++i) {
      const Vec2 p = PickFreeSpot();
      if (std::all_of(placed.begin(), placed.end(), [&](Vec2 q) { return glm::distance(p, q) >= kApart; }))
        spot = p;
    }
    if (!spot) {
      Log::Warning("Start New Game: no free spot for a starting board ball of type " + std::to_string(type));
      continue;
    }
    BallData b;
    b.type = type;
    b.position = Vec3(spot->x, spot->y, 0.0f);
    if (!PlaceBallFromSaveGame(b)) continue;
    placed.push_back(*spot);
    ++_startingBoardBallsPlaced;
  }
}

void GameController::CalculateBallSpawnRates() {
  const std::vector<float>& rates = ballSpawnRates;
  _calculatedBallSpawnRates.resize(rates.size());
  float sum = 0.0f;
  for (size_t k = 0; k < rates.size(); ++k) {
    sum += rates[k];
    _calculatedBallSpawnRates[k] = sum;
  }
}

int GameController::SpawnType() {
  int type = 0;
  int h = currentHighestMerge;
  if (h < 2) return type;
  if (h > int(_calculatedBallSpawnRates.size())) {
    Log::Error("ballSpawnRates has " + std::to_string(_calculatedBallSpawnRates.size()) + " weights, fewer than the " +
               std::to_string(h) + " types in play; the rest are never spawned");
    h = int(_calculatedBallSpawnRates.size());
    if (h == 0) return type;
  }
  const float top = _calculatedBallSpawnRates[size_t(h - 1)];
  for (int draw = 0; draw < 100; ++draw) {
    const float r = engine().random().Range(0.0f, top);
    for (int k = 0; k < h; ++k)
      if (r < _calculatedBallSpawnRates[size_t(k)]) {
        type = k;
        break;
      }
    if (DoesTypeExistsOnBoard(type)) break;
  }
  return type;
}

void GameController::PlaceZeroBall() {
  if (int(shootableBalls.size()) >= maxBallCount) return;
  InputController::instance->EnableInputs();
  PlaceNewBall(SpawnType());
}

void GameController::PlaceNewBall(int type) {
  AddShootableBall(type);
  if (!didFirstShot()) return;
  const int r = engine().random().Range(0, 100);
  const bool learning = mergeCount < powerupsAfterMerges &&
                        !TutorialController::instance->powerupTutorialPassed();
  if (powerupPercentagePerSpawn > float(r) && !learning) {
    if (_layingBoard) ++_pickupsDue;
    else PlaceCollectable(0);
    stats.occuredPowerups += 1;
  }
}

void GameController::AddShootableBall(int type) {
  if (int(shootableBalls.size()) >= maxBallCount) return;
  BallController* ball = ballPool->GetBall(type);
  if (!ball) return;  // the pool said why; this placement is skipped
  shootableBalls.push_back(ball);
  ball->Init();
  ball->shootable = true;
  const int n = int(shootableBalls.size());
  const int slot = maxBallCount - n;
  Vec3 pos = spawnLocation->position();
  if (n >= 2 && slot >= 0 && slot < int(nextBallLocations.size())) pos = nextBallLocations[size_t(slot)]->position();
  engine::Transform& t = ball->transform();
  t.SetPosition(pos);
  t.SetLocalScale(Vec3(0.0f));
  ball->DisableTrail();
  ArrangeShootableBalls();
}

void GameController::OnArrangedScaleComplete() {
  if (activeBall) activeBall->EnableTrail();
}

void GameController::ArrangeShootableBalls() {
  if (shootableBalls.empty()) return;
  activeBall = shootableBalls.front();
  BallController* launcher = activeBall;
  engine::GameObject& launcherBall = launcher->gameObject();
  if (launcher->initParent) launcherBall.SetParent(&launcher->initParent->gameObject(), true);
  engine::Tween::Cancel(launcherBall);
  engine::Tween::Move(launcherBall, spawnLocation->position(), 0.25f).SetEase(engine::Ease::OutSine);
  engine::Tween::Scale(launcherBall, 1.0f, 0.25f)
      .SetEase(engine::Ease::OutSine)
      .OnComplete([this] { OnArrangedScaleComplete(); });
  launcher->BeRigid();
  launcher->EnableShield();
  const int r = engine().random().Range(0, 100);
  if (offerRewardedNextBallRate > float(r) && currentHighestMerge >= 4 &&
      launcher->ballType < currentHighestMerge - 3 && rewardedNextBall && !rewardedNextBall->activeSelf())
    ShowRewardedNextBall();
  for (size_t i = 1; i < shootableBalls.size(); ++i) {
    BallController* ball = shootableBalls[i];
    const int slot = maxBallCount - 1 - int(i);
    engine::GameObject& object = ball->gameObject();
    if (slot >= 0 && slot < int(nextBallLocations.size()))
      object.SetParent(&nextBallLocations[size_t(slot)]->gameObject(), true);
    engine::Tween::Cancel(object);
    engine::Tween::MoveLocal(object, Vec3(0.0f), 0.25f).SetEase(engine::Ease::InOutSine);
    engine::Tween::Scale(object, 1.0f, 0.25f).SetEase(engine::Ease::InOutSine);
    ball->BeGhost();
  }
  InputController::instance->EnableInputs();
}

void GameController::ReplaceActiveBall(int type) {
  // Only the ball in the launcher is replaced: after a shot `activeBall` still names the shot
  // ball on the board until the next arrangement.
  if (activeBall && !shootableBalls.empty() && shootableBalls.front() == activeBall) {
    RemoveBall(shootableBalls, activeBall);
    ballPool->DestroyBall(activeBall);
  }
  activeBall = nullptr;
  BallController* ball = ballPool->GetBall(type);
  if (ball) {
    shootableBalls.insert(shootableBalls.begin(), ball);
    ball->Init();
    ball->shootable = true;
    engine::Transform& t = ball->transform();
    t.SetPosition(spawnLocation->position());
    t.SetLocalScale(Vec3(0.0f));
    ball->DisableTrail();
  }
  ArrangeShootableBalls();
}

bool GameController::DoesTypeExistsOnBoard(int type) const {
  if (!shootableBalls.empty()) return true;
  for (const BallController* b : activeBalls)
    if (b->ballType == type) return true;
  return false;
}

bool GameController::IsThereABall(Vec2 pos) {
  const uint32_t mask = engine::Physics2D::LayerMask({GameController::kBallLayer});
  if (engine().physics().OverlapCircle(pos, kBallRadius, mask) != nullptr) return true;
  // Balls placed this frame are not in the physics world until its next step.
  const float reach = 2.0f * kBallRadius;
  for (const BallController* b : activeBalls)
    if (b->gameObject().activeInHierarchy() && glm::distance(Vec2(b->transform().position()), pos) < reach) return true;
  return false;
}

void GameController::UpdateCurrentBallCountTxt() {
  // With a bank the counter is the balls left to shoot, whatever changed the queue.
  if (bankExtraBalls) currentBallCount = int(shootableBalls.size()) + _banked;
  // The counter may run below zero while a ball still waits in the launcher; the player is
  // never shown a negative number of balls.
  if (ballCountTxt) ballCountTxt->text = "x" + std::to_string(std::max(0, currentBallCount));
}

void GameController::IncreaseBallCount(int amount) {
  if (bankExtraBalls) {
    for (int i = 0; i < amount; ++i) EarnBall();
    return;
  }
  currentBallCount += amount;
  if (limitBallCountToStartingValue) currentBallCount = std::clamp(currentBallCount, 0, startingBallCount);
  UpdateCurrentBallCountTxt();
  PlaceZeroBall();
}

void GameController::EarnBall() {
  if (bankExtraBalls && int(shootableBalls.size()) >= maxBallCount) {
    const int held = int(shootableBalls.size()) + _banked;
    const bool room = _banked < bankCapacity && (!limitBallCountToStartingValue || held < startingBallCount);
    if (room) ++_banked;
  } else {
    PlaceZeroBall();
  }
  if (bankExtraBalls) UpdateCurrentBallCountTxt();
}

void GameController::TakeBankedBalls() {
  while (_banked > 0 && int(shootableBalls.size()) < maxBallCount) {
    const size_t before = shootableBalls.size();
    --_banked;
    PlaceZeroBall();
    // An exhausted pool keeps the ball in the bank for the next free slot.
    if (shootableBalls.size() == before) {
      ++_banked;
      break;
    }
  }
  UpdateCurrentBallCountTxt();
}

void GameController::DecreaseBallCount(int amount) {
  currentBallCount -= amount;
  UpdateCurrentBallCountTxt();
}

void GameController::SetBank(int balls) { _banked = std::max(0, balls); }

Vec2 GameController::PickFreeSpot() {
  Vec2 spot(0.0f);
  for (int i = 0; i < kSpotTries; ++i) {
    spot.x = engine().random().Range(kSpotMin.x, kSpotMax.x);
    spot.y = engine().random().Range(kSpotMin.y, kSpotMax.y);
    if (!IsThereABall(spot)) break;
  }
  return spot;
}

// ---------------------------------------------------------------- the intro tutorial's ball

void GameController::PlaceTutorialBall() {
  BallController* ball = ballPool->GetBall(0);
  if (!ball) return;  // the pool said why; the intro runs without its ball
  const Vec3 s = spawnLocation->position();
  ball->transform().SetPosition(Vec3(s.x, 2.5f, s.z));
  ball->Init();
  ball->BeRigid();
  ball->Shoot(Vec3(0.0f));
  if (ball->shield) ball->shield->SetActive(false);
  ball->shootable = false;
  activeBalls.push_back(ball);
  ball->transform().SetLocalScale(Vec3(1.0f));
}

const engine::Transform* GameController::FirstBoardBall() const {
  return activeBalls.empty() ? nullptr : &activeBalls.front()->transform();
}
