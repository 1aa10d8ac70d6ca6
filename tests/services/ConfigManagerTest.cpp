/*
 * Runs ConfigManager in a real engine against a scripted HTTP server and checks which source sets
 * interstitialMinInterval: the built-in 120, the cached config.json or the download. Launch acts
 * as a program start, UntilDownloaded pumps frames until the request is done, and Cache reads the
 * stored text back. The data directory outlives each engine within a test, so a file written
 * before Launch, or by an earlier Launch, is what the next start finds.
 */
#include "services/ConfigManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/scene/Engine.h"
#include "engine/storage/Files.h"
#include "engine/net/HttpClient.h"
#include "engine/base/Log.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TestServer.h"

namespace {

using engine::Log;
using testsupport::TestServer;

class ConfigManagerTest : public testsupport::EngineFixture {
protected:
  // A new start on the data directory: the component wakes now and has its first frame next.
  ConfigManager& Launch(const std::string& url) {
    // The old engine goes first; assigning MakeEngine() directly would have two engines alive on
    // one data directory. References from an earlier Launch dangle after this.
    engine.reset();
    engine = MakeEngine();
    // Set before AddComponent, because the component wakes inside that call. An empty url leaves
    // the setting unset.
    if (!url.empty()) engine->settings().Set("config.url", url);
    ConfigManager& manager = engine->CreateObject("Config").AddComponent<ConfigManager>();
    engine->Frame(1.0 / 60.0);
    return manager;
  }
  // Frames until the download has completed and its routine has run.
  void UntilDownloaded() {
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Bounded by real time, so a request that never completes ends the loop after 15 seconds and
    // the caller's expectations decide the result.
    while (engine->http().InFlight() > 0 && std::chrono::steady_clock::now() < stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      engine->Frame(1.0 / 60.0);
    }
    engine->Frame(1.0 / 60.0);
  }
  std::optional<std::string> Cache() const { return engine->files().Read("config.json"); }

  TestServer server;
};

TEST_F(ConfigManagerTest, WithoutNetworkTheBuiltInIntervalHoldsAndNothingIsCached) {
  Log::Capture log;
  ConfigManager& manager = Launch("http://127.0.0.1:" + std::to_string(TestServer::UnusedPort()) + "/config.json");
  EXPECT_EQ(ConfigManager::instance, &manager);
  EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, 120.0f);
  UntilDownloaded();
  EXPECT_TRUE(log.Contains("ConfigManager: download failed: "));
  EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, 120.0f);
  EXPECT_FALSE(Cache());

  // This replaces the engine, so manager must not be used from here on. The 120 also shows that
  // the failed download left nothing for this start to load.
  ConfigManager& unset = Launch("");
  EXPECT_FLOAT_EQ(unset.config.interstitialMinInterval, 120.0f);
  EXPECT_TRUE(log.Contains("ConfigManager: no config.url set"));
}

TEST_F(ConfigManagerTest, GoodDownloadAppliesAtOnceAndIsTheNextStartsCache) {
  const std::string body = "{ \"interstitialMinInterval\": 60, \"future\": true }";
  // The second reply carries 30 and is held for 3 seconds, so the 60 seen after the second Launch
  // can only come from the cache.
  server.Script("GET", "/config.json", {{.body = body}, {.body = "{\"interstitialMinInterval\": 30}", .delaySeconds = 3.0}});
  ConfigManager& manager = Launch(server.Url("/config.json"));
  EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, 120.0f);
  UntilDownloaded();
  EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, 60.0f);
  EXPECT_EQ(Cache(), body);  // the text as received

  ConfigManager& next = Launch(server.Url("/config.json"));
  EXPECT_EQ(engine->http().InFlight(), 1u);  // its own download is still on the way
  EXPECT_FLOAT_EQ(next.config.interstitialMinInterval, 60.0f);
}

TEST_F(ConfigManagerTest, ObjectWithoutTheMemberSetsZeroAndIsCached) {
  server.Script("GET", "/config.json", {{.body = "{\"other\": 5}"}});
  ConfigManager& manager = Launch(server.Url("/config.json"));
  UntilDownloaded();
  // A missing member reads as 0, not as the built-in 120, and the body still counts as a valid
  // configuration.
  EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, 0.0f);
  EXPECT_EQ(Cache(), "{\"other\": 5}");
}

TEST_F(ConfigManagerTest, BodyThatIsNotAConfigurationChangesNothing) {
  const std::string good = "{\"interstitialMinInterval\": 45}";
  for (const std::string bad : {"<html>busy</html>", "null", "[60]", ""}) {
    SCOPED_TRACE(bad);
    // Written through the engine that Launch is about to replace; the file stays in the directory.
    // 45 differs from the built-in 120, so the check below shows that the cache was loaded and
    // kept.
    ASSERT_TRUE(engine->files().Write("config.json", good));
    server.Reset();
    server.Script("GET", "/config.json", {{.body = bad}});
    Log::Capture log;
    ConfigManager& manager = Launch(server.Url("/config.json"));
    UntilDownloaded();
    EXPECT_TRUE(log.Contains("ConfigManager: downloaded configuration does not parse"));
    EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, 45.0f);
    EXPECT_EQ(Cache(), good);
  }
}

