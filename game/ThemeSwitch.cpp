#include "game/ThemeSwitch.h"

#include <exception>

#include "engine/base/Random.h"
#include "engine/net/Url.h"
#include "game/GameControllerShared.h"
#include "services/DeepLink.h"

using namespace gamecontroller;

namespace {

constexpr const char* kDeepLinkError = "Deep link error";

}  // namespace

ThemeSwitch::ThemeSwitch(GameController& game) : _game(game) { _gridBalls.reserve(kGridTypes); }

void ThemeSwitch::Start() {
  GameController& g = _game;
  _started = true;
  const int stored = int(g.activeTheme());
  if (stored != int(ThemeType::None) && !IsTheme(stored)) {
    Log::Error("Stored theme " + std::to_string(stored) + " has no board; using Abstract");
    g.SetActiveTheme(ThemeType::Abstract);
  }
  if (g.activeTheme() != ThemeType::None) {
    g.InitGame();
  } else {
    g.FirstLaunchLoading();
    Log::Info("First launch.");
  }
}

void ThemeSwitch::ToggleTheme() {
  const int current = std::max(int(_game.activeTheme()), -1);
  const ThemeType next = ThemeType((current + 1) % kThemeCount);
  _game.StartRoutine(_game._SetTheme(next));
  AnalyticsController::instance->LogThemeChanged(next);
}

engine::Routine ThemeSwitch::_SetTheme(ThemeType theme) {
  GameController& g = _game;
  if (!IsTheme(int(theme))) {
    Log::Error("Theme " + std::to_string(int(theme)) + " has no board; using Abstract");
    theme = ThemeType::Abstract;
  }
  UIController& ui = *UIController::instance;
  if (ui.themeLoadingPanel) ui.themeLoadingPanel->SetActive(true);
  const GameSaveData snapshot =
      GameSaveManager::PrepareSaveData(g.activeBalls, g.shootableBalls, g.currentScore, g.currentHealth,
                                       g.powerups.Stocks(), g.alreadyContinuedWithAd, g.stats,
                                       g.currentBallCount);
  // Magnet balls (armed in the launcher or still pulling on the board) stay magnets in the
  // new theme; the snapshot holds types and places only.
  std::vector<bool> magnets;
  for (const auto* list : {&g.activeBalls, &g.shootableBalls})
    for (const BallController* b : *list) magnets.push_back(b->isMagnet);
  const bool offerShown = g.rewardedNextBall && g.rewardedNextBall->activeSelf();
  g.SetActiveTheme(theme);
  g.ForgetPoolBalls();
  g.ballPool->Reset();
  g.ballPool->DestroyAllBalls();
  g.activeBalls.clear();
  g.shootableBalls.clear();
  std::vector<BallController*> rebuilt;
  for (const BallData& b : snapshot.balls) {
    BallController* ball = nullptr;
    if (b.shootable) {
      const size_t before = g.shootableBalls.size();
      g.AddShootableBall(b.type);
      if (g.shootableBalls.size() > before) ball = g.shootableBalls.back();
    } else if (g.PlaceBallFromSaveGame(b)) {
      ball = g.activeBalls.back();
    }
    rebuilt.push_back(ball);
  }
  if (offerShown) g.offers().HoldOfferedBall();
  InputController::instance->EnableInputs();
  if (ui.themeLoadingPanel) ui.themeLoadingPanel->SetActive(false);
  g.FillGridBalls();
  // After every ball is in (the grid's too): each one's Init switches the magnets off.
  for (size_t i = 0; i < rebuilt.size() && i < magnets.size(); ++i)
    if (magnets[i] && rebuilt[i]) rebuilt[i]->EnableMagnet();
  co_await engine::WaitForEndOfFrame{};
}

void ThemeSwitch::FillGridBalls() {
  _gridBalls.clear();
  for (int t = 0; t < kGridTypes; ++t) {
    BallController* ball = _game.ballPool->GetBall(t);
    if (ball) {
      ball->Init();
      ball->BeGhost();
      if (ball->magnet) ball->magnet->gameObject().SetActive(false);
    }
    _gridBalls.push_back(ball);
  }
  if (_game.ballGrid) _game.ballGrid->FillWithBalls(_gridBalls);
}

void ThemeSwitch::FirstLaunchLoading() {
  UIController::instance->ShowFirstLoading();
  _firstLaunchRoutine = _game.StartRoutine(_game._FirstLaunch());
}

engine::Routine ThemeSwitch::_FirstLaunch() {
  GameController& g = _game;
  co_await engine::WaitForSeconds{5.0f};
  if (_isThemeSetByCampaign) {
    const ThemeType campaign = g.campaignTheme();
    g.SetActiveTheme(IsTheme(int(campaign)) ? campaign : ThemeType::Abstract);
  } else {
    const int group = Marrowby::Analytics::Analytics::GetGroupForABTest("defaultTheme");
    ThemeType theme = ThemeType(group - 1);
    if (!IsTheme(int(theme))) {
      Log::Warning("First launch: \"defaultTheme\" group " + std::to_string(group) +
                   " names no theme; using Abstract");
      theme = ThemeType::Abstract;
    }
    g.SetActiveTheme(theme);
    _isThemeSetByDefault = true;
    Log::Info("theme set by default");
  }
  g.InitGame();
  UIController::instance->HideFirstLoading();
}

void ThemeSwitch::UserAcquiredThroughCampaign(const std::string& deeplinkURL) {
  GameController& g = _game;
  Log::Info(deeplinkURL);
  if (g.isThemeAppliedByCampaign() == 1) return;
  try {
    const auto url = engine::ParseUrl(deeplinkURL);
    if (!url || url->scheme.empty()) {
      Log::Info(kDeepLinkError);
      return;
    }
    const AnalyticsController::Query query = engine::ParseQuery(url->query);
    AnalyticsController::instance->LogDeepLinkReceived(query);
    int theme = ThemeOfQuery(query);
    if (theme == -2) {
      Log::Info(kDeepLinkError);
      return;
    }
    if (theme == -1) theme = g.engine().random().Range(0, kThemeCount);
    g.SetCampaignTheme(ThemeType(theme));
    const bool wasSetByDefault = _isThemeSetByDefault;
    _isThemeSetByCampaign = true;
    if (wasSetByDefault) return;
    if (g.IsRoutineRunning(_firstLaunchRoutine)) g.StopRoutine(_firstLaunchRoutine);
    g.SetActiveTheme(g.campaignTheme());
    g.SetThemeAppliedByCampaign(1);
    // A link that arrives before the first frame (the command line's): the first frame starts
    // the game with the theme now stored, so starting it here too would start it twice.
    if (!_started) return;
    g.InitGame();
    UIController::instance->HideFirstLoading();
  } catch (const std::exception& e) {
    Log::Info(std::string(kDeepLinkError) + ": " + e.what());
  }
}
