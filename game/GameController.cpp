#include "game/GameController.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "ads/AdManager.h"
#include "analytics/Analytics.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "board/MagnetController.h"
#include "engine/Collider2D.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Physics2D.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "engine/Transform.h"
#include "engine/Tween.h"
#include "game/BoardLayout.h"
#include "game/GameSaveManager.h"
#include "powerups/BallGridController.h"
#include "powerups/CollectablePool.h"
#include "presentation/AimLineController.h"
#include "presentation/AudioManager.h"
#include "presentation/InputController.h"
#include "presentation/LineRenderer.h"
#include "presentation/SecretTrailController.h"
#include "presentation/TutorialController.h"
#include "presentation/UIController.h"
#include "services/AnalyticsController.h"

using engine::Log;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr AudioType kMergeSounds[] = {AudioType::Merge1, AudioType::Merge2, AudioType::Merge3, AudioType::Merge4};
constexpr float kBallRadius = 0.5f;
constexpr int kWrapBonus = 32768;
constexpr int kRainbowBonus = 100;
constexpr int kGridTypes = 15;
// Frame times are sums of 1/60 s: a merge exactly the threshold after the last one must not
// pass for one a hair sooner.
constexpr double kComboEpsilon = 1e-6;
// A restored velocity beyond any shot the game can make is a damaged file, not a shot.
constexpr float kMaxRestoredSpeed = 100.0f;
// Below the pool's moving threshold a ball still rolls a few tenths of a unit (drag about 1):
// the game is not over while anything rolls faster than this and two balls that would merge
// are closer than kMergeReach (gap between their surfaces).
constexpr float kRestSpeedSq = 1e-4f;
constexpr float kMergeReach = 0.5f;

void Remove(std::vector<BallController*>& list, const BallController* ball) {
  auto it = std::find(list.begin(), list.end(), ball);
  if (it != list.end()) list.erase(it);
}

bool Contains(const std::vector<BallController*>& list, const BallController* ball) {
  return std::find(list.begin(), list.end(), ball) != list.end();
}

}  // namespace

GameController::~GameController() {
  if (instance == this) instance = nullptr;
  if (BoardSession::instance == this) BoardSession::instance = nullptr;
  if (PickupSession::instance == this) PickupSession::instance = nullptr;
  if (PlaySession::instance == this) PlaySession::instance = nullptr;
  if (CampaignReceiver::instance == this) CampaignReceiver::instance = nullptr;
}

// ---------------------------------------------------------------- properties

int GameController::bestScore() const { return engine().prefs().GetInt("bestScore", 0); }
void GameController::SetBestScore(int value) { engine().prefs().SetInt("bestScore", value); }
LifeMode GameController::mode() const { return LifeMode(engine().prefs().GetInt("lifeMode", 0)); }
void GameController::SetMode(LifeMode value) { engine().prefs().SetInt("lifeMode", int(value)); }
int GameController::highestMerge() const { return engine().prefs().GetInt("highestMerge", 0); }
void GameController::SetHighestMerge(int value) { engine().prefs().SetInt("highestMerge", value); }
ThemeType GameController::activeTheme() const { return ThemeType(engine().prefs().GetInt("theme", -1)); }
void GameController::SetActiveTheme(ThemeType value) { engine().prefs().SetInt("theme", int(value)); }
ThemeType GameController::campaignTheme() const { return ThemeType(engine().prefs().GetInt("campaignTheme", -1)); }
void GameController::SetCampaignTheme(ThemeType value) { engine().prefs().SetInt("campaignTheme", int(value)); }
int GameController::isThemeAppliedByCampaign() const { return engine().prefs().GetInt("isThemeAppliedByCampaign", 0); }
void GameController::SetThemeAppliedByCampaign(int value) { engine().prefs().SetInt("isThemeAppliedByCampaign", value); }

void GameController::SetDynamiteCount(int value) {
  _dynamiteCount = value;
  UIController::instance->SetDynamiteCountTxt(value);
}

void GameController::SetMagnetCount(int value) {
  _magnetCount = value;
  UIController::instance->SetMagnetCountTxt(value);
}

// ---------------------------------------------------------------- lifecycle

