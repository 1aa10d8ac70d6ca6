#include <charconv>
#include <exception>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Url.h"
#include "game/GameController.h"
#include "presentation/UIController.h"
#include "services/AnalyticsController.h"
#include "services/DeepLink.h"

namespace {

constexpr const char* kDeepLinkError = "Deep link error";

}  // namespace

// The value of the one "theme" member as a theme, or -2 when it is missing, repeated, not a
// whole decimal number, or names no board (only -1 for "any" and 0..3 do).
int ThemeOfQuery(const AnalyticsController::Query& query) {
  const std::string* value = nullptr;
  for (const auto& [name, v] : query) {
    if (name != "theme") continue;
    if (value) return -2;
    value = &v;
  }
  if (!value || value->empty()) return -2;
  int theme = 0;
  const char* end = value->data() + value->size();
  const auto [ptr, ec] = std::from_chars(value->data(), end, theme);
  if (ec != std::errc() || ptr != end) return -2;
  if (theme != int(ThemeType::None) && !IsTheme(theme)) return -2;
  return theme;
}

void GameController::UserAcquiredThroughCampaign(const std::string& deeplinkURL) {
  engine::Log::Info(deeplinkURL);
  if (isThemeAppliedByCampaign() == 1) return;
  try {
    const auto url = engine::ParseUrl(deeplinkURL);
    if (!url || url->scheme.empty()) {
      engine::Log::Info(kDeepLinkError);
      return;
    }
    const AnalyticsController::Query query = engine::ParseQuery(url->query);
    AnalyticsController::instance->LogDeepLinkReceived(query);
    int theme = ThemeOfQuery(query);
    if (theme == -2) {
      engine::Log::Info(kDeepLinkError);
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
    if (!_started) return;
    InitGame();
    UIController::instance->HideFirstLoading();
  } catch (const std::exception& e) {
    engine::Log::Info(std::string(kDeepLinkError) + ": " + e.what());
  }
}
