#include "game/LauncherQueue.h"

#include "game/GameControllerShared.h"

using namespace gamecontroller;

void LauncherQueue::StartNewGame() {
  GameController& g = _game;
  Log::Info("Start New Game");
  g.stats = SessionStats{};
  g.stats.startingTheme = -1;
  AudioManager::instance->PlayClip(AudioType::GameStart);
  g.powerups.ResetStocks();
  g.currentHighestMerge = 0;
  g.currentHealth = 0.0f;
  g.currentScore = 0;
  g.alreadyContinuedWithAd = false;
  g.currentBallCount = g.startingBallCount;
  _layingBoard = true;
  _pickupsDue = 0;
  for (int i = 0; i < g.startingBallCount; ++i) PlaceZeroBall();
  ArrangeShootableBalls();
  UIController::instance->SetCurrentScore(0);
  UIController::instance->SetBestScore(g.bestScore());
  UpdateCurrentBallCountTxt();
  UIController::instance->SetHealthBarPercentage(g.currentHealth / 100.0f);
  g.Invoke(&GameController::OfferHeadStartBalls, 1.0f);
  const ThemeType campaign = g.campaignTheme();
  if (campaign != ThemeType::None && g.isThemeAppliedByCampaign() == 0) {
    g.StartRoutine(g._SetTheme(campaign));
    g.SetActiveTheme(IsTheme(int(campaign)) ? campaign : ThemeType::Abstract);
    g.SetCampaignTheme(ThemeType::None);
    g.SetThemeAppliedByCampaign(1);
    Log::Info("campaign theme set later");
  }
  if (!TutorialController::instance->introTutorialPassed()) TutorialController::instance->StartTutorial();
  // Last, so they keep clear of the intro's ball.
  PlaceStartingBoardBalls();
  _layingBoard = false;
  for (; _pickupsDue > 0; --_pickupsDue) g.PlaceCollectable(0);
}