void GameController::Awake() {
  instance = this;
  BoardSession::instance = this;
  PickupSession::instance = this;
  PlaySession::instance = this;
  CampaignReceiver::instance = this;
  engine().qualityLevel = 0;
  engine().targetFrameRate = 60;
  shootableBalls.reserve(size_t(std::max(maxBallCount, 1)));
  activeBalls.reserve(256);
  _gridBalls.reserve(kGridTypes);
}

void GameController::Start() {
  _started = true;
  const int stored = int(activeTheme());
  if (stored != int(ThemeType::None) && !IsTheme(stored)) {
    Log::Error("Stored theme " + std::to_string(stored) + " has no board; using Abstract");
    SetActiveTheme(ThemeType::Abstract);
  }
  if (activeTheme() != ThemeType::None) {
    InitGame();
  } else {
    FirstLaunchLoading();
    Log::Info("First launch.");
  }
}

void GameController::InitGame() {
  Log::Info("Init game");
  Log::Info(ThemeName(activeTheme()));
  // A second initialisation (a deep link after the first launch) rebuilds instead of adding.
  if (ballPool->initExecuted()) {
    ForgetPoolBalls();
    ballPool->Reset();
  } else {
    ballPool->Init();
  }
  powerupPool->Init();
  currentHighestMerge = 0;
  state = GameState::PreGame;
  StartGame();
  SetMode(LifeMode::TurnBased);
}

void GameController::StartGame() {
  AdManager::instance->RequestBanner();
  state = GameState::Game;
  ballPool->DestroyAllBalls();
  powerupPool->DestroyAllBalls();
  CalculateBallSpawnRates();
  _lastMergedTime = -1.0;
  currentCombo = 0;
  currentHealth = 0.0f;
  _offeredBall = nullptr;
  _rainbowsInFlight = 0;
  _headStartOffered = false;
  activeBalls.clear();
  shootableBalls.clear();
  activeBall = nullptr;
  previouslyActiveBall = nullptr;
  shotCount = 0;
  mergeCount = 0;
  _startingBoardBallsPlaced = 0;
  if (GameSaveManager::instance->CheckSavedGame()) ContinueSavedGame();
  else StartNewGame();
  if (!IsRoutineRunning(_gameOverCheck)) _gameOverCheck = StartRoutine(CheckGameOver());
  _didFirstShot = false;
  Invoke(&GameController::FillGridBalls, 0.1f);
}

engine::Routine GameController::CheckGameOver() {
  for (;;) {
    co_await engine::WaitForSeconds{0.2f};
    if (!ballPool->IsBallsMoving() && state == GameState::Game && shootableBalls.empty() && !dynamiteInUse &&
        _rainbowsInFlight == 0 && !IsMergeStillComing())
      GameOver();
  }
}

bool GameController::IsMergeStillComing() const {
  bool moving = false;
  for (const BallController* b : activeBalls) {
    if (!b->gameObject().activeInHierarchy()) continue;
    // A rainbow landing: a ghost until its release tween ends (without the tween it never lands).
    if (b->isGhost() && engine::Tween::IsTweening(b->gameObject())) return true;
    const Vec2 v = b->velocity();
    moving = moving || glm::dot(v, v) > kRestSpeedSq;
  }
  if (!moving) return false;
  const float reach = 2.0f * kBallRadius + kMergeReach;
  for (size_t i = 0; i < activeBalls.size(); ++i) {
    const BallController* a = activeBalls[i];
    if (!a->gameObject().activeInHierarchy()) continue;
    const Vec2 pa(a->transform().position());
    for (size_t j = i + 1; j < activeBalls.size(); ++j) {
      const BallController* b = activeBalls[j];
      if (!b->gameObject().activeInHierarchy()) continue;
      if (a->ballType != b->ballType && !a->isRainbow && !b->isRainbow) continue;
      const Vec2 d = Vec2(b->transform().position()) - pa;
      if (glm::dot(d, d) < reach * reach) return true;
    }
  }
  return false;
}

void GameController::ForgetPoolBalls() {
  _offeredBall = nullptr;
  _gridBalls.clear();
  activeBall = nullptr;
  previouslyActiveBall = nullptr;
}

void GameController::FinalStats() {
  stats.currentHighestMerge = currentHighestMerge;
  stats.bestMerge = highestMerge();
  stats.score = currentScore;
  stats.bestScore = bestScore();
  stats.endingTheme = int(activeTheme());
}

