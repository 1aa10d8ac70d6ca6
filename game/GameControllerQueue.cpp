#include "game/GameControllerShared.h"

using namespace gamecontroller;

// ---------------------------------------------------------------- launcher queue and spawning

void GameController::StartNewGame() {
  Log::Info("Start New Game");
  stats = SessionStats{};
  stats.startingTheme = -1;
  AudioManager::instance->PlayClip(AudioType::GameStart);
  powerups.ResetStocks();
  currentHighestMerge = 0;
  currentHealth = 0.0f;
  currentScore = 0;
  alreadyContinuedWithAd = false;
  currentBallCount = startingBallCount;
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
  _calculatedBallSpawnRates.resize(ballSpawnRates.size());
  float sum = 0.0f;
  for (size_t k = 0; k < ballSpawnRates.size(); ++k) {
    sum += ballSpawnRates[k];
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
  if (!_didFirstShot) return;
  const int r = engine().random().Range(0, 100);
  if (powerupPercentagePerSpawn > float(r)) {
    PlaceCollectable(0);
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
  engine::GameObject& launcherBall = activeBall->gameObject();
  if (activeBall->initParent) launcherBall.SetParent(&activeBall->initParent->gameObject(), true);
  engine::Tween::Cancel(launcherBall);
  engine::Tween::Move(launcherBall, spawnLocation->position(), 0.25f).SetEase(engine::Ease::OutSine);
  engine::Tween::Scale(launcherBall, 1.0f, 0.25f)
      .SetEase(engine::Ease::OutSine)
      .OnComplete([this] { OnArrangedScaleComplete(); });
  activeBall->BeRigid();
  activeBall->EnableShield();
  const int r = engine().random().Range(0, 100);
  if (offerRewardedNextBallRate > float(r) && currentHighestMerge >= 4 &&
      activeBall->ballType < currentHighestMerge - 3 && rewardedNextBall && !rewardedNextBall->activeSelf())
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
    Remove(shootableBalls, activeBall);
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
  return engine().physics().OverlapCircle(pos, kBallRadius, engine::Physics2D::LayerMask({kBallLayer})) != nullptr;
}

void GameController::UpdateCurrentBallCountTxt() {
  // The counter may run below zero while a ball still waits in the launcher; the player is
  // never shown a negative number of balls.
  if (ballCountTxt) ballCountTxt->text = "x" + std::to_string(std::max(0, currentBallCount));
}

void GameController::IncreaseBallCount(int amount) {
  currentBallCount += amount;
  if (limitBallCountToStartingValue) currentBallCount = std::clamp(currentBallCount, 0, startingBallCount);
  UpdateCurrentBallCountTxt();
  PlaceZeroBall();
}

void GameController::DecreaseBallCount(int amount) {
  currentBallCount -= amount;
  UpdateCurrentBallCountTxt();
}