TEST_F(ConfigManagerTest, WrongTypedOutOfRangeOrHugeBodiesChangeNothing) {
  const std::string good = "{\"interstitialMinInterval\": 45}";
  // Each row pairs a body with the log text that must give the reason. 86401 is one past the upper
  // limit, and 1e40 exceeds even the largest float, about 3.4e38. The padded body holds a valid 30
  // after 204800 filler bytes, so only its size can rule it out.
  const struct {
    std::string body, line;
  } rows[] = {
      {"{\"interstitialMinInterval\": \"60\"}", "is string, not a number"},
      {"{\"interstitialMinInterval\": true}", "is boolean, not a number"},
      {"{\"interstitialMinInterval\": null}", "is null, not a number"},
      {"{\"interstitialMinInterval\": 1e40}", "outside 0 to 86400 seconds"},
      {"{\"interstitialMinInterval\": -5}", "outside 0 to 86400 seconds"},
      {"{\"interstitialMinInterval\": 86401}", "outside 0 to 86400 seconds"},
      {"{\"pad\": \"" + std::string(200 * 1024, 'x') + "\", \"interstitialMinInterval\": 30}",
       "response larger than 65536 bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    ASSERT_TRUE(engine->files().Write("config.json", good));
    server.Reset();
    server.Script("GET", "/config.json", {{.body = row.body}});
    Log::Capture log;
    ConfigManager& manager = Launch(server.Url("/config.json"));
    UntilDownloaded();
    EXPECT_TRUE(log.Contains(row.line));
    EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, 45.0f);
    EXPECT_EQ(Cache(), good);
  }
  // The edges of the range are accepted and cached.
  for (const std::string edge : {"0", "86400"}) {
    // The last rejected row left 45 in the cache, so 0 and then 86400 must each replace an older
    // value.
    server.Reset();
    const std::string body = "{\"interstitialMinInterval\": " + edge + "}";
    server.Script("GET", "/config.json", {{.body = body}});
    ConfigManager& manager = Launch(server.Url("/config.json"));
    UntilDownloaded();
    EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, std::stof(edge));
    EXPECT_EQ(Cache(), body);
  }
}

TEST_F(ConfigManagerTest, AnOversizedOrOutOfRangeCacheFallsBackToTheBuiltInInterval) {
  // The third text has 71680 filler bytes and an otherwise valid 5, so it tests size alone.
  // Launching without a URL keeps a download from changing the outcome.
  for (const std::string& cache : std::vector<std::string>{"{\"interstitialMinInterval\": 1e40}", "{\"interstitialMinInterval\": \"60\"}",
                                  "{\"interstitialMinInterval\": 5, \"pad\": \"" + std::string(70 * 1024, 'x') + "\"}"}) {
    SCOPED_TRACE(cache.substr(0, 40));
    ASSERT_TRUE(engine->files().Write("config.json", cache));
    Log::Capture log;
    ConfigManager& manager = Launch("");
    EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, 120.0f);
    EXPECT_TRUE(log.Contains("using the built-in default"));
  }
}

TEST_F(ConfigManagerTest, HttpErrorKeepsTheCachedValue) {
  ASSERT_TRUE(engine->files().Write("config.json", "{\"interstitialMinInterval\": 45}"));
  // The error reply carries a well-formed 1, so a value of 45 afterwards shows that the body of a
  // 503 is not applied.
  server.Script("GET", "/config.json", {{.status = 503, .body = "{\"interstitialMinInterval\": 1}"}});
  Log::Capture log;
  ConfigManager& manager = Launch(server.Url("/config.json"));
  UntilDownloaded();
  EXPECT_TRUE(log.Contains("ConfigManager: download failed: HTTP 503"));
  EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, 45.0f);
}

TEST_F(ConfigManagerTest, UnusableCacheFallsBackToTheBuiltInInterval) {
  // The first text breaks off inside the object, the second is valid JSON but no object, and the
  // third is not UTF-8. All three must give the same log message.
  for (const std::string cache : {"{\"interstitialMinInterval\": 4", "null", "\xFF\xFE"}) {
    SCOPED_TRACE(cache);
    ASSERT_TRUE(engine->files().Write("config.json", cache));
    Log::Capture log;
    ConfigManager& manager = Launch("");
    EXPECT_FLOAT_EQ(manager.config.interstitialMinInterval, 120.0f);
    EXPECT_TRUE(log.Contains("does not parse"));
    EXPECT_TRUE(log.Contains("using the built-in default"));
  }
}

}  // namespace