void GameController::GameOver() {
  AudioManager::instance->PlayClip(AudioType::GameOver);
  state = GameState::GameOver;
  InputController::instance->DisableInputs();
  UIController::instance->ShowGameOverPanel();
  AdManager::instance->DestroyBanner();
  FinalStats();
  AnalyticsController::instance->LogGameFailed(stats);
}

void GameController::ReallyGameOver() {
  FinalStats();
  AnalyticsController::instance->LogGameEnded(stats);
  AdManager::instance->ShowInterstitial();
  AnalyticsController::instance->LogAdStarted("EndGameInterstitial");
}

void GameController::RestartGame() {
  ForgetPoolBalls();
  ballPool->Reset();
  UIController::instance->HideGameOverPanel();
  StartGame();
}

void GameController::SwithLifeMode() {
  if (mode() == LifeMode::TurnBased) SetMode(LifeMode::Timed);
  else if (mode() == LifeMode::Timed) SetMode(LifeMode::TurnBased);
  RestartGame();
}

void GameController::Update() {
  const engine::Input& input = engine().input();
  if (input.GetKeyDown(engine::Key::Space)) PlaceZeroBall();
  if (input.GetKeyDown(engine::Key::X)) PlaceNewBall(14);
}

void GameController::OnApplicationPause(bool paused) {
  if (!paused) return;
  Log::Info("game paused.");
  if (state == GameState::Game) SaveGame();
}

void GameController::OnApplicationQuit() {
  if (state == GameState::Game) SaveGame();
}

void GameController::SaveGame() {
  // What the player paid for and has not landed yet goes back into the stocks of the saved
  // game: a dynamite or rainbow in flight, a magnet armed in the launcher queue. The game in
  // play keeps them; only the file carries the refund.
  SessionStats saved = stats;
  int dynamite = dynamiteCount();
  int magnets = magnetCount();
  float health = currentHealth;
  if (_dynamiteFlying) {
    dynamite += 1;
    saved.usedBombs = std::max(0, saved.usedBombs - 1);
  }
  int armed = 0;
  for (const BallController* b : shootableBalls) armed += b->isMagnet ? 1 : 0;
  magnets += armed;
  saved.usedMagnets = std::max(0, saved.usedMagnets - std::max(0, armed - _magnetsUncounted));
  if (_rainbowsInFlight > 0) {
    health = std::min(100.0f, health + 100.0f * float(_rainbowsInFlight));
    saved.usedRainbows = std::max(0, saved.usedRainbows - _rainbowsInFlight);
  }
  GameSaveManager::instance->SaveGame(activeBalls, shootableBalls, currentScore, health, dynamite, magnets,
                                      alreadyContinuedWithAd, saved, currentBallCount);
}

// ---------------------------------------------------------------- launcher queue and spawning

void GameController::StartNewGame() {
  Log::Info("Start New Game");
  stats = SessionStats{};
  stats.startingTheme = -1;
  AudioManager::instance->PlayClip(AudioType::GameStart);
  SetDynamiteCount(startingDynamiteCount);
  SetMagnetCount(startingMagnetCount);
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

// ---------------------------------------------------------------- aiming and shooting

void GameController::ShowAimLine() {
  if (aimLine) aimLine->gameObject().SetActive(true);
  if (aimArrow) aimArrow->SetActive(true);
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.isInTutorial && tutorial.introTutorialObjects) tutorial.introTutorialObjects->SetActive(false);
}

void GameController::HideAimLine() {
  if (aimLine) aimLine->gameObject().SetActive(false);
  if (aimArrow) aimArrow->SetActive(false);
  if (aimGhost) aimGhost->SetActive(false);
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.isInTutorial && tutorial.introTutorialObjects) tutorial.introTutorialObjects->SetActive(true);
}

