#include "services/AnalyticsController.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <set>

#include "analytics/Analytics.h"
#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Log;
using Marrowby::Analytics::Analytics;
using Marrowby::Analytics::LogLevel;
using Marrowby::Analytics::ParameterMap;
using nlohmann::ordered_json;

using Theme = ThemeType;

// Every statistic gets a distinct value, so the order of the parameters shows.
SessionStats Stats() {
  SessionStats s;
  s.currentHighestMerge = 1, s.bestMerge = 2, s.occuredPowerups = 3, s.collectedBombs = 4, s.collectedMagnets = 5;
  s.occuredExtraBalls = 6, s.collectedExtraBalls = 7, s.usedBombs = 8, s.usedMagnets = 9, s.comboCount = 10;
  s.maxComboReached = 11, s.filledRainbows = 12, s.usedRainbows = 13, s.startingTheme = 2, s.endingTheme = 3;
  s.ballLevelUpPromptCount = 15, s.ballLevelUpPromptClick = 16, s.ballLevelUpCount = 17, s.score = 1800;
  s.bestScore = 2400, s.isHeadStartPrompted = 1, s.isHeadStartUsed = 0;
  return s;
}

class AnalyticsControllerTest : public testsupport::EngineFixture {
protected:
  void SetUp() override {
    Analytics::ResetForTests();
    EngineFixture::SetUp();
    controller = &engine->CreateObject("Telemetry").AddComponent<AnalyticsController>();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    Analytics::ResetForTests();
  }
  // The members after the two A/B groups: the event's own parameters.
  static ordered_json Parameters(const ordered_json& record) {
    ordered_json tail = ordered_json::object();
    bool after = false;
    for (const auto& item : record.items()) {
      if (after) tail[item.key()] = item.value();
      after = after || item.key() == "ab_levelUpBallAmount";
    }
    return tail;
  }
  static ordered_json Last() { return ordered_json::parse(Analytics::eventLog.back()); }

  AnalyticsController* controller = nullptr;
};

TEST_F(AnalyticsControllerTest, WakeRegistersTheGameTestsAndStartsTheLibraryOnce) {
  EXPECT_EQ(AnalyticsController::instance, controller);
  ASSERT_NE(Analytics::instance, nullptr);
  const auto& tests = Analytics::settings->ABTests;
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests[0].Name, "defaultTheme");
  EXPECT_FLOAT_EQ(tests[0].Percent, 1.0f);
  EXPECT_EQ(tests[0].GroupCount, 4);
  EXPECT_EQ(tests[1].Name, "levelUpBallAmount");
  EXPECT_FLOAT_EQ(tests[1].Percent, 1.0f);
  EXPECT_EQ(tests[1].GroupCount, 2);
  EXPECT_EQ(Analytics::settings->LogLevel, LogLevel::WARNING);
  EXPECT_FLOAT_EQ(Analytics::settings->PushInterval, 3.0f);
  ASSERT_EQ(Analytics::eventLog.size(), 2u);

  const int group = Analytics::GetGroupForABTest("defaultTheme");
  EXPECT_GE(group, 1);
  EXPECT_LE(group, 4);
  engine->CreateObject("Second").AddComponent<AnalyticsController>();
  EXPECT_EQ(Analytics::eventLog.size(), 2u);
  controller->LogHelpClicked();
  EXPECT_EQ(Last()["ab_defaultTheme"], group);
  EXPECT_TRUE(Last().contains("ab_levelUpBallAmount"));
}

