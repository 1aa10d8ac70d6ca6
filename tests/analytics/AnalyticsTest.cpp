#include <gtest/gtest.h>

#include <locale.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "analytics/EventLogFile.h"
#include "analytics/UserPropertiesFile.h"
#include "engine/platform/Device.h"
#include "engine/storage/Files.h"
#include "engine/base/Log.h"
#include "engine/storage/Preferences.h"
#include "engine/base/Random.h"
#include "tests/analytics/AnalyticsFixture.h"

namespace {

using namespace analyticstest;
using engine::Log;
using Marrowby::Analytics::AnalyticsValue;
using Marrowby::Analytics::EventLogFile;
using Marrowby::Analytics::ParameterMap;
using Marrowby::Analytics::Settings;
using Marrowby::Analytics::UserPropertiesFile;
using nlohmann::ordered_json;

int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool IsHex32(const std::string& s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

using AnalyticsStartTest = AnalyticsFixture;

TEST_F(AnalyticsStartTest, FirstRunQueuesInstallThenSessionStartWithTheDefaultFields) {
  const int64_t before = NowMillis();
  Start();
  const int64_t after = NowMillis();
  ASSERT_EQ(Types(), (std::vector<std::string>{"install", "session_start"}));
  EXPECT_EQ(engine->prefs().GetInt("INSTALL_LOGGED"), 1);

  const ordered_json first = Record(0);
  EXPECT_EQ(Keys(first), (std::vector<std::string>{"type", "time", "sid", "app_id", "version", "os", "os_version",
                                                   "udid", "ab_defaultTheme", "ab_levelUpBallAmount"}));
  EXPECT_GE(first["time"].get<int64_t>(), before);
  EXPECT_LE(first["time"].get<int64_t>(), after);
  EXPECT_EQ(first["sid"], Analytics::SESSION_ID());
  EXPECT_TRUE(IsHex32(Analytics::SESSION_ID()));
  EXPECT_EQ(first["app_id"], engine::Device::ApplicationIdentifier());
  EXPECT_EQ(first["version"], engine::Device::ApplicationVersion());
  EXPECT_EQ(first["os"], "android");
  EXPECT_EQ(first["os_version"], engine::Device::OsApiLevel());
  EXPECT_EQ(first["udid"], engine->device().DeviceIdentifier());
  EXPECT_TRUE(engine->prefs().HasKey("abr_defaultTheme"));
  EXPECT_TRUE(engine->prefs().HasKey("abr_levelUpBallAmount"));
  EXPECT_EQ(Record(1)["sid"], first["sid"]);

  // The next process keeps the unsent records and adds only its own session start.
  const std::string firstSession = Analytics::SESSION_ID();
  const ordered_json groups = {first["ab_defaultTheme"], first["ab_levelUpBallAmount"]};
  Restart();
  Start();
  EXPECT_EQ(Types(), (std::vector<std::string>{"install", "session_start", "session_start"}));
  const ordered_json third = Record(2);
  EXPECT_NE(third["sid"], firstSession);
  EXPECT_EQ(ordered_json({third["ab_defaultTheme"], third["ab_levelUpBallAmount"]}), groups);

  // A run killed after its install reached the disk but before the flag was set: the next
  // process finds that install pending and logs no second one.
  Restart();
  engine->prefs().SetInt("INSTALL_LOGGED", 0);
  Start();
  EXPECT_EQ(Types(), (std::vector<std::string>{"install", "session_start", "session_start", "session_start"}));
  EXPECT_EQ(engine->prefs().GetInt("INSTALL_LOGGED"), 1);
}

TEST_F(AnalyticsStartTest, SecondInitIsIgnoredButTheSharedSettingsStayLive) {
  Start();
  auto other = std::make_shared<Settings>();
  other->LogLevel = LogLevel::DEBUG;
  other->PushInterval = 99.0f;
  Analytics::Init(other);
  Analytics::Builder.Build();
  EXPECT_EQ(Analytics::settings, Analytics::Builder.sharedSettings());
  EXPECT_EQ(Analytics::eventLog.size(), 2u);
  EXPECT_FLOAT_EQ(Analytics::initialPushInterval, 3.0f);
  size_t objects = 0;
  for (engine::GameObject* root : engine->Roots()) objects += root->name == "MarrowbyAnalytics";
  EXPECT_EQ(objects, 1u);

  Log::Capture log;
  Analytics::LogEvent("quiet");
  EXPECT_FALSE(log.Contains(R"("type":"quiet")"));
  Analytics::Builder.SetLogLevel(LogLevel::DEBUG);  // the library keeps the builder's record
  Analytics::LogEvent("loud");
  EXPECT_TRUE(log.Contains(R"({"type":"loud")"));
}

TEST_F(AnalyticsStartTest, EventsBeforeStartUpAreRefusedWithAnError) {
  Log::Capture log;
  Analytics::LogEvent("early");
  EXPECT_EQ(log.Count("Please initialise Analytics first"), 1u);
  Start();
  EXPECT_EQ(Types(), (std::vector<std::string>{"install", "session_start"}));
}

TEST_F(AnalyticsStartTest, AdvertisingIdentifierIsStoredAndReportedOnlyWhenItChanges) {
  std::vector<std::optional<std::string>> answers;
  Start();
  Analytics::AddAdvertisingIDReceived([&](const std::optional<std::string>& id) { answers.push_back(id); });
  Frames(1);
  ASSERT_EQ(Types(), (std::vector<std::string>{"install", "session_start", "idfaCollected"}));
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0]);
  EXPECT_TRUE(engine::Device::IsGuid(*answers[0]));
  EXPECT_EQ(Record(2)["idfa"], *answers[0]);
  EXPECT_EQ(Keys(Record(2)).back(), "idfa");