void GameController::UpdateAimLine(Vec2 direction, float power) {
  const float m = TutorialController::instance->isInTutorial ? 3.0f : 1.0f;
  const Vec3 s = spawnLocation->position();
  const Vec3 p0 = s + Vec3(direction.x, direction.y, 0.0f);
  Vec3 p1 = p0 + Vec3(direction.x, direction.y, s.z) * power * aimLineLength * m;
  const float dist = glm::length(p1 - p0);
  _currentlyAimingBall = false;
  const uint32_t mask = engine::Physics2D::LayerMask({kBallLayer, kWallLayer});
  const auto hit = engine().physics().CircleCast(Vec2(p0), kBallRadius, direction, dist, mask);
  if (hit) {
    const Vec2 c = hit->point + hit->normal * kBallRadius;
    if (aimGhost) {
      aimGhost->SetActive(true);
      aimGhost->transform().SetPosition(Vec3(c.x, c.y, s.z));
    }
    const Vec2 towards = c - Vec2(p0);
    const float length = glm::length(towards);
    const Vec2 end = length > 1e-6f ? c - towards / length * kBallRadius : Vec2(p0);
    p1 = Vec3(end.x, end.y, 0.0f);
    if (hit->collider && hit->collider->gameObject().tag == "Ball") _currentlyAimingBall = true;
  } else if (aimGhost) {
    aimGhost->SetActive(false);
  }
  if (aimLine) aimLine->SetPositions(p0, p1);
  if (aimArrow) {
    aimArrow->transform().SetPosition(p1);
    const Vec3 forward(direction.x, 0.0f, direction.y);
    if (glm::length(forward) > 1e-6f)
      aimArrow->transform().SetRotation(glm::quatLookAtLH(glm::normalize(forward), Vec3(0.0f, 1.0f, 0.0f)));
  }
  if (aimLineTiler) aimLineTiler->textureTileSpeed = power / 500.0f * -5.0f;
}

void GameController::OnShoot(Vec2 direction, float power) {
  // Only the ball waiting at the launcher can be shot; from a shot until the next
  // arrangement there is none.
  if (shootableBalls.empty() || activeBall != shootableBalls.front()) return;
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.isInTutorial) {
    if (!_currentlyAimingBall) {
      AnalyticsController::instance->LogTutorialShootTry(false);
      tutorial.OnShotRefused();
      return;
    }
    AnalyticsController::instance->LogTutorialShootTry(true);
    tutorial.ProceedTutorial();
  }
  AudioManager::instance->PlayClip(AudioType::PlaceBall);
  if (rewardedNextBall && rewardedNextBall->activeSelf() && shootableBalls.size() == 1) HideRewardedNextBall();
  const Vec2 v = direction * power * shootPower;
  BallController* ball = activeBall;
  // A ball shot while still gliding into the launcher starts from the launcher at full size.
  engine::GameObject& object = ball->gameObject();
  if (engine::Tween::IsTweening(object)) {
    engine::Tween::Cancel(object);
    object.transform().SetPosition(spawnLocation->position());
    object.transform().SetLocalScale(Vec3(1.0f));
    ball->EnableTrail();
  }
  ball->BeRigid();
  ball->Shoot(Vec3(v.x, v.y, 0.0f));
  ball->shootable = false;
  ball->isAvailable = false;
  Remove(shootableBalls, ball);
  activeBalls.push_back(ball);
  Invoke(&GameController::ArrangeShootableBalls, 0.15f);
  currentBallCount -= 1;
  UpdateCurrentBallCountTxt();
  _didFirstShot = true;
  ++shotCount;
  InputController::instance->DisableInputs();
  previouslyActiveBall = ball;
  if (stats.startingTheme == -1) {
    stats.startingTheme = int(activeTheme());
    AnalyticsController::instance->LogGameStarted(activeTheme());
  }
}

void GameController::ProceedDelayed() { TutorialController::instance->ProceedTutorial(); }

// ---------------------------------------------------------------- merging, combos, score and charge

