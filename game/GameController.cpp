#include "game/GameController.h"

#include "game/GameControllerShared.h"
#include "pickups/CollectableController.h"

using namespace gamecontroller;

GameController::~GameController() {
  if (instance == this) instance = nullptr;
  if (BoardSession::instance == this) BoardSession::instance = nullptr;
  if (PickupSession::instance == this) PickupSession::instance = nullptr;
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
  PlaySession::instance = this;
  _campaignLinks = engine::Connection<const std::string&>(
      AttributionHandler::campaignLinkArrived, [this](const std::string& url) { UserAcquiredThroughCampaign(url); });
  engine().qualityLevel = 0;
  engine().targetFrameRate = 60;
  shootableBalls.reserve(size_t(std::max(maxBallCount, 1)));
  activeBalls.reserve(256);
}

void GameController::Start() { _themes.Start(); }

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
  _merging.ForgetLastMerge();
  currentCombo = 0;
  currentHealth = 0.0f;
  activeBalls.clear();
  shootableBalls.clear();
  activeBall = nullptr;
  previouslyActiveBall = nullptr;
  shotCount = 0;
  mergeCount = 0;
  _queue.ForgetStartingBoardBalls();
  _queue.SetBank(0);
  EndLastChance();
  if (GameSaveManager::instance->CheckSavedGame()) ContinueSavedGame();
  else StartNewGame();
  if (!IsRoutineRunning(_gameOverCheck)) _gameOverCheck = StartRoutine(CheckGameOver());
  _aiming.ForgetFirstShot();
  Invoke(&GameController::FillGridBalls, 0.1f);
}

engine::Routine GameController::CheckGameOver() {
  for (;;) {
    co_await engine::WaitForSeconds{0.2f};
    const bool over = !ballPool->IsBallsMoving() && state == GameState::Game && shootableBalls.empty() &&
                      bankedBalls() == 0 && !dynamiteInUse && powerups.RainbowsInFlight() == 0 &&
                      !IsMergeStillComing();
    if (!over) EndLastChance();
    else if (LastChanceOver()) GameOver();
  }
}

bool GameController::LastChanceOver() {
  const double now = engine().time().timeAsDouble();
  if (lastChanceSeconds <= 0.0f || !powerups.AnyUsable()) return true;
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
  _offers.ForgetOfferedBall();
  _themes.ForgetGridBalls();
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
  powerups.EndInFlight();
  _offers.EndOffers();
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
  const PowerupCounts stocks = powerups.StocksToSave(saved, health);
  GameSaveManager::instance->SaveGame(activeBalls, shootableBalls, currentScore, health, stocks,
                                      alreadyContinuedWithAd, saved, currentBallCount);
}

// ---------------------------------------------------------------- what the layers below ask

void GameController::OnPickupTouched(engine::GameObject& pickup) {
  if (auto* p = pickup.GetComponent<CollectableController>()) p->OnPicked();
}

ThemeType GameController::PoolTheme() const { return ballPool ? ballPool->theme : ThemeType::Abstract; }

const engine::Transform* GameController::FirstBoardBall() const {
  return activeBalls.empty() ? nullptr : &activeBalls.front()->transform();
}

// ---------------------------------------------------------------- the areas' operations

void GameController::StartNewGame() { _queue.StartNewGame(); }
void GameController::PlaceStartingBoardBalls() { _queue.PlaceStartingBoardBalls(); }
void GameController::CalculateBallSpawnRates() { _queue.CalculateBallSpawnRates(); }
void GameController::PlaceZeroBall() { _queue.PlaceZeroBall(); }
void GameController::PlaceNewBall(int type) { _queue.PlaceNewBall(type); }
void GameController::AddShootableBall(int type) { _queue.AddShootableBall(type); }
void GameController::ArrangeShootableBalls() { _queue.ArrangeShootableBalls(); }
void GameController::ReplaceActiveBall(int type) { _queue.ReplaceActiveBall(type); }
bool GameController::DoesTypeExistsOnBoard(int type) const { return _queue.DoesTypeExistsOnBoard(type); }
bool GameController::IsThereABall(Vec2 pos) { return _queue.IsThereABall(pos); }
void GameController::UpdateCurrentBallCountTxt() { _queue.UpdateCurrentBallCountTxt(); }
void GameController::IncreaseBallCount(int amount) { _queue.IncreaseBallCount(amount); }
void GameController::DecreaseBallCount(int amount) { _queue.DecreaseBallCount(amount); }

void GameController::ShowAimLine() { _aiming.ShowAimLine(); }
void GameController::UpdateAimLine(Vec2 direction, float power) { _aiming.UpdateAimLine(direction, power); }
void GameController::HideAimLine() { _aiming.HideAimLine(); }
void GameController::OnShoot(Vec2 direction, float power) { _aiming.OnShoot(direction, power); }
void GameController::ProceedDelayed() { _aiming.ProceedDelayed(); }

void GameController::OnMerged(BallController* b1, BallController* b2) { _merging.OnMerged(b1, b2); }
void GameController::CheckForCombo() { _merging.CheckForCombo(); }
void GameController::IncreaseHealth(float amount) { _merging.IncreaseHealth(amount); }
void GameController::DecreaseHealth(float amount) { _merging.DecreaseHealth(amount); }
void GameController::HealthAnnounce(const Vec3& pos, std::string_view msg) { _merging.HealthAnnounce(pos, msg); }
void GameController::BallAnnounce(const Vec3& pos, std::string_view msg) { _merging.BallAnnounce(pos, msg); }
void GameController::ComboAnnounce(std::string_view msg) { _merging.ComboAnnounce(msg); }

void GameController::ContinueSavedGame() { _restore.ContinueSavedGame(); }
bool GameController::PlaceBallFromSaveGame(const BallData& b) { return _restore.PlaceBallFromSaveGame(b); }
void GameController::ClearSavedSession() { _restore.ClearSavedSession(); }

void GameController::ToggleTheme() { _themes.ToggleTheme(); }
engine::Routine GameController::_SetTheme(ThemeType theme) { return _themes._SetTheme(theme); }
void GameController::FillGridBalls() { _themes.FillGridBalls(); }
void GameController::FirstLaunchLoading() { _themes.FirstLaunchLoading(); }
engine::Routine GameController::_FirstLaunch() { return _themes._FirstLaunch(); }
void GameController::UserAcquiredThroughCampaign(const std::string& deeplinkURL) {
  _themes.UserAcquiredThroughCampaign(deeplinkURL);
}

void GameController::ShowRewardedNextBall() { _offers.ShowRewardedNextBall(); }
void GameController::HideRewardedNextBall() { _offers.HideRewardedNextBall(); }
void GameController::OfferHeadStartBalls() { _offers.OfferHeadStartBalls(); }
void GameController::GiveRewardNextBall() { _offers.GiveRewardNextBall(); }
void GameController::GiveHeadstartReward() { _offers.GiveHeadstartReward(); }
void GameController::OnContinueVideoFinished(bool success) { _offers.OnContinueVideoFinished(success); }
void GameController::OnHeadstartVideoFinished(bool success) { _offers.OnHeadstartVideoFinished(success); }
void GameController::OnNextBallVideoFinished(bool success) { _offers.OnNextBallVideoFinished(success); }

// ---------------------------------------------------------------- bots and dumps

void GameController::FindBallsOfType(int type, std::vector<BallController*>& out) const {
  out.clear();
  const bool any = type == ballPool->rainbowBallType;
  for (BallController* b : activeBalls)
    if (any || b->isRainbow || b->ballType == type) out.push_back(b);
}