TEST_F(AnalyticsControllerTest, EachReportBecomesItsEventWithFixedKeys) {
  ParameterMap attribution{{"network", "Organic"}, {"campaign", "spring"}};
  const struct {
    std::function<void(AnalyticsController&)> report;
    const char* type;
    ordered_json parameters;
  } cases[] = {
      {[](auto& c) { c.LogGameStarted(Theme::Billiards); }, "GameStarted", {{"Theme", 2}}},
      {[](auto& c) { c.LogThemeChanged(Theme::Hockey); }, "ThemeChanged", {{"Theme", 3}}},
      {[](auto& c) { c.LogGameContinued(); }, "GameContinue", ordered_json::object()},
      {[](auto& c) { c.LogGameCompleted(); }, "GameCompleted", ordered_json::object()},
      {[](auto& c) { c.LogSfxChanged(false); }, "SfxChanged", {{"IsOn", 0}}},
      {[](auto& c) { c.LogSfxChanged(true); }, "SfxChanged", {{"IsOn", 1}}},
      {[](auto& c) { c.LogSettingsClicked(); }, "SettingsClicked", ordered_json::object()},
      {[](auto& c) { c.LogHelpClicked(); }, "HelpClicked", ordered_json::object()},
      {[](auto& c) { c.LogTutorialShootTry(false); }, "TutorialShootTry", {{"success", 0}}},
      {[](auto& c) { c.LogTutorialCompleted("Powerup"); }, "TutorialCompleted", {{"tutorialName", "Powerup"}}},
      {[](auto& c) { c.LogAdRequested("Insterstitial"); }, "AdRequested", {{"AdType", "Insterstitial"}}},
      {[](auto& c) { c.LogAdStarted("EndGameInterstitial"); }, "AdStarted", {{"AdType", "EndGameInterstitial"}}},
      {[](auto& c) { c.LogAdFinished("BallLevelUp", true); }, "AdFinished", {{"AdType", "BallLevelUp"}, {"IsRewarded", 1}}},
      {[&](auto& c) { c.LogAttributionData(attribution); }, "AttributionChanged",
       {{"network", "Organic"}, {"campaign", "spring"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const size_t before = Analytics::eventLog.size();
    c.report(*controller);
    ASSERT_EQ(Analytics::eventLog.size(), before + 1);
    EXPECT_EQ(Last()["type"], c.type);
    EXPECT_EQ(Parameters(Last()), c.parameters);
  }
}

TEST_F(AnalyticsControllerTest, StatisticsGoOutAsTwentyOneIntegersInOrder) {
  controller->LogGameFailed(Stats());
  const ordered_json failed = Last();
  controller->LogGameEnded(Stats());
  EXPECT_EQ(Last()["type"], "GameEnded");
  EXPECT_EQ(failed["type"], "GameFailed");
  const ordered_json expected = {
      {"CurrentHighestBall", 1}, {"AllTimeHighestBall", 2}, {"OccuredPowerups", 3}, {"CollectedBombs", 4},
      {"CollectedMagnets", 5}, {"OccuredExtraBalls", 6}, {"CollectedExtraBalls", 7}, {"UsedBombs", 8},
      {"UsedMagnets", 9}, {"ComboCount", 10}, {"MaxComboReached", 11}, {"FilledRainbows", 12},
      {"UsedRainbows", 13}, {"StartingTheme", 2}, {"BallLevelUpPromptCount", 15}, {"BallLevelUpClickCount", 16},
      {"BallLevelUpCount", 17}, {"Score", 1800}, {"BestScore", 2400}, {"IsHeadStartPrompted", 1},
      {"IsHeadStartUsed", 0}};
  EXPECT_EQ(Parameters(failed), expected);
  EXPECT_EQ(Parameters(Last()), expected);
}

// The member names of a record's text as written, duplicates included (a JSON reader would
// quietly keep one of two members of the same name).
std::vector<std::string> WrittenNames(const std::string& record) {
  std::vector<std::string> names;
  const ordered_json parsed = ordered_json::parse(record, [&](int depth, ordered_json::parse_event_t event, ordered_json& key) {
    if (depth == 1 && event == ordered_json::parse_event_t::key) names.push_back(key.get<std::string>());
    return true;
  });
  EXPECT_TRUE(parsed.is_object());
  return names;
}

TEST_F(AnalyticsControllerTest, DeepLinkMembersKeepEveryValueUnderOneNameEachThatNoFieldOfTheRecordHas) {
  const struct {
    const char* what;
    AnalyticsController::Query query;
    ordered_json parameters;
  } rows[] = {
      {"repeated and A/B names",
       {{"theme", "2"}, {"ab_defaultTheme", "1"}, {"theme", "3"}, {"src", "mail"}},
       {{"theme", "2"}, {"link_ab_defaultTheme", "1"}, {"theme_2", "3"}, {"src", "mail"}}},
      {"a rename meets a member of that name", {{"type", "a"}, {"link_type", "b"}}, {{"link_type", "a"}, {"link_type_2", "b"}}},
      // "ab_2" would be an A/B field, and so would every other suffix of "ab".
      {"a repeated name whose suffix is reserved", {{"ab", "1"}, {"ab", "2"}, {"ab", "3"}},
       {{"ab", "1"}, {"link_ab_2", "2"}, {"link_ab_3", "3"}}},
      {"bytes that are not UTF-8 are one name once repaired",
       {{"\xFF", "1"}, {"\xFE", "2"}, {"\xEF\xBF\xBD", "3"}},
       {{"\uFFFD", "1"}, {"\uFFFD_2", "2"}, {"\uFFFD_3", "3"}}},
      {"identifiers the library sets, before they have arrived",
       {{"idfa", "forged"}, {"user_id", "u"}, {"theme", "1"}},
       {{"link_idfa", "forged"}, {"link_user_id", "u"}, {"theme", "1"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    controller->LogDeepLinkReceived(row.query);
    EXPECT_EQ(Last()["type"], "DeepLinkReceived");
    EXPECT_EQ(Parameters(Last()), row.parameters);
    const std::vector<std::string> names = WrittenNames(Analytics::eventLog.back());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_FALSE(Last().contains("idfa"));  // no advertising identifier has arrived
  }
}

TEST_F(AnalyticsControllerTest, DeepLinkMembersNamedLikeRecordFieldsNeverReplaceThem) {
  Analytics::SetUserProperty("idfa", "real-idfa");
  controller->LogHelpClicked();
  const ordered_json honest = Last();
  Log::Capture log;
  const std::vector<std::string> forged = {"type", "time", "sid", "udid", "app_id", "version", "os", "os_version", "idfa"};
  AnalyticsController::Query query;
  for (const std::string& name : forged) query.emplace_back(name, "spoofed");
  query.emplace_back("ab_defaultTheme", "9");
  query.emplace_back("theme", "2");
  controller->LogDeepLinkReceived(query);
  const ordered_json record = Last();
  EXPECT_EQ(record["type"], "DeepLinkReceived");
  for (const char* field : {"sid", "udid", "app_id", "version", "os", "os_version", "ab_defaultTheme", "idfa"})
    EXPECT_EQ(record[field], honest[field]) << field;
  EXPECT_NE(record["time"], "spoofed");
  ordered_json expected = ordered_json::object();
  for (const std::string& name : forged) {
    expected["link_" + name] = "spoofed";
    EXPECT_TRUE(log.Contains(name + " \u2192 link_" + name)) << name;
  }
  expected["link_ab_defaultTheme"] = "9";
  expected["theme"] = "2";
  ordered_json parameters = ordered_json::object();
  for (const auto& item : record.items())
    if (item.key().starts_with("link_") || item.key() == "theme") parameters[item.key()] = item.value();
  EXPECT_EQ(parameters, expected);
  EXPECT_TRUE(log.Contains("query members renamed so they stand for no field of the record"));
}

}  // namespace