void GameController::OnMerged(BallController* b1, BallController* b2) {
  AudioManager::instance->PlayRandom(kMergeSounds);
  Log::Info("1");
  if (!Contains(activeBalls, b1) || !Contains(activeBalls, b2)) return;
  Log::Info("2");
  Remove(activeBalls, b1);
  Remove(activeBalls, b2);
  Log::Info("3");
  const bool m = b1->isMagnet || b2->isMagnet;
  Vec2 velocity = m ? (b1->isMagnet ? b1->velocityOnPreviousFrame : b2->velocityOnPreviousFrame)
                    : b1->velocity() + b2->velocity();
  _middlePosition = (b1->transform().position() + b2->transform().position()) * 0.5f;
  BallController* first = b1;
  BallController* second = b2;
  if (b2 == previouslyActiveBall) std::swap(first, second);
  int t = first->ballType;
  if (first->isRainbow) {
    first->Shoot(Vec3(0.0f));
    t = second->ballType;
    velocity = second->velocityOnPreviousFrame;
  } else if (second->isRainbow) {
    second->Shoot(Vec3(0.0f));
    t = first->ballType;
    velocity = first->velocityOnPreviousFrame;
  }
  const int types = std::max(ballPool->typeCount(), 1);
  int n = (t + 1) % types;
  int wrap = 0;
  if (n == ballPool->rainbowBallType) {
    AnalyticsController::instance->LogGameCompleted();
    n = 0;
    wrap = kWrapBonus;
  }
  if (BallController* ball = ballPool->GetBall(n)) {
    ball->transform().SetPosition(_middlePosition);
    ball->Init();
    ball->BeRigid();
    ball->Shoot(Vec3(velocity.x, velocity.y, 0.0f));
    ball->shootable = false;
    activeBalls.push_back(ball);
    ball->PlayMergeAnim();
    if (m) ball->EnableMagnet();
  }
  IncreaseBallCount(1);
  const int h = n + 1;
  if (h > currentHighestMerge) {
    currentHighestMerge = h;
    PlaceCollectable(1);
    stats.occuredExtraBalls += 1;
  }
  if (h > highestMerge()) SetHighestMerge(h);
  CheckForCombo();
  const int gain = (first->isRainbow || second->isRainbow ? kRainbowBonus : 0) + wrap + (1 << n);
  HealthAnnounce(_middlePosition, std::to_string(gain));
  currentScore = engine::SaturatingAdd(currentScore, gain);
  UIController::instance->SetCurrentScore(currentScore);
  if (currentScore > bestScore()) {
    SetBestScore(currentScore);
    UIController::instance->SetBestScore(currentScore);
  }
  first->BeGhost();
  second->BeGhost();
  ballPool->DestroyBallDelayed(first);
  ballPool->DestroyBallDelayed(second);
  ++mergeCount;
}

void GameController::CheckForCombo() {
  const double now = engine().time().realtimeAsDouble();
  if (_lastMergedTime < 0.0) {
    currentCombo = 1;
  } else if (now - _lastMergedTime < double(comboTimeThreshold) - kComboEpsilon) {
    currentCombo += 1;
    const size_t entry = size_t(std::min(currentCombo, 5) - 1);
    if (entry < comboIncreaseAmounts.size()) IncreaseHealth(comboIncreaseAmounts[entry]);
    UIController::instance->SetHealthBarPercentage(currentHealth / 100.0f);
    ComboAnnounce("COMBO x" + std::to_string(currentCombo) + "!");
    if (currentCombo == 2) stats.comboCount += 1;
    if (currentCombo > stats.maxComboReached) stats.maxComboReached = currentCombo;
  } else {
    currentCombo = 1;
  }
  _lastMergedTime = now;
}

void GameController::IncreaseHealth(float amount) {
  if (currentHealth < 100.0f && currentHealth + amount >= 100.0f) stats.filledRainbows += 1;
  currentHealth = std::clamp(currentHealth + amount, 0.0f, 100.0f);
  UIController::instance->SetHealthBarPercentage(currentHealth / 100.0f);
  if (comboTrail && rainbowPlace) comboTrail->Go(_middlePosition, rainbowPlace->transform().position(), 1.0f, nullptr);
}

void GameController::DecreaseHealth(float amount) {
  currentHealth = std::clamp(currentHealth - amount, 0.0f, 100.0f);
  UIController::instance->SetHealthBarPercentage(currentHealth / 100.0f);
}

void GameController::PlaceHealthAnnounce(engine::Text* text, const Vec3& pos, std::string_view msg) {
  if (!text) return;
  engine::GameObject& object = text->gameObject();
  object.transform().SetPosition(pos + Vec3(0.0f, 0.5f, 0.0f));
  text->text = msg;
  engine::Tween::Cancel(object);
  engine::Tween::MoveY(object, pos.y + 1.0f, 1.0f).SetEase(engine::Ease::OutSine);
  engine::Tween::Alpha(object, 1.0f, 0.1f);
  engine::Tween::Alpha(object, 0.0f, 1.0f).Delay(0.25f);
}

