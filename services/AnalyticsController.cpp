#include "services/AnalyticsController.h"

#include "analytics/Analytics.h"
#include "engine/Log.h"

using Marrowby::Analytics::ABTest;
using Marrowby::Analytics::Analytics;

AnalyticsController::~AnalyticsController() {
  if (instance == this) instance = nullptr;
}

void AnalyticsController::Awake() {
  instance = this;
  std::vector<ABTest> tests{ABTest(1.0f, "defaultTheme", 4), ABTest(1.0f, "levelUpBallAmount", 2)};
  Analytics::Builder.SetAbTests(std::move(tests)).Build();
}

void AnalyticsController::Log(std::string_view eventName, const ParameterMap& parameters) {
  Analytics::LogEvent(eventName, parameters);
}

void AnalyticsController::LogTheme(std::string_view eventName, int32_t theme) { Log(eventName, {{"Theme", theme}}); }

void AnalyticsController::LogGameContinued() { Analytics::LogEvent("GameContinue"); }
void AnalyticsController::LogGameCompleted() { Analytics::LogEvent("GameCompleted"); }
void AnalyticsController::LogSfxChanged(bool isOn) { Log("SfxChanged", {{"IsOn", int32_t(isOn ? 1 : 0)}}); }
void AnalyticsController::LogSettingsClicked() { Analytics::LogEvent("SettingsClicked"); }
void AnalyticsController::LogHelpClicked() { Analytics::LogEvent("HelpClicked"); }

void AnalyticsController::LogTutorialShootTry(bool success) {
  Log("TutorialShootTry", {{"success", int32_t(success ? 1 : 0)}});
}

void AnalyticsController::LogTutorialCompleted(std::string_view tutorialType) {
  Log("TutorialCompleted", {{"tutorialName", tutorialType}});
}

void AnalyticsController::LogAdRequested(std::string_view name) { Log("AdRequested", {{"AdType", name}}); }
void AnalyticsController::LogAdStarted(std::string_view name) { Log("AdStarted", {{"AdType", name}}); }

void AnalyticsController::LogAdFinished(std::string_view name, bool success) {
  Log("AdFinished", {{"AdType", name}, {"IsRewarded", int32_t(success ? 1 : 0)}});
}

void AnalyticsController::LogAttributionData(const ParameterMap& parameters) { Log("AttributionChanged", parameters); }

void AnalyticsController::LogDeepLinkReceived(const Query& deepLinkData) {
  ParameterMap parameters;
  // A name given twice keeps its first value; Add logs the refusal of the second.
  for (const auto& [name, value] : deepLinkData) {
    // A link comes from outside: a member named like a record field or a user property would
    // replace that field ("type=install&udid=…" forges an install), so it is reported under a
    // prefixed name instead. "ab_" names are refused by the library itself.
    if (Analytics::IsDefaultField(name) || Analytics::userProperties.Contains(name)) {
      const std::string renamed = std::string(kForeignPrefix) + name;
      engine::Log::Warning("DeepLinkReceived: query member \"" + name + "\" names a record field; reported as \"" +
                           renamed + "\"");
      parameters.Add(renamed, value);
      continue;
    }
    parameters.Add(name, value);
  }
  Log("DeepLinkReceived", parameters);
}