  Restart();
  Start();
  Frames(2);
  EXPECT_EQ(Types().back(), "session_start");
  EXPECT_EQ(Record(Analytics::eventLog.size() - 1)["idfa"], *answers[0]);

  engine->device().ResetAdvertisingIdentifier();
  Restart();
  Start();
  Frames(2);
  EXPECT_EQ(Types().back(), "idfaCollected");
  EXPECT_NE(Record(Analytics::eventLog.size() - 1)["idfa"], *answers[0]);
}

TEST_F(AnalyticsStartTest, NumbersUseADotUnderACommaLocale) {
  // A locale whose decimal separator is "," compiled for this test, where the system has the sources.
  testsupport::TempDir locales;
  const std::string build = "localedef -i de_DE -f UTF-8 " + (locales.path() / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  setenv("LOCPATH", locales.path().c_str(), 1);
  locale_t comma;
  {
#if defined(__SANITIZE_ADDRESS__)
    // glibc never frees the search list it builds from LOCPATH: not a leak of ours.
    __lsan::ScopedDisabler lsanOff;
#endif
    comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
  }
  unsetenv("LOCPATH");
  if (!comma) GTEST_SKIP() << "the de_DE locale does not load";
  uselocale(comma);
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 2.5);
  EXPECT_STREQ(text, "2,5");

  Start();
  Analytics::LogEvent("numbers", ParameterMap{{"d", 2.5}, {"f", 0.1f}, {"big", 1e15}});
  const std::string& record = Analytics::eventLog.back();
  EXPECT_NE(record.find(R"("d":2.5,"f":0.1,"big":1E+15})"), std::string::npos) << record;
  std::snprintf(text, sizeof text, "%.1f", 2.5);
  EXPECT_STREQ(text, "2.5");  // this thread now formats numbers with "."

  uselocale(LC_GLOBAL_LOCALE);
  freelocale(comma);
}

using AnalyticsEventTest = AnalyticsFixture;

TEST_F(AnalyticsEventTest, ParameterMapKeepsOrderReplacesInPlaceAndRefusesADuplicateAdd) {
  ParameterMap map{{"a", 1}, {"b", 2}};
  map.Set("a", "first");
  map.Set("c", 3.5);
  Log::Capture log;
  EXPECT_FALSE(map.Add("b", 9));
  EXPECT_TRUE(map.Add("d", 4));
  EXPECT_TRUE(log.Contains("ParameterMap: key already present: b"));
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map[0].first, "a");
  EXPECT_EQ(*map[0].second.AsString(), "first");
  EXPECT_EQ(map[1].second, AnalyticsValue(2));
  EXPECT_EQ(map[2].first, "c");
  EXPECT_EQ(map[3].first, "d");
}

