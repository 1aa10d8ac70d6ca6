// GameController's stored properties, session lifecycle and game-over check; the members of
// each area of play are in GameController<Area>.cpp.
#include "game/GameController.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ads/AdManager.h"
#include "audio/AudioManager.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/base/Log.h"
#include "engine/platform/Input.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/storage/Preferences.h"
#include "game/GameSaveManager.h"
#include "pickups/CollectablePool.h"
#include "services/AnalyticsController.h"
#include "services/AttributionHandler.h"
#include "ui/InputController.h"
#include "ui/UIController.h"

using engine::Log;
using engine::Vec2;

namespace {
// Below the pool's moving threshold a ball still rolls a few tenths of a unit (drag about 1):
// the game is not over while anything rolls faster than this and two balls that would merge
// are closer than kMergeReach (gap between their surfaces).
constexpr float kRestSpeedSq = 1e-4f;
constexpr float kMergeReach = 0.5f;
}  // namespace

GameController::GameController() {
  for (const PowerupInfo& p : kPowerups) PowerupSlotOf(p.type).frequency = p.frequency;
  _gridBalls.reserve(kGridTypes);
}

GameController::~GameController() {
  if (instance == this) instance = nullptr;
  if (BoardSession::instance == this) BoardSession::instance = nullptr;
  if (PickupSession::instance == this) PickupSession::instance = nullptr;
  if (AimSession::instance == this) AimSession::instance = nullptr;
  if (PlaySession::instance == this) PlaySession::instance = nullptr;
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

// ---------------------------------------------------------------- lifecycle

void GameController::Awake() {
  instance = this;
  BoardSession::instance = this;
  PickupSession::instance = this;
  AimSession::instance = this;
  PlaySession::instance = this;
  _campaignLinks = engine::Connection<const std::string&>(
      AttributionHandler::campaignLinkArrived, [this](const std::string& url) { UserAcquiredThroughCampaign(url); });
  engine().qualityLevel = 0;
  engine().targetFrameRate = 60;
  shootableBalls.reserve(size_t(std::max(maxBallCount, 1)));
  activeBalls.reserve(256);
}

void GameController::InitGame() {
  Log::Info("Init game");
  Log::Info(ThemeName(activeTheme()));
  // A second initialisation (a deep link after the first launch) rebuilds instead of adding.
  if (ballPool->initExecuted()) {
    EndLiveWork();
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
  activeBalls.clear();
  shootableBalls.clear();
  activeBall = nullptr;
  previouslyActiveBall = nullptr;
  shotCount = 0;
  mergeCount = 0;
  _startingBoardBallsPlaced = 0;
  SetBank(0);
  EndLastChance();
  if (GameSaveManager::instance->CheckSavedGame()) ContinueSavedGame();
  else StartNewGame();
  if (!IsRoutineRunning(_gameOverCheck)) _gameOverCheck = StartRoutine(CheckGameOver());
  _didFirstShot = false;
  Invoke(&GameController::FillGridBalls, 0.1f);
}

engine::Routine GameController::CheckGameOver() {
  for (;;) {
    co_await engine::WaitForSeconds{0.2f};
    const bool over = !ballPool->IsBallsMoving() && state == GameState::Game && shootableBalls.empty() &&
                      bankedBalls() == 0 && !dynamiteInUse && RainbowsInFlight() == 0 &&
                      !IsMergeStillComing();
    if (!over) EndLastChance();
    else if (LastChanceOver()) GameOver();
  }
}

bool GameController::LastChanceOver() {
  const double now = engine().time().timeAsDouble();
  if (lastChanceSeconds <= 0.0f || !AnyPowerupUsable()) return true;
  if (_lastChanceEnds < 0.0) {
    _lastChanceEnds = now + double(lastChanceSeconds);
    Log::Info("Last chance: a power-up can still be used");
    UIController::instance->ShowLastChance(true);
    return false;
  }
  return now >= _lastChanceEnds;
}

void GameController::EndLastChance() {
  if (_lastChanceEnds < 0.0) return;
  _lastChanceEnds = -1.0;
  UIController::instance->ShowLastChance(false);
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
  EndLastChance();
  AudioManager::instance->PlayClip(AudioType::GameOver);
  state = GameState::GameOver;
  if (bankExtraBalls) UpdateCurrentBallCountTxt();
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

void GameController::EndLiveWork() {
  EndPowerupsInFlight();
  EndOffers();
  CancelInvoke(&GameController::OfferHeadStartBalls);
  CancelInvoke(&GameController::ArrangeShootableBalls);
  CancelInvoke(&GameController::TakeBankedBalls);
  CancelInvoke(&GameController::FillGridBalls);
  // A ball's own tweens (a rainbow's landing, a head-start ball growing in) end with its game.
  for (BallController* b : activeBalls) engine::Tween::Cancel(b->gameObject());
  for (BallController* b : shootableBalls) engine::Tween::Cancel(b->gameObject());
  UIController::instance->CloseGamePanels();
}

void GameController::RestartGame() {
  EndLiveWork();
  ForgetPoolBalls();
  ballPool->Reset();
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
  // What the player paid for and has not landed yet goes back into the saved game; the game
  // in play keeps it, only the file carries the refund.
  SessionStats saved = stats;
  float health = currentHealth;
  const PowerupCounts stocks = PowerupStocksToSave(saved, health);
  GameSaveManager::instance->SaveGame(activeBalls, shootableBalls, currentScore, health, stocks,
                                      alreadyContinuedWithAd, saved, currentBallCount);
}

// ---------------------------------------------------------------- what the layers below ask

ThemeType GameController::PoolTheme() const { return ballPool ? ballPool->theme : ThemeType::Abstract; }

void GameController::RemoveBall(std::vector<BallController*>& list, const BallController* ball) {
  auto it = std::find(list.begin(), list.end(), ball);
  if (it != list.end()) list.erase(it);
}

// ---------------------------------------------------------------- bots and dumps

void GameController::FindBallsOfType(int type, std::vector<BallController*>& out) const {
  out.clear();
  const bool any = type == ballPool->rainbowBallType;
  for (BallController* b : activeBalls)
    if (any || b->isRainbow || b->ballType == type) out.push_back(b);
}
