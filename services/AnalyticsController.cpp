#include "services/AnalyticsController.h"

#include "analytics/Analytics.h"
#include "analytics/RecordRules.h"
#include "analytics/Utf8.h"
#include "engine/base/Log.h"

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

AnalyticsController::ParameterMap AnalyticsController::DeepLinkParameters(const Query& deepLinkData, const ParameterMap& userProperties,
                                                     std::vector<std::string>& renamed) {
  using Marrowby::Analytics::RecordRules;
  namespace Utf8 = Marrowby::Analytics::Utf8;
  ParameterMap parameters;
  parameters.Reserve(deepLinkData.size());
  auto foreign = [&](std::string_view name) { return RecordRules::IsLibraryName(name) || userProperties.Contains(name); };
  for (const auto& [rawName, value] : deepLinkData) {
    // Repaired first: "%FF" and "%FE" are both written U+FFFD, so they are one name.
    const std::string name = Utf8::IsValid(rawName) ? rawName : Utf8::Sanitized(rawName);
    std::string base = foreign(name) ? std::string(kForeignPrefix) + name : name;
    std::string chosen = base;
    for (int n = 2; parameters.Contains(chosen) || foreign(chosen); ++n) {
      // A suffix can make a reserved name of its own ("ab" + "_2" is an A/B field), and then
      // every suffix would: such a name takes the prefix, which no reserved name starts with.
      if (n == 2 && foreign(base + "_2")) base = std::string(kForeignPrefix) + base;
      chosen = base + "_" + std::to_string(n);
    }
    if (chosen != rawName) renamed.push_back(rawName + " \u2192 " + chosen);
    parameters.AppendNew(std::move(chosen), value);
  }
  return parameters;
}

void AnalyticsController::LogDeepLinkReceived(const Query& deepLinkData) {
  std::vector<std::string> renamed;
  const ParameterMap parameters = DeepLinkParameters(deepLinkData, Analytics::userProperties, renamed);
  if (!renamed.empty()) {
    std::string list;
    for (size_t i = 0; i < renamed.size(); ++i) list += (i ? ", " : "") + renamed[i];  // at most 64
    engine::Log::Warning("DeepLinkReceived: " + std::to_string(renamed.size()) +
                         " query members renamed so they stand for no field of the record: " + list);
  }
  Log("DeepLinkReceived", parameters);
}
