#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analytics/ParameterMap.h"
#include "engine/scene/Component.h"
#include "core/GameTypes.h"
#include "core/SessionStats.h"

// The game's telemetry: it registers the two A/B tests, starts the analytics library when it
// wakes, and turns each game report into one event with fixed name and parameter keys. Flags go
// out as 0/1 integers and themes as their integer values, which the record writer keeps.
class AnalyticsController : public engine::ComponentT<AnalyticsController> {
public:
  using ParameterMap = Marrowby::Analytics::ParameterMap;
  using Query = std::vector<std::pair<std::string, std::string>>;
  // Put before a deep-link member whose name the library writes itself or a user property has
  // ("type" → "link_type").
  static constexpr std::string_view kForeignPrefix = "link_";

  static inline AnalyticsController* instance = nullptr;

  ~AnalyticsController() override;
  void Awake() override;

  void LogGameStarted(ThemeType type) { LogTheme("GameStarted", int32_t(type)); }
  void LogThemeChanged(ThemeType type) { LogTheme("ThemeChanged", int32_t(type)); }
  void LogGameFailed(const SessionStats& stats) { Log("GameFailed", StatsParameters(stats)); }
  void LogGameEnded(const SessionStats& stats) { Log("GameEnded", StatsParameters(stats)); }

  void LogGameContinued();
  void LogGameCompleted();
  void LogSfxChanged(bool isOn);
  void LogSettingsClicked();
  void LogHelpClicked();
  void LogTutorialShootTry(bool success);
  void LogTutorialCompleted(std::string_view tutorialType);
  void LogAdRequested(std::string_view name);
  void LogAdStarted(std::string_view name);
  void LogAdFinished(std::string_view name, bool success);
  void LogAttributionData(const ParameterMap& parameters);
  // The parsed query of a deep link, names in query order.
  void LogDeepLinkReceived(const Query& deepLinkData);
  // Its parameters: names as they will be written (UTF-8 repaired), each once. A name the
  // library writes (a default field, an A/B group, "idfa", "user_id") or one of userProperties
  // becomes "link_" + name, and a name already taken gets the next free one ("_2", "_3", …),
  // so every member's value is kept and none stands for the record's own fields. `renamed` gets
  // "from → to" for each change.
  static ParameterMap DeepLinkParameters(const Query& deepLinkData, const ParameterMap& userProperties,
                                         std::vector<std::string>& renamed);

  // The 21 statistics of "GameFailed" and "GameEnded", in their reporting order.
  static ParameterMap StatsParameters(const SessionStats& s) {
    return ParameterMap{
        {"CurrentHighestBall", int32_t(s.currentHighestMerge)},
        {"AllTimeHighestBall", int32_t(s.bestMerge)},
        {"OccuredPowerups", int32_t(s.occuredPowerups)},
        {"CollectedBombs", int32_t(s.collectedBombs)},
        {"CollectedMagnets", int32_t(s.collectedMagnets)},
        {"OccuredExtraBalls", int32_t(s.occuredExtraBalls)},
        {"CollectedExtraBalls", int32_t(s.collectedExtraBalls)},
        {"UsedBombs", int32_t(s.usedBombs)},
        {"UsedMagnets", int32_t(s.usedMagnets)},
        {"ComboCount", int32_t(s.comboCount)},
        {"MaxComboReached", int32_t(s.maxComboReached)},
        {"FilledRainbows", int32_t(s.filledRainbows)},
        {"UsedRainbows", int32_t(s.usedRainbows)},
        {"StartingTheme", int32_t(s.startingTheme)},
        {"BallLevelUpPromptCount", int32_t(s.ballLevelUpPromptCount)},
        {"BallLevelUpClickCount", int32_t(s.ballLevelUpPromptClick)},
        {"BallLevelUpCount", int32_t(s.ballLevelUpCount)},
        {"Score", int32_t(s.score)},
        {"BestScore", int32_t(s.bestScore)},
        {"IsHeadStartPrompted", int32_t(s.isHeadStartPrompted)},
        {"IsHeadStartUsed", int32_t(s.isHeadStartUsed)},
    };
  }

private:
  static void Log(std::string_view eventName, const ParameterMap& parameters);
  static void LogTheme(std::string_view eventName, int32_t theme);
};