TEST_F(AnalyticsEventTest, RecordsFollowTheMemberOrderAndValueRules) {
  Start();
  Analytics::SetUserID("player-7");
  Analytics::SetUserProperty("level", 4);
  Log::Capture log;
  const ParameterMap parameters{{"ab_cheat", 1}, {"level", 9}, {"flag", true}, {"one", 1}, {"type", "Renamed"}};
  Analytics::LogEvent("Original", parameters);
  EXPECT_EQ(parameters.size(), 5u);  // the caller's map is left alone

  EXPECT_EQ(log.Count("PROHIBITED ANALYTICS KEY: ab_cheat, RESERVED FOR AB TESTS"), 1u);
  EXPECT_EQ(log.Count("Analytics property : flag has invalid type of: bool"), 1u);
  const ordered_json record = Record(Analytics::eventLog.size() - 1);
  EXPECT_EQ(Keys(record), (std::vector<std::string>{"type", "time", "sid", "app_id", "version", "os", "os_version",
                                                    "udid", "ab_defaultTheme", "ab_levelUpBallAmount", "user_id",
                                                    "level", "one"}));
  EXPECT_EQ(record["type"], "Renamed");
  EXPECT_EQ(record["level"], 9);  // a parameter overrides the property in this record only
  EXPECT_EQ(record["user_id"], "player-7");
  EXPECT_EQ(record["one"], 1);

  Analytics::LogEvent("Next");
  EXPECT_EQ(Record(Analytics::eventLog.size() - 1)["level"], 4);
  EXPECT_EQ(Record(Analytics::eventLog.size() - 1)["type"], "Next");
  EXPECT_EQ(Analytics::eventLog.back().find(' '), std::string::npos);
}

TEST_F(AnalyticsEventTest, ConvenienceEventsHaveTheirFixedParameters) {
  Start();
  Analytics::LogScreen("Home");
  Analytics::LogButton("Home", "Play");
  Analytics::LogPurchase("gems", 1.99, "EUR", "r-1", ParameterMap{{"price", 2.49}, {"ab_x", 1}, {"store", "web"}});
  const size_t n = Analytics::eventLog.size();
  const ordered_json screen = Record(n - 3), button = Record(n - 2), purchase = Record(n - 1);
  EXPECT_EQ(screen["type"], "screen");
  EXPECT_EQ(screen["screen_name"], "Home");
  EXPECT_EQ(Keys(button).back(), "button");
  EXPECT_EQ(button["button"], "Play");
  const std::vector<std::string> keys = Keys(purchase);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 5, keys.end()),
            (std::vector<std::string>{"sku", "price", "currency", "receipt", "store"}));
  EXPECT_EQ(purchase["price"], 2.49);
  EXPECT_FALSE(purchase.contains("ab_x"));
}

TEST_F(AnalyticsEventTest, DuplicateTestNamesLoseOnlyTheSecondGroupNotTheEvent) {
  engine->prefs().SetFloat("abr_twice", 0.3f);
  Log::Capture log;
  Start(LogLevel::WARNING, {ABTest(1.0f, "twice", 4), ABTest(1.0f, "twice", 2)});
  ASSERT_EQ(Types(), (std::vector<std::string>{"install", "session_start"}));
  EXPECT_EQ(Record(0)["ab_twice"], 2);
  EXPECT_EQ(Record(1)["ab_twice"], 2);  // a later record too: the second test still owns nothing
  EXPECT_TRUE(log.Contains("ParameterMap: key already present: ab_twice"));
}

// Which library messages each level lets through.
TEST_F(AnalyticsEventTest, LogLevelFiltersEveryMessage) {
  struct Row {
    LogLevel level;
    bool debugInfo, errors;
  };
  const Row rows[] = {{LogLevel::DEBUG, true, true},
                      {LogLevel::WARNING, false, true},
                      {LogLevel::ERROR, false, true},
                      {LogLevel::FATAL, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.level));
    testsupport::TempDir rowDir;
    engine.reset();
    Analytics::ResetForTests();
    engine::EngineOptions options;
    options.dataDir = rowDir.path();
    engine = MakeEngine(std::move(options));
    // A foreign user-properties file: reported at every level.
    ASSERT_TRUE(engine->files().Write(Analytics::USER_PROPERTIES_FILE, "garbage"));
    Log::Capture log;
    Analytics::Builder.SetLogLevel(row.level);
    Analytics::LogEvent("early");
    Start(row.level);
    Analytics::LogEvent("e", ParameterMap{{"ab_x", 1}, {"flag", true}});
    EXPECT_EQ(Analytics::GetGroupForABTest("missing"), -1);

    EXPECT_EQ(log.Contains("LoadEventLog: "), row.debugInfo);  // the file does not exist yet
    EXPECT_EQ(log.Contains(R"({"type":"session_start")"), row.debugInfo);
    EXPECT_TRUE(log.Contains("LoadUserProperties: "));
    EXPECT_TRUE(log.Contains("not a user properties file (unknown header)"));
    EXPECT_EQ(log.Contains("Please initialise Analytics first"), row.errors);
    EXPECT_EQ(log.Contains("PROHIBITED ANALYTICS KEY: ab_x, RESERVED FOR AB TESTS"), row.errors);
    EXPECT_EQ(log.Contains("Analytics property : flag has invalid type of: bool"), row.errors);
    EXPECT_EQ(log.Contains("AB Test not found: missing"), row.errors);
    engine.reset();
  }
}