void GameController::HealthAnnounce(const Vec3& pos, std::string_view msg) { PlaceHealthAnnounce(announceTxt, pos, msg); }

void GameController::BallAnnounce(const Vec3& pos, std::string_view msg) {
  PlaceHealthAnnounce(ballAnnounceTxt, pos, msg);
}

void GameController::ComboAnnounce(std::string_view msg) {
  if (!comboAnnouncerTxt) return;
  engine::GameObject& object = comboAnnouncerTxt->gameObject();
  comboAnnouncerTxt->text = msg;
  engine::Tween::Cancel(object);
  // It pops in big and settles, then fades.
  object.transform().SetLocalScale(Vec3(0.3f));
  engine::Tween::Scale(object, 1.0f, 0.6f).SetEase(engine::Ease::OutElastic);
  engine::Tween::Alpha(object, 1.0f, 0.1f);
  engine::Tween::Alpha(object, 0.0f, 1.0f).Delay(2.0f);
}

// ---------------------------------------------------------------- saved session

void GameController::ContinueSavedGame() {
  AnalyticsController::instance->LogGameContinued();
  std::optional<GameSaveData> loaded = GameSaveManager::instance->LoadGame();
  if (!loaded) {
    StartNewGame();
    return;
  }
  const int types = ballPool->typeCount();
  for (const BallData& b : loaded->balls)
    if (b.type < 0 || b.type >= types) {
      Log::Error(std::string("Saved session: ball type ") + std::to_string(b.type) + " is not in the " +
                 std::string(ThemeName(activeTheme())) + " theme; starting a new game");
      saveData = GameSaveData{};
      StartNewGame();
      return;
    }
  saveData = std::move(*loaded);
  if (saveData.currentScore == 0) {
    StartNewGame();
    return;
  }
  ApplySaveData(saveData);
}

void GameController::ApplySaveData(const GameSaveData& data) {
  currentHealth = std::isfinite(data.currentHealth) ? std::clamp(data.currentHealth, 0.0f, 100.0f) : 0.0f;
  SetDynamiteCount(std::clamp(data.dynamiteCount, 0, GameSaveData::kMaxStock));
  SetMagnetCount(std::clamp(data.magnetCount, 0, GameSaveData::kMaxStock));
  currentScore = std::max(data.currentScore, 0);
  alreadyContinuedWithAd = data.alreadyContinuedWithAd;
  stats = data.stats;
  RestoreBalls(data.balls);
  UIController::instance->SetCurrentScore(currentScore);
  UIController::instance->SetBestScore(bestScore());
  InputController::instance->EnableInputs();
  UIController::instance->SetHealthBarPercentage(currentHealth / 100.0f);
  currentBallCount = std::clamp(data.currentBallCount, -GameSaveData::kMaxCounter, GameSaveData::kMaxCounter);
  UpdateCurrentBallCountTxt();
}

