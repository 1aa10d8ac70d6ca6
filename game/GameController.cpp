#include "game/GameController.h"

#include "game/GameControllerShared.h"

using namespace gamecontroller;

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
  powerups.ForgetRainbowsInFlight();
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
        powerups.RainbowsInFlight() == 0 && !IsMergeStillComing())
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
  // What the player paid for and has not landed yet goes back into the saved game; the game
  // in play keeps it, only the file carries the refund.
  SessionStats saved = stats;
  float health = currentHealth;
  const PowerupCounts stocks = powerups.StocksToSave(saved, health);
  GameSaveManager::instance->SaveGame(activeBalls, shootableBalls, currentScore, health, stocks,
                                      alreadyContinuedWithAd, saved, currentBallCount);
}

// ---------------------------------------------------------------- bots and dumps

void GameController::FindBallsOfType(int type, std::vector<BallController*>& out) const {
  out.clear();
  const bool any = type == ballPool->rainbowBallType;
  for (BallController* b : activeBalls)
    if (any || b->isRainbow || b->ballType == type) out.push_back(b);
}