using AnalyticsFilesTest = AnalyticsFixture;

TEST_F(AnalyticsFilesTest, ForeignOrDamagedEventLogIsReportedKeepsWhatCameBeforeTheDamageAndIsReplaced) {
  const std::string valid = EventLogFile::Encode(std::vector<std::string>{R"({"type":"a"})", R"({"type":"b"})"});
  const struct {
    std::string bytes;
    std::vector<std::string> kept;
  } rows[] = {
      {"{\"not\":\"ours\"}", {}},
      {valid.substr(0, valid.size() - 1), {"a"}},  // the last byte cut
      {valid.substr(0, valid.size() - 3), {"a"}},
      {valid + "xyz", {"a", "b"}},  // padded
      {std::string(3, '\0'), {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes.size());
    ASSERT_TRUE(engine->files().Write(Analytics::EVENT_LOG_FILE, row.bytes));
    Log::Capture log;
    Start();
    EXPECT_TRUE(log.Contains("LoadEventLog: " + engine->files().PathOf(Analytics::EVENT_LOG_FILE).string() + ": "));
    std::vector<std::string> expected = row.kept;
    expected.insert(expected.end(), {"install", "session_start"});
    EXPECT_EQ(Types(), expected);
    engine->prefs().DeleteKey("INSTALL_LOGGED");
    Restart();
    Log::Capture next;
    Start();
    EXPECT_FALSE(next.Contains("LoadEventLog"));
    // Its install is still pending, so the flag's loss logs no second one.
    expected.insert(expected.end(), {"session_start"});
    EXPECT_EQ(Types(), expected);
    engine->prefs().DeleteKey("INSTALL_LOGGED");
    engine->files().Delete(Analytics::EVENT_LOG_FILE);
    engine.reset();
    Analytics::ResetForTests();
    engine = MakeEngine();
  }
}

TEST_F(AnalyticsFilesTest, AnOlderFileIsReadOnceAndAnOversizeOneNoFurtherThanTheQueueHolds) {
  const std::string path = engine->files().PathOf(Analytics::EVENT_LOG_FILE).string();
  ASSERT_TRUE(engine->files().Write(Analytics::EVENT_LOG_FILE, PlainListEventLog({R"({"type":"a"})", R"({"type":"b"})"})));
  Start();
  EXPECT_EQ(Types(), (std::vector<std::string>{"a", "b", "install", "session_start"}));
  // Written again in the current form at once; later saves append to it.
  const std::string migrated = engine->files().Read(Analytics::EVENT_LOG_FILE).value_or("");
  ASSERT_GE(migrated.size(), 8u);
  EXPECT_EQ(migrated[4], char(EventLogFile::kVersion));
  Analytics::SaveEventLog();
  const std::string saved = engine->files().Read(Analytics::EVENT_LOG_FILE).value_or("");
  EXPECT_EQ(saved.compare(0, migrated.size(), migrated), 0);
  std::string error;
  EXPECT_EQ(EventLogFile::Decode(saved, error).value_or(std::vector<std::string>{}).size(), 4u) << error;

  // A file of more records than the queue holds: the newest of them, the rest counted once.
  Restart();
  std::vector<std::string> many(Analytics::kMaxPendingRecords + 30);
  for (size_t i = 0; i < many.size(); ++i) many[i] = "{\"type\":\"e" + std::to_string(i) + "\"}";
  ASSERT_TRUE(engine->files().Write(Analytics::EVENT_LOG_FILE, EventLogFile::Encode(many)));
  Log::Capture log;
  Start();
  EXPECT_TRUE(log.Contains("LoadEventLog: " + path + ": 30 records beyond the queue's cap dropped"));
  ASSERT_EQ(Analytics::eventLog.size(), Analytics::kMaxPendingRecords);
  EXPECT_EQ(Analytics::eventLog.front(), many[31]);  // and one more for this start's "session_start"
  EXPECT_EQ(Analytics::droppedRecords, 31u);
}

TEST_F(AnalyticsFilesTest, UnwritableFilesAreReportedAndTheMemoryCopyCarriesOn) {
  // A directory where each file should be: it can be neither read nor replaced.
  std::filesystem::create_directories(engine->files().PathOf(Analytics::EVENT_LOG_FILE));
  std::filesystem::create_directories(engine->files().PathOf(Analytics::USER_PROPERTIES_FILE));
  Log::Capture log;
  Start();
  EXPECT_TRUE(log.Contains("LoadEventLog: cannot read "));
  EXPECT_TRUE(log.Contains("LoadUserProperties: cannot read "));
  Analytics::SetUserID("u-2");
  EXPECT_TRUE(log.Contains("SaveUserProperties: cannot write "));
  engine->Pause(true);
  EXPECT_TRUE(log.Contains("SaveEventLog: cannot write "));
  Analytics::LogEvent("still");
  EXPECT_EQ(Types(), (std::vector<std::string>{"install", "session_start", "still"}));
  EXPECT_EQ(Record(2)["user_id"], "u-2");
}

TEST_F(AnalyticsFilesTest, UserPropertiesPersistAndReservedKeysAreNeverStored) {
  Start();
  Analytics::SetUserProperty("ab_defaultTheme", 3);
  EXPECT_FALSE(engine->files().Exists(Analytics::USER_PROPERTIES_FILE));
  EXPECT_FALSE(Analytics::userProperties.Contains("ab_defaultTheme"));
  Analytics::SetUserProperty("channel", "store");
  Analytics::SetUserProperty("spent", 12.5);
  Analytics::SetUserID("u-1");

  Restart();
  Analytics::Builder.settings().InitProperties.Set("channel", "beta");
  Analytics::Builder.settings().InitProperties.Set("build", 77);
  Start();
  const ordered_json first = Record(Analytics::eventLog.size() - 1);  // this run's session_start
  const std::vector<std::string> keys = Keys(first);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
            (std::vector<std::string>{"channel", "spent", "user_id", "build"}));
  EXPECT_EQ(first["channel"], "beta");
  EXPECT_EQ(first["spent"], 12.5);
  EXPECT_EQ(first["build"], 77);
}