void GameController::RestoreBalls(const std::vector<BallData>& balls) {
  // A restore takes what the game can hold: the queue's places, and on the board what the pool
  // can hand out (less one of each type, which the display grid shows) and what fits on the
  // board without overlaps. The rest is left out and told in one line, however much it is.
  const int types = ballPool->typeCount();
  std::vector<int> room(size_t(std::max(types, 0)));
  for (int t = 0; t < types; ++t) room[size_t(t)] = std::max(0, ballPool->AvailableCount(t) - (t < kGridTypes ? 1 : 0));
  std::vector<int> queue;
  std::vector<BallData> board;
  size_t beyondQueue = 0, beyondPool = 0, noRoom = 0;
  // The queue first: its balls are the player's next shots.
  for (bool shootable : {true, false})
    for (const BallData& b : balls) {
      if (b.shootable != shootable) continue;
      if (b.type < 0 || b.type >= types) {
        ++beyondPool;
        continue;
      }
      int& left = room[size_t(b.type)];
      if (b.shootable && int(queue.size()) >= maxBallCount) {
        ++beyondQueue;
        continue;
      }
      if (left <= 0) {
        ++beyondPool;
        continue;
      }
      --left;
      if (b.shootable) queue.push_back(b.type);
      else board.push_back(b);
    }
  std::vector<Vec2> centres;
  centres.reserve(board.size());
  for (const BallData& b : board) centres.emplace_back(b.position.x, b.position.y);
  const std::vector<Vec2> saved = centres;
  const std::vector<bool> placed = boardlayout::Separate(centres, kBallRadius, boardMin, boardMax);
  size_t moved = 0;
  int highest = -1;
  for (int type : queue) AddShootableBall(type);
  for (size_t i = 0; i < board.size(); ++i) {
    if (!placed[i]) {
      ++noRoom;
      continue;
    }
    BallData b = board[i];
    if (!(glm::distance(saved[i], centres[i]) <= boardlayout::kOverlapTolerance)) ++moved;
    b.position.x = centres[i].x;
    b.position.y = centres[i].y;
    if (b.type != ballPool->rainbowBallType) highest = std::max(highest, b.type);
    PlaceBallFromSaveGame(b);
  }
  currentHighestMerge = highest + 1;
  if (moved > 0)
    Log::Warning("Saved session: " + std::to_string(moved) +
                 (moved == 1 ? " ball lies outside the board or overlaps another" : " balls lie outside the board or overlap others") +
                 "; moved to free places on it");
  const size_t refused = beyondQueue + beyondPool + noRoom;
  if (refused > 0)
    Log::Warning("Saved session: " + std::to_string(balls.size() - refused) + " of " + std::to_string(balls.size()) +
                 " balls restored; left out " + std::to_string(beyondQueue) + " beyond the launcher queue's " +
                 std::to_string(maxBallCount) + " places, " + std::to_string(beyondPool) +
                 " beyond what the ball pool holds and " + std::to_string(noRoom) + " with no room left on the board");
}

bool GameController::PlaceBallFromSaveGame(const BallData& b) {
  BallController* ball = ballPool->GetBall(b.type);
  if (!ball) return false;
  Vec2 at(b.position.x, b.position.y);
  const Vec2 inside = glm::clamp(at, boardMin, boardMax);
  if (inside != at) {
    Log::Warning("Saved session: a ball at (" + std::to_string(at.x) + ", " + std::to_string(at.y) +
                 ") lies outside the board; placed at its edge");
    at = inside;
  }
  ball->transform().SetPosition(Vec3(at.x, at.y, spawnLocation->position().z));
  ball->Init();
  ball->BeRigid();
  Vec3 v(b.currentVelocity.x, b.currentVelocity.y, 0.0f);
  const float speed = glm::length(v);
  if (speed > kMaxRestoredSpeed) v *= kMaxRestoredSpeed / speed;
  ball->Shoot(v);
  ball->shootable = false;
  activeBalls.push_back(ball);
  return true;
}

// ---------------------------------------------------------------- themes and first launch

void GameController::ToggleTheme() {
  const int current = std::max(int(activeTheme()), -1);
  const ThemeType next = ThemeType((current + 1) % _themeCount);
  StartRoutine(_SetTheme(next));
  AnalyticsController::instance->LogThemeChanged(next);
}

engine::Routine GameController::_SetTheme(ThemeType theme) {
  if (!IsTheme(int(theme))) {
    Log::Error("Theme " + std::to_string(int(theme)) + " has no board; using Abstract");
    theme = ThemeType::Abstract;
  }
  UIController& ui = *UIController::instance;
  if (ui.themeLoadingPanel) ui.themeLoadingPanel->SetActive(true);
  const GameSaveData snapshot =
      GameSaveManager::PrepareSaveData(activeBalls, shootableBalls, currentScore, currentHealth, dynamiteCount(),
                                       magnetCount(), alreadyContinuedWithAd, stats, currentBallCount);
  // Magnet balls (armed in the launcher or still pulling on the board) stay magnets in the
  // new theme; the snapshot holds types and places only.
  std::vector<bool> magnets;
  for (const auto* list : {&activeBalls, &shootableBalls})
    for (const BallController* b : *list) magnets.push_back(b->isMagnet);
  const bool offerShown = rewardedNextBall && rewardedNextBall->activeSelf();
  SetActiveTheme(theme);
  ForgetPoolBalls();
  ballPool->Reset();
  ballPool->DestroyAllBalls();
  activeBalls.clear();
  shootableBalls.clear();
  std::vector<BallController*> rebuilt;
  for (const BallData& b : snapshot.balls) {
    BallController* ball = nullptr;
    if (b.shootable) {
      const size_t before = shootableBalls.size();
      AddShootableBall(b.type);
      if (shootableBalls.size() > before) ball = shootableBalls.back();
    } else if (PlaceBallFromSaveGame(b)) {
      ball = activeBalls.back();
    }
    rebuilt.push_back(ball);
  }
  if (offerShown) HoldOfferedBall();
  InputController::instance->EnableInputs();
  if (ui.themeLoadingPanel) ui.themeLoadingPanel->SetActive(false);
  FillGridBalls();
  // After every ball is in (the grid's too): each one's Init switches the magnets off.
  for (size_t i = 0; i < rebuilt.size() && i < magnets.size(); ++i)
    if (magnets[i] && rebuilt[i]) rebuilt[i]->EnableMagnet();
  co_await engine::WaitForEndOfFrame{};
}

