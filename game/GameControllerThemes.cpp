// The themes' members of GameController: the first frame's start, the switch to another theme in
// the middle of a game, the display grid of the theme's balls, the first launch's loading screen
// and choice of theme, and the deep link that can preselect one.
#include "game/GameController.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "board/MagnetController.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/net/Url.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "game/GameSaveManager.h"
#include "pickups/BallGridController.h"
#include "services/AnalyticsController.h"
#include "services/DeepLink.h"
#include "ui/InputController.h"
#include "ui/UIController.h"

using engine::Log;

namespace {

constexpr const char* kDeepLinkError = "Deep link error";

}  // namespace

void GameController::Start() {
  _firstFrameRan = true;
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

void GameController::ToggleTheme() {
  const int current = std::max(int(activeTheme()), -1);
  const ThemeType next = ThemeType((current + 1) % kThemeCount);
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
      GameSaveManager::PrepareSaveData(activeBalls, shootableBalls, currentScore, currentHealth,
                                       PowerupStocks(), alreadyContinuedWithAd, stats,
                                       currentBallCount);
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

void GameController::UserAcquiredThroughCampaign(const std::string& deeplinkURL) {
  Log::Info(deeplinkURL);
  if (isThemeAppliedByCampaign() == 1) return;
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
    if (theme == -1) theme = engine().random().Range(0, kThemeCount);
    SetCampaignTheme(ThemeType(theme));
    const bool wasSetByDefault = _isThemeSetByDefault;
    _isThemeSetByCampaign = true;
    if (wasSetByDefault) return;
    if (IsRoutineRunning(_firstLaunchRoutine)) StopRoutine(_firstLaunchRoutine);
    SetActiveTheme(campaignTheme());
    SetThemeAppliedByCampaign(1);
    // A link that arrives before the first frame (the command line's): the first frame starts
    // the game with the theme now stored, so starting it here too would start it twice.
    if (!_firstFrameRan) return;
    InitGame();
    UIController::instance->HideFirstLoading();
  } catch (const std::exception& e) {
    Log::Info(std::string(kDeepLinkError) + ": " + e.what());
  }
}