TEST_F(AnalyticsFilesTest, StoredUserPropertiesPassTheSameRulesAsSetUserProperty) {
  // A damaged or planted file: A/B and default-field names, an oversized value, an ordinary one.
  ParameterMap planted{{"ab_defaultTheme", 99}, {"type", "install"}, {"udid", "other"},
                       {"note", std::string(5000, 'n')}, {"channel", "store"}};
  ASSERT_TRUE(engine->files().Write(Analytics::USER_PROPERTIES_FILE, UserPropertiesFile::Encode(planted)));
  engine->prefs().SetInt("INSTALL_LOGGED", 1);
  Log::Capture log;
  Start();
  EXPECT_EQ(Analytics::userProperties, (ParameterMap{{"channel", "store"}}));
  EXPECT_TRUE(log.Contains("4 stored properties break the property rules and are not used"));
  const ordered_json record = Record(Analytics::eventLog.size() - 1);
  EXPECT_EQ(record["type"], "session_start");
  EXPECT_NE(record["udid"], "other");
  EXPECT_NE(record["ab_defaultTheme"], 99);

  // The same names and sizes are refused when set, with the refusal line, and change nothing.
  for (const auto& [key, value] : planted) {
    if (key == "channel") continue;
    Analytics::SetUserProperty(key, value);
    EXPECT_TRUE(log.Contains("PROHIBITED ANALYTICS KEY: " + key + ", ")) << key;
  }
  EXPECT_EQ(Analytics::userProperties, (ParameterMap{{"channel", "store"}}));
}