void LauncherQueue::PlaceStartingBoardBalls() {
  // Centres this far apart leave half a ball between two balls: none touches another at the start.
  constexpr float kApart = 3.0f * kBallRadius;
  std::vector<Vec2> placed;
  for (const BallController* b : _game.activeBalls) placed.push_back(Vec2(b->transform().position()));
  _startingBoardBallsPlaced = 0;
  for (const int type : _game.startingBoardBalls) {
    std::optional<Vec2> spot;
    for (int i = 0; i < 100 && !spot; ++i) {
      const Vec2 p = _game.PickFreeSpot();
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
    if (!_game.PlaceBallFromSaveGame(b)) continue;
    placed.push_back(*spot);
    ++_startingBoardBallsPlaced;
  }
}

void LauncherQueue::CalculateBallSpawnRates() {
  const std::vector<float>& rates = _game.ballSpawnRates;
  _calculatedBallSpawnRates.resize(rates.size());
  float sum = 0.0f;
  for (size_t k = 0; k < rates.size(); ++k) {
    sum += rates[k];
    _calculatedBallSpawnRates[k] = sum;
  }
}

int LauncherQueue::SpawnType() {
  int type = 0;
  int h = _game.currentHighestMerge;
  if (h < 2) return type;
  if (h > int(_calculatedBallSpawnRates.size())) {
    Log::Error("ballSpawnRates has " + std::to_string(_calculatedBallSpawnRates.size()) + " weights, fewer than the " +
               std::to_string(h) + " types in play; the rest are never spawned");
    h = int(_calculatedBallSpawnRates.size());
    if (h == 0) return type;
  }
  const float top = _calculatedBallSpawnRates[size_t(h - 1)];
  for (int draw = 0; draw < 100; ++draw) {
    const float r = _game.engine().random().Range(0.0f, top);
    for (int k = 0; k < h; ++k)
      if (r < _calculatedBallSpawnRates[size_t(k)]) {
        type = k;
        break;
      }
    if (DoesTypeExistsOnBoard(type)) break;
  }
  return type;
}

void LauncherQueue::PlaceZeroBall() {
  if (int(_game.shootableBalls.size()) >= _game.maxBallCount) return;
  InputController::instance->EnableInputs();
  _game.PlaceNewBall(SpawnType());
}

void LauncherQueue::PlaceNewBall(int type) {
  _game.AddShootableBall(type);
  if (!_game.didFirstShot()) return;
  const int r = _game.engine().random().Range(0, 100);
  const bool learning = _game.mergeCount < _game.powerupsAfterMerges &&
                        !TutorialController::instance->powerupTutorialPassed();
  if (_game.powerupPercentagePerSpawn > float(r) && !learning) {
    if (_layingBoard) ++_pickupsDue;
    else _game.PlaceCollectable(0);
    _game.stats.occuredPowerups += 1;
  }
}

void LauncherQueue::AddShootableBall(int type) {
  GameController& g = _game;
  if (int(g.shootableBalls.size()) >= g.maxBallCount) return;
  BallController* ball = g.ballPool->GetBall(type);
  if (!ball) return;  // the pool said why; this placement is skipped
  g.shootableBalls.push_back(ball);
  ball->Init();
  ball->shootable = true;
  const int n = int(g.shootableBalls.size());
  const int slot = g.maxBallCount - n;
  Vec3 pos = g.spawnLocation->position();
  if (n >= 2 && slot >= 0 && slot < int(g.nextBallLocations.size())) pos = g.nextBallLocations[size_t(slot)]->position();
  engine::Transform& t = ball->transform();
  t.SetPosition(pos);
  t.SetLocalScale(Vec3(0.0f));
  ball->DisableTrail();
  ArrangeShootableBalls();
}

void LauncherQueue::OnArrangedScaleComplete() {
  if (_game.activeBall) _game.activeBall->EnableTrail();
}

void LauncherQueue::ArrangeShootableBalls() {
  GameController& g = _game;
  if (g.shootableBalls.empty()) return;
  g.activeBall = g.shootableBalls.front();
  BallController* activeBall = g.activeBall;
  engine::GameObject& launcherBall = activeBall->gameObject();
  if (activeBall->initParent) launcherBall.SetParent(&activeBall->initParent->gameObject(), true);
  engine::Tween::Cancel(launcherBall);
  engine::Tween::Move(launcherBall, g.spawnLocation->position(), 0.25f).SetEase(engine::Ease::OutSine);
  engine::Tween::Scale(launcherBall, 1.0f, 0.25f)
      .SetEase(engine::Ease::OutSine)
      .OnComplete([this] { OnArrangedScaleComplete(); });
  activeBall->BeRigid();
  activeBall->EnableShield();
  const int r = g.engine().random().Range(0, 100);
  if (g.offerRewardedNextBallRate > float(r) && g.currentHighestMerge >= 4 &&
      activeBall->ballType < g.currentHighestMerge - 3 && g.rewardedNextBall && !g.rewardedNextBall->activeSelf())
    g.ShowRewardedNextBall();
  for (size_t i = 1; i < g.shootableBalls.size(); ++i) {
    BallController* ball = g.shootableBalls[i];
    const int slot = g.maxBallCount - 1 - int(i);
    engine::GameObject& object = ball->gameObject();
    if (slot >= 0 && slot < int(g.nextBallLocations.size()))
      object.SetParent(&g.nextBallLocations[size_t(slot)]->gameObject(), true);
    engine::Tween::Cancel(object);
    engine::Tween::MoveLocal(object, Vec3(0.0f), 0.25f).SetEase(engine::Ease::InOutSine);
    engine::Tween::Scale(object, 1.0f, 0.25f).SetEase(engine::Ease::InOutSine);
    ball->BeGhost();
  }
  InputController::instance->EnableInputs();
}

void LauncherQueue::ReplaceActiveBall(int type) {
  GameController& g = _game;
  // Only the ball in the launcher is replaced: after a shot `activeBall` still names the shot
  // ball on the board until the next arrangement.
  if (g.activeBall && !g.shootableBalls.empty() && g.shootableBalls.front() == g.activeBall) {
    Remove(g.shootableBalls, g.activeBall);
    g.ballPool->DestroyBall(g.activeBall);
  }
  g.activeBall = nullptr;
  BallController* ball = g.ballPool->GetBall(type);
  if (ball) {
    g.shootableBalls.insert(g.shootableBalls.begin(), ball);
    ball->Init();
    ball->shootable = true;
    engine::Transform& t = ball->transform();
    t.SetPosition(g.spawnLocation->position());
    t.SetLocalScale(Vec3(0.0f));
    ball->DisableTrail();
  }
  ArrangeShootableBalls();
}

bool LauncherQueue::DoesTypeExistsOnBoard(int type) const {
  if (!_game.shootableBalls.empty()) return true;
  for (const BallController* b : _game.activeBalls)
    if (b->ballType == type) return true;
  return false;
}

bool LauncherQueue::IsThereABall(Vec2 pos) {
  const uint32_t mask = engine::Physics2D::LayerMask({GameController::kBallLayer});
  if (_game.engine().physics().OverlapCircle(pos, kBallRadius, mask) != nullptr) return true;
  // Balls placed this frame are not in the physics world until its next step.
  const float reach = 2.0f * kBallRadius;
  for (const BallController* b : _game.activeBalls)
    if (b->gameObject().activeInHierarchy() && glm::distance(Vec2(b->transform().position()), pos) < reach) return true;
  return false;
}

void LauncherQueue::UpdateCurrentBallCountTxt() {
  // With a bank the counter is the balls left to shoot, whatever changed the queue.
  if (_game.bankExtraBalls) _game.currentBallCount = int(_game.shootableBalls.size()) + _banked;
  // The counter may run below zero while a ball still waits in the launcher; the player is
  // never shown a negative number of balls.
  if (_game.ballCountTxt) _game.ballCountTxt->text = "x" + std::to_string(std::max(0, _game.currentBallCount));
}

void LauncherQueue::IncreaseBallCount(int amount) {
  GameController& g = _game;
  if (g.bankExtraBalls) {
    for (int i = 0; i < amount; ++i) EarnBall();
    return;
  }
  g.currentBallCount += amount;
  if (g.limitBallCountToStartingValue) g.currentBallCount = std::clamp(g.currentBallCount, 0, g.startingBallCount);
  UpdateCurrentBallCountTxt();
  _game.PlaceZeroBall();
}

void LauncherQueue::EarnBall() {
  GameController& g = _game;
  if (g.bankExtraBalls && int(g.shootableBalls.size()) >= g.maxBallCount) {
    const int held = int(g.shootableBalls.size()) + _banked;
    const bool room = _banked < g.bankCapacity && (!g.limitBallCountToStartingValue || held < g.startingBallCount);
    if (room) ++_banked;
  } else {
    g.PlaceZeroBall();
  }
  if (g.bankExtraBalls) UpdateCurrentBallCountTxt();
}

void LauncherQueue::TakeBankedBalls() {
  GameController& g = _game;
  while (_banked > 0 && int(g.shootableBalls.size()) < g.maxBallCount) {
    const size_t before = g.shootableBalls.size();
    --_banked;
    g.PlaceZeroBall();
    // An exhausted pool keeps the ball in the bank for the next free slot.
    if (g.shootableBalls.size() == before) {
      ++_banked;
      break;
    }
  }
  UpdateCurrentBallCountTxt();
}

void LauncherQueue::DecreaseBallCount(int amount) {
  _game.currentBallCount -= amount;
  UpdateCurrentBallCountTxt();
}