void GameController::FillGridBalls() {
  _gridBalls.clear();
  for (int t = 0; t < kGridTypes; ++t) {
    BallController* ball = ballPool->GetBall(t);
    if (ball) {
      ball->Init();
      ball->BeGhost();
      if (ball->magnet) ball->magnet->gameObject().SetActive(false);
    }
    _gridBalls.push_back(ball);
  }
  if (ballGrid) ballGrid->FillWithBalls(_gridBalls);
}

void GameController::FirstLaunchLoading() {
  UIController::instance->ShowFirstLoading();
  _firstLaunchRoutine = StartRoutine(_FirstLaunch());
}

engine::Routine GameController::_FirstLaunch() {
  co_await engine::WaitForSeconds{5.0f};
  if (_isThemeSetByCampaign) {
    const ThemeType campaign = campaignTheme();
    SetActiveTheme(IsTheme(int(campaign)) ? campaign : ThemeType::Abstract);
  } else {
    const int group = Marrowby::Analytics::Analytics::GetGroupForABTest("defaultTheme");
    ThemeType theme = ThemeType(group - 1);
    if (!IsTheme(int(theme))) {
      Log::Warning("First launch: \"defaultTheme\" group " + std::to_string(group) +
                   " names no theme; using Abstract");
      theme = ThemeType::Abstract;
    }
    SetActiveTheme(theme);
    _isThemeSetByDefault = true;
    Log::Info("theme set by default");
  }
  InitGame();
  UIController::instance->HideFirstLoading();
}

// ---------------------------------------------------------------- bots and dumps

void GameController::FindBallsOfType(int type, std::vector<BallController*>& out) const {
  out.clear();
  const bool any = type == ballPool->rainbowBallType;
  for (BallController* b : activeBalls)
    if (any || b->isRainbow || b->ballType == type) out.push_back(b);
}

nlohmann::ordered_json GameController::DescribeState() const {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["state"] = std::string(GameStateName(state));
  o["score"] = currentScore;
  o["bestScore"] = bestScore();
  o["charge"] = engine::JsonFloat(currentHealth);
  o["ballCount"] = currentBallCount;
  nlohmann::ordered_json queue = nlohmann::ordered_json::array();
  for (const BallController* b : shootableBalls) queue.push_back(b->ballType);
  o["queue"] = std::move(queue);
  nlohmann::ordered_json board = nlohmann::ordered_json::array();
  for (const BallController* b : activeBalls) {
    const Vec3 p = b->gameObject().transform().position();
    const Vec2 v = b->velocity();
    board.push_back({{"type", b->ballType},
                     {"x", engine::JsonFloat(p.x)},
                     {"y", engine::JsonFloat(p.y)},
                     {"vx", engine::JsonFloat(v.x)},
                     {"vy", engine::JsonFloat(v.y)}});
  }
  o["board"] = std::move(board);
  o["dynamite"] = dynamiteCount();
  o["magnets"] = magnetCount();
  o["theme"] = std::string(ThemeName(activeTheme()));
  o["currentHighestMerge"] = currentHighestMerge;
  o["highestMerge"] = highestMerge();
  DescribePowerups(o);
  return o;
}