TEST_F(AnalyticsFilesTest, ARecordLargerThanARecordMayBeIsRefusedAndCountedAndTheCountSurvivesARestart) {
  engine->prefs().SetInt("INSTALL_LOGGED", 1);
  Log::Capture log;
  Start();
  const size_t before = Analytics::eventLog.size();
  Analytics::LogEvent("big", ParameterMap{{"pad", std::string(70 * 1024, 'b')}});
  Analytics::LogEvent("small", ParameterMap{{"pad", std::string(1000, 's')}});
  EXPECT_EQ(Analytics::eventLog.size(), before + 1);
  EXPECT_TRUE(log.Contains("LogEvent: the \"big\" record is "));
  EXPECT_EQ(Analytics::droppedRecords, 1u);
  // Killed before any upload could report it: the next run still knows.
  ASSERT_EQ(engine->prefs().GetInt(Analytics::DROPPED_KEY), 1);
  engine.reset();
  Analytics::ResetForTests();
  engine = MakeEngine();
  Start();
  EXPECT_EQ(Analytics::droppedRecords, 1u);
}

using AnalyticsABTest = AnalyticsFixture;

engine::EngineOptions WithRandom(std::unique_ptr<engine::Random> random) {
  engine::EngineOptions options;
  options.random = std::move(random);
  return options;
}

TEST_F(AnalyticsABTest, GroupEdgeValues) {
  const struct {
    float number, percent;
    int groups, expected;
  } cases[] = {
      {0.0f, 1.0f, 4, 0},  {0.25f, 1.0f, 4, 1}, {0.26f, 1.0f, 4, 2}, {0.5f, 1.0f, 4, 2}, {0.51f, 1.0f, 4, 3},
      {1.0f, 1.0f, 4, 0},  {0.99f, 1.0f, 4, 4}, {0.49f, 0.5f, 1, 1}, {0.5f, 0.5f, 1, 0}, {0.7f, 0.5f, 1, 0},
      {0.5f, 1.0f, 2, 1},  {0.6f, 1.0f, 2, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ABTest::GroupFor(c.number, c.percent, c.groups), c.expected)
        << c.number << " in " << c.percent << " x " << c.groups;
}

TEST_F(AnalyticsABTest, StoredNumberDecidesTheGroupInRecordsAndQueries) {
  engine->prefs().SetFloat("abr_defaultTheme", 0.26f);
  engine->prefs().SetFloat("abr_levelUpBallAmount", 1.0f);
  Start();
  EXPECT_EQ(Analytics::GetGroupForABTest("defaultTheme"), 2);
  EXPECT_EQ(Analytics::GetGroupForABTest("levelUpBallAmount"), 0);
  EXPECT_EQ(Record(0)["ab_defaultTheme"], 2);
  EXPECT_EQ(Record(0)["ab_levelUpBallAmount"], 0);
  // A test whose share changes puts its new group in the next record.
  Analytics::settings->ABTests[0].Percent = 0.1f;
  Analytics::LogEvent("later");
  EXPECT_EQ(Record(Types().size() - 1)["ab_defaultTheme"], 0);
  ABTest half(0.5f, "half", 1);
  engine->prefs().SetFloat("abr_half", 0.5f);
  EXPECT_FALSE(half.IsInTest());
  EXPECT_EQ(half.GroupID(), 0);
}

TEST_F(AnalyticsABTest, NumberIsDrawnOnceAndKeptAcrossRuns) {
  auto scripted = std::make_unique<engine::ScriptedRandom>();
  scripted->PushFloat(0.75f);
  scripted->PushFloat(0.1f);
  engine.reset();
  engine = MakeEngine(WithRandom(std::move(scripted)));
  EXPECT_FALSE(engine->prefs().HasKey("abr_defaultTheme"));
  Start();
  EXPECT_FLOAT_EQ(engine->prefs().GetFloat("abr_defaultTheme", -1.0f), 0.75f);
  EXPECT_EQ(Analytics::GetGroupForABTest("defaultTheme"), 3);
  EXPECT_EQ(Analytics::GetGroupForABTest("levelUpBallAmount"), 1);

  auto again = std::make_unique<engine::ScriptedRandom>();
  again->PushFloat(0.0f);
  again->PushFloat(0.99f);
  Restart(WithRandom(std::move(again)));
  Start();
  EXPECT_EQ(Analytics::GetGroupForABTest("defaultTheme"), 3);
  EXPECT_EQ(Analytics::GetGroupForABTest("levelUpBallAmount"), 1);
}

}  // namespace
