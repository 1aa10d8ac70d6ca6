#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "analytics/EventLogFile.h"
#include "engine/storage/Files.h"
#include "engine/base/Log.h"
#include "engine/storage/Preferences.h"
#include "tests/analytics/AnalyticsFixture.h"
#include "tests/support/TestServer.h"

namespace {

using namespace analyticstest;
using engine::Log;
using Marrowby::Analytics::EventLogFile;
using testsupport::TestServer;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60.0;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string Batch(const std::vector<std::string>& records) {
  std::string body = "[";
  for (size_t i = 0; i < records.size(); ++i) body += (i ? "," : "") + records[i];
  return body + "]";
}

class AnalyticsUploadTest : public AnalyticsFixture {
protected:
  void UseServer(bool trustCa = true) {
    engine->settings().Set("analytics.host", server.Host());
    if (trustCa) engine->settings().Set("analytics.caBundle", server.CaBundlePath().string());
  }
  // Whole frames until an upload starts; false if none starts within `seconds` of game time.
  bool UntilUploadStarts(double seconds = 30.0) {
    const double end = engine->time().timeAsDouble() + seconds;
    while (!Analytics::isRequestRunning) {
      if (engine->time().timeAsDouble() > end) return false;
      engine->Frame(kFrame);
    }
    return true;
  }
  // Frames of no game time while the request is on the wire, so the schedule under test only
  // moves by whole frames however long the real round trip takes.
  bool UntilUploadDone(std::chrono::seconds deadline = std::chrono::seconds(20)) {
    const auto stop = Clock::now() + deadline;
    while (Analytics::isRequestRunning) {
      if (Clock::now() > stop) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      engine->Frame(0.0);
    }
    return true;
  }
  // Starts the library and lets the advertising identifier arrive (it adds "idfaCollected").
  void StartSettled() {
    Start();
    Frames(1);
  }
  std::vector<std::string> SavedLog() const {
    std::string error;
    auto bytes = engine->files().Read(Analytics::EVENT_LOG_FILE);
    if (!bytes) return {"<no file>"};
    auto records = EventLogFile::Decode(*bytes, error);
    return records ? *records : std::vector<std::string>{"<" + error + ">"};
  }
  // Frames until nothing is pending or in flight; false after `seconds` of game time.
  bool Drain(double seconds) {
    const double end = engine->time().timeAsDouble() + seconds;
    while (Analytics::isRequestRunning || !Analytics::eventLog.empty()) {
      if (engine->time().timeAsDouble() > end) return false;
      if (Analytics::isRequestRunning) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        engine->Frame(0.0);
      } else {
        engine->Frame(kFrame);
      }
    }
    return true;
  }
  // A new process on a new data directory (the server keeps running).
  void FreshStart(testsupport::TempDir& rowDir) {
    engine.reset();
    Analytics::ResetForTests();
    engine::EngineOptions options;
    options.dataDir = rowDir.path();
    options.logToFile = false;
    engine = std::make_unique<engine::Engine>(std::move(options));
    UseServer();
  }
  // The records the endpoint accepted (answered 200), in the order it received them.
  std::vector<std::string> Delivered() const {
    std::vector<std::string> records;
    for (const TestServer::Request& r : server.RequestsTo("/eventv5")) {
      if (r.status != 200) continue;
      for (const auto& record : nlohmann::json::parse(r.Form("datas").value_or("[]"))) records.push_back(record.dump());
    }
    return records;
  }
  static std::string Canonical(const std::string& record) { return nlohmann::json::parse(record).dump(); }
  // Saves other than on pause and quit run on the writer's thread: the file follows shortly.
  bool SavedLogBecomes(const std::vector<std::string>& expected) const {
    const auto stop = Clock::now() + std::chrono::seconds(5);
    while (SavedLog() != expected)
      if (Clock::now() > stop) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  std::vector<std::string> SentBatches() const {
    std::vector<std::string> batches;
    for (const TestServer::Request& r : server.RequestsTo("/eventv5")) batches.push_back(r.Form("datas").value_or("<none>"));
    return batches;
  }

  TestServer server{{.tls = true}};
};

TEST_F(AnalyticsUploadTest, PendingRecordsArriveAsOneDatasArrayOverVerifiedTls) {
  UseServer();
  engine->prefs().SetInt("INSTALL_LOGGED", 1);  // a later run: "session_start", then "idfaCollected"
  StartSettled();
  const std::vector<std::string> pending = Analytics::eventLog;
  ASSERT_EQ(pending.size(), 2u);
  ASSERT_TRUE(UntilUploadStarts());
  EXPECT_GT(engine->time().time(), 3.0f);  // the first frame past the push interval
  EXPECT_LE(engine->time().time() - kFrame, 3.0f);
  ASSERT_TRUE(UntilUploadDone());

  const auto requests = server.RequestsTo("/eventv5");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_TRUE(requests[0].Header("content-type").starts_with("application/x-www-form-urlencoded"));
  ASSERT_EQ(requests[0].form.size(), 1u);
  EXPECT_EQ(requests[0].form[0].first, "datas");
  EXPECT_EQ(requests[0].form[0].second, "[" + pending[0] + "," + pending[1] + "]");
  EXPECT_TRUE(Analytics::eventLog.empty());
  EXPECT_FLOAT_EQ(Analytics::settings->PushInterval, 3.0f);

  engine->Pause(true);
  EXPECT_TRUE(SavedLog().empty());  // confirmed records leave the file at the next save
  Seconds(10.0);
  EXPECT_EQ(server.RequestsTo("/eventv5").size(), 1u);  // nothing pending, nothing sent
}

TEST_F(AnalyticsUploadTest, EachFailureAddsASecondCountedFromItsEndWithJitterAndASuccessResetsTheInterval) {
  // Each failure answers only after 0.5 s, while frames go on: the wait is counted from the end.
  server.Script("POST", "/eventv5", {{.status = 500, .body = "down", .delaySeconds = 0.5, .count = 3}});
  UseServer();
  Log::Capture log;
  Start();
  std::vector<float> starts, ends;
  for (int attempt = 0; attempt < 4; ++attempt) {
    ASSERT_TRUE(UntilUploadStarts()) << "attempt " << attempt;
    starts.push_back(Analytics::lastPush);
    const auto stop = Clock::now() + std::chrono::seconds(20);
    while (Analytics::isRequestRunning && Clock::now() < stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      engine->Frame(kFrame / 4);
    }
    ASSERT_FALSE(Analytics::isRequestRunning);
    ends.push_back(engine->time().time());
  }
  EXPECT_EQ(log.Count("API ERROR: HTTP 500"), 3u);
  for (int i = 1; i < 4; ++i) {
    const double gap = double(starts[i]) - double(ends[i - 1]), interval = 3.0 + i;
    EXPECT_GT(ends[i - 1] - starts[i - 1], 0.3f) << "attempt " << i;  // the failure took game time
    EXPECT_GE(gap, 0.9 * interval - 1e-3) << "attempt " << i;
    EXPECT_LE(gap, 1.1 * interval + kFrame + 1e-3) << "attempt " << i;
  }
  EXPECT_FLOAT_EQ(Analytics::settings->PushInterval, 3.0f);
  const auto batches = SentBatches();
  ASSERT_EQ(batches.size(), 4u);
  for (const std::string& b : batches) EXPECT_EQ(b, batches[0]);  // the same batch, nothing lost or doubled

  Analytics::LogEvent("after");
  ASSERT_TRUE(UntilUploadStarts());
  EXPECT_GT(double(Analytics::lastPush) - double(starts[3]), 3.0);
  EXPECT_LE(double(Analytics::lastPush) - double(starts[3]), 3.0 + kFrame + 1e-4);
}

TEST_F(AnalyticsUploadTest, RetryWaitIsCappedAtFiveMinutes) {
  UseServer();
  StartSettled();
  Analytics::settings->PushInterval = 400.0f;
  Analytics::initialPushInterval = 400.0f;
  server.SetDefault("POST", "/eventv5", {.status = 503});
  Analytics::lastPush = -1000.0f;  // due at once
  ASSERT_TRUE(UntilUploadStarts(1.0));
  ASSERT_TRUE(UntilUploadDone());
  const float failedAt = engine->time().time();
  ASSERT_TRUE(UntilUploadStarts(400.0));
  EXPECT_GE(Analytics::lastPush - failedAt, 0.9f * Analytics::kMaxRetrySeconds - 0.01f);
  EXPECT_LE(Analytics::lastPush - failedAt, 1.1f * Analytics::kMaxRetrySeconds + 0.1f);
}

TEST_F(AnalyticsUploadTest, FailedBatchGoesBackAheadOfRecordsLoggedDuringTheRequest) {
  server.Script("POST", "/eventv5", {{.status = 503, .delaySeconds = 0.3}});
  UseServer();
  StartSettled();
  const std::vector<std::string> batch = Analytics::eventLog;
  ASSERT_TRUE(UntilUploadStarts());
  Analytics::LogEvent("during");
  const std::string during = Analytics::eventLog.back();
  ASSERT_TRUE(UntilUploadDone());

  std::vector<std::string> expected = batch;
  expected.push_back(during);
  EXPECT_EQ(Analytics::eventLog, expected);
  engine->Pause(true);
  EXPECT_EQ(SavedLog(), expected);
  engine->Pause(false);
  ASSERT_TRUE(UntilUploadStarts());
  ASSERT_TRUE(UntilUploadDone());
  EXPECT_EQ(SentBatches(), (std::vector<std::string>{Batch(batch), Batch(expected)}));
}

TEST_F(AnalyticsUploadTest, SavesDuringARequestKeepTheUnconfirmedBatchFirst) {
  server.Script("POST", "/eventv5", {{.delaySeconds = 1.0}});
  UseServer();
  StartSettled();
  const std::vector<std::string> batch = Analytics::eventLog;
  ASSERT_TRUE(UntilUploadStarts());
  EXPECT_TRUE(SavedLogBecomes(batch));  // the file keeps the records being sent
  Analytics::LogEvent("during");
  const std::string during = Analytics::eventLog.back();
  engine->Pause(true);
  std::vector<std::string> saved = batch;
  saved.push_back(during);
  EXPECT_EQ(SavedLog(), saved);
  engine->Pause(false);
  ASSERT_TRUE(UntilUploadDone());
  EXPECT_EQ(Analytics::eventLog, std::vector<std::string>{during});
  engine->Quit();
  EXPECT_EQ(SavedLog(), std::vector<std::string>{during});
}

TEST_F(AnalyticsUploadTest, HungRequestTimesOutAndTheBatchIsRetried) {
  server.Script("POST", "/eventv5", {{.delaySeconds = 10.0}});
  UseServer();
  engine->settings().Set("analytics.timeout", "0.5");
  Log::Capture log;
  StartSettled();
  const std::vector<std::string> batch = Analytics::eventLog;
  ASSERT_TRUE(UntilUploadStarts());
  const auto began = Clock::now();
  ASSERT_TRUE(UntilUploadDone(std::chrono::seconds(5)));
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
  EXPECT_TRUE(log.Contains("API ERROR: "));
  EXPECT_EQ(Analytics::eventLog, batch);
  EXPECT_FLOAT_EQ(Analytics::settings->PushInterval, 4.0f);
  ASSERT_TRUE(UntilUploadStarts());
  ASSERT_TRUE(UntilUploadDone());
  EXPECT_TRUE(Analytics::eventLog.empty());
}

TEST_F(AnalyticsUploadTest, UntrustedCertificateIsAFailureAndKeepsTheRecords) {
  UseServer(/*trustCa=*/false);
  Log::Capture log;
  StartSettled();
  const std::vector<std::string> batch = Analytics::eventLog;
  ASSERT_TRUE(UntilUploadStarts());
  ASSERT_TRUE(UntilUploadDone());
  EXPECT_TRUE(log.Contains("API ERROR: "));
  EXPECT_TRUE(server.RequestsTo("/eventv5").empty());
  EXPECT_EQ(Analytics::eventLog, batch);
}

TEST_F(AnalyticsUploadTest, WithoutAHostRecordsAreKeptAndNothingIsSent) {
  Start();
  Seconds(10.0);
  EXPECT_FALSE(Analytics::isRequestRunning);
  EXPECT_EQ(Types(), (std::vector<std::string>{"install", "session_start", "idfaCollected"}));
  engine->Quit();
  EXPECT_EQ(SavedLog(), Analytics::eventLog);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AnalyticsUploadTest, UploadMessagesFollowTheLogLevel) {
  const struct {
    LogLevel level;
    bool request, error;
  } rows[] = {{LogLevel::DEBUG, true, true}, {LogLevel::WARNING, false, true}, {LogLevel::ERROR, false, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.level));
    engine.reset();
    Analytics::ResetForTests();
    testsupport::TempDir rowDir;
    engine::EngineOptions options;
    options.dataDir = rowDir.path();
    options.logToFile = false;
    engine = std::make_unique<engine::Engine>(std::move(options));
    engine->settings().Set("analytics.host", "127.0.0.1:" + std::to_string(TestServer::UnusedPort()));
    Log::Capture log;
    Start(row.level);
    ASSERT_TRUE(UntilUploadStarts());
    ASSERT_TRUE(UntilUploadDone());
    EXPECT_EQ(log.Contains("APIRequest: [{"), row.request);
    EXPECT_EQ(log.Contains("API ERROR: "), row.error);
    engine.reset();
  }
}

TEST_F(AnalyticsUploadTest, RedirectsAreFailedAttemptsThatKeepTheBatchAndNeverReachPlainHttp) {
  TestServer plain;  // where a followed redirect would carry the batch, in clear text
  UseServer();
  StartSettled();
  const std::vector<std::string> batch = Analytics::eventLog;
  const std::string location = plain.Url("/eventv5");
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    server.Script("POST", "/eventv5", {{.status = status, .body = "moved", .headers = {{"Location", location}}}});
    Log::Capture log;
    ASSERT_TRUE(UntilUploadStarts());
    ASSERT_TRUE(UntilUploadDone());
    EXPECT_TRUE(log.Contains("API ERROR: HTTP " + std::to_string(status) + " redirect to " + location + " not followed"));
    EXPECT_EQ(Analytics::eventLog, batch);
  }
  EXPECT_TRUE(plain.Requests().empty());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& r : requests) EXPECT_EQ(r.method, "POST");
  ASSERT_TRUE(Drain(30.0));
  EXPECT_EQ(Delivered().size(), batch.size());
}

TEST_F(AnalyticsUploadTest, BoundedBatchesDrainABacklogPastAStrictCollectorsBodyLimit) {
  const struct {
    size_t maxBody;
    int records;
    bool oversized;  // one record larger than a record may be
  } rows[] = {{1 << 20, 5000, false}, {48 * 1024, 1200, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.maxBody);
    testsupport::TempDir rowDir;
    server.Reset();
    server.SetLimits({.maxBody = row.maxBody, .strictUtf8 = true});
    FreshStart(rowDir);
    engine->prefs().SetInt("INSTALL_LOGGED", 1);
    Log::Capture log;
    Start();
    const std::string pad(300, 'p');
    for (int i = 0; i < row.records; ++i) {
      if (i == row.records / 2) {
        // What a deep link with %FF gives: not UTF-8, yet the strict collector takes the batch.
        Analytics::LogEvent("DeepLinkReceived", Marrowby::Analytics::ParameterMap{{"theme", "\xFF"}});
        if (row.oversized) Analytics::LogEvent("huge", Marrowby::Analytics::ParameterMap{{"pad", std::string(70000, 'h')}});
      }
      Analytics::LogEvent("e", Marrowby::Analytics::ParameterMap{{"i", i}, {"pad", pad}});
    }
    std::vector<std::string> expected;
    for (const std::string& r : Analytics::eventLog)
      if (!r.starts_with("{\"type\":\"huge\"")) expected.push_back(Canonical(r));
    ASSERT_TRUE(Drain(600.0));

    std::vector<std::string> delivered = Delivered();
    const auto reports = std::count_if(delivered.begin(), delivered.end(), [](const std::string& r) {
      return r.find("\"type\":\"analytics_dropped\"") != std::string::npos && r.find("\"count\":1") != std::string::npos;
    });
    EXPECT_EQ(reports, row.oversized ? 1 : 0);
    delivered.erase(std::remove_if(delivered.begin(), delivered.end(),
                                   [](const std::string& r) {
                                     return r.find("\"idfaCollected\"") != std::string::npos ||
                                            r.find("\"analytics_dropped\"") != std::string::npos;
                                   }),
                    delivered.end());
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const std::string& r) { return r.find("\"idfaCollected\"") != std::string::npos; }),
                   expected.end());
    EXPECT_EQ(delivered, expected);  // every record once, oldest first
    for (const TestServer::Request& r : server.RequestsTo("/eventv5")) {
      EXPECT_NE(r.status, 400) << r.body.substr(0, 200);
      if (r.status == 200) {
        EXPECT_LE(nlohmann::json::parse(r.Form("datas").value_or("[]")).size(), Analytics::kMaxBatchRecords);
        EXPECT_LE(r.body.size(), Analytics::kMaxBatchBodyBytes + 16);
      }
    }
    // Refused when logged, so it never reaches the queue, and counted.
    EXPECT_EQ(log.Contains("\"huge\" record is "), row.oversized);
  }
}

TEST_F(AnalyticsUploadTest, QueueCapDropsTheOldestOrdinaryRecordsAndReportsTheCountOnceThereIsRoom) {
  const struct {
    size_t records, pad;
  } rows[] = {{Analytics::kMaxPendingRecords + 25, 10}, {2300, 10000}};  // by count, by bytes
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pad);
    testsupport::TempDir rowDir;
    server.Reset();
    server.SetDefault("POST", "/eventv5", {.status = 503});
    FreshStart(rowDir);
    StartSettled();  // install, session_start, idfaCollected
    const std::string pad(row.pad, 'p');
    for (size_t i = 0; i < row.records; ++i)
      Analytics::LogEvent("e", Marrowby::Analytics::ParameterMap{{"i", int64_t(i)}, {"pad", pad}});
    size_t bytes = 0;
    for (const std::string& r : Analytics::eventLog) bytes += r.size();
    EXPECT_LE(Analytics::eventLog.size(), Analytics::kMaxPendingRecords);
    EXPECT_LE(bytes, Analytics::kMaxPendingBytes);
    const uint64_t dropped = Analytics::droppedRecords;
    EXPECT_EQ(dropped, 3 + row.records - Analytics::eventLog.size());
    // The one-shot records stay; the oldest ordinary ones went first.
    ASSERT_GE(Analytics::eventLog.size(), 3u);
    EXPECT_EQ(Record(0)["type"], "install");
    EXPECT_EQ(Record(1)["type"], "idfaCollected");
    EXPECT_EQ(Record(2)["i"], dropped - 1);  // "session_start" and e0 … e(dropped-2) went
    Frames(5);
    EXPECT_EQ(Analytics::droppedRecords, dropped);  // still full: nothing reported yet

    server.SetDefault("POST", "/eventv5", {.status = 200});
    ASSERT_TRUE(UntilUploadDone());  // an attempt still answered 503
    ASSERT_TRUE(UntilUploadStarts());
    ASSERT_TRUE(UntilUploadDone());
    Frames(1);
    EXPECT_EQ(Analytics::droppedRecords, 0u);
    const nlohmann::json report = nlohmann::json::parse(Analytics::eventLog.back());
    EXPECT_EQ(report["type"], "analytics_dropped");
    EXPECT_EQ(report["count"], dropped);
  }
}

TEST_F(AnalyticsUploadTest, HostileAnswersLoseNoStoredRecordTheRulesKeepAndHoldUpNoFrame) {
  const struct {
    const char* what;
    std::function<void(TestServer&)> hostile;
    double seconds;         // of hostile answers before the endpoint mends (none: it never does)
    size_t maxRequests;     // sent meanwhile, at most: refusals never turn into a flood
    uint64_t setAside;      // records the rules set aside on purpose
  } rows[] = {
      {"endless body", [](TestServer& s) { s.SetDefault("POST", "/eventv5", {.endless = true}); }, 30.0, 12, 0},
      {"gzip bomb", [](TestServer& s) { s.SetDefault("POST", "/eventv5", {.gzipBombBytes = size_t(64) << 20}); }, 30.0, 12, 0},
      {"413 for every size", [](TestServer& s) { s.SetDefault("POST", "/eventv5", {.status = 413}); }, 30.0, 14, 0},
      {"400 for one record", [](TestServer& s) { s.SetLimits({.refuse = "poison"}); }, 0.0, 0, 1},
      {"429 with Retry-After",
       [](TestServer& s) {
         s.SetDefault("POST", "/eventv5", {.status = 429, .headers = {{"Retry-After", "20"}}});
       },
       30.0, 2, 0},
      {"a 20 KB body limit", [](TestServer& s) { s.SetLimits({.maxBody = 20 * 1024}); }, 0.0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    testsupport::TempDir rowDir;
    server.Reset();
    row.hostile(server);
    FreshStart(rowDir);
    engine->prefs().SetInt("INSTALL_LOGGED", 1);
    Log::Capture log;
    StartSettled();  // the start-up frame (the advertising identifier arrives) is not the endpoint's
    for (int i = 0; i < 121; ++i) {
      const std::string text = i == 60 ? "poison" : std::string(300, 'p');
      Analytics::LogEvent("e", Marrowby::Analytics::ParameterMap{{"i", i}, {"pad", text}});
    }
    std::set<std::string> stored;
    for (const std::string& r : Analytics::eventLog)
      if (r.find("poison") == std::string::npos || row.setAside == 0) stored.insert(Canonical(r));

    // Frames of game time go on whatever the endpoint does; each is timed, as the main thread's
    // own time (what the frame costs, whatever else the machine runs) and as wall time (which a
    // wait on the endpoint would show).
    double worstFrame = 0.0, worstWall = 0.0;
    std::vector<double> starts;
    auto run = [&](double seconds, const std::function<bool()>& done) {
      const double end = engine->time().timeAsDouble() + seconds;
      while (engine->time().timeAsDouble() < end && !done()) {
        const bool wasRunning = Analytics::isRequestRunning;
        const auto before = Clock::now();
        const double cpuBefore = ThreadCpuSeconds();
        engine->Frame(kFrame);
        worstFrame = std::max(worstFrame, ThreadCpuSeconds() - cpuBefore);
        worstWall = std::max(worstWall, std::chrono::duration<double>(Clock::now() - before).count());
        if (!wasRunning && Analytics::isRequestRunning) starts.push_back(engine->time().timeAsDouble());
        if (Analytics::isRequestRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    const auto pending = [] { return Analytics::eventLog.size() + Analytics::copyOfEvents.size(); };
    const size_t before = pending();
    if (row.seconds > 0.0) {
      run(row.seconds, [] { return false; });
      EXPECT_LE(server.RequestsTo("/eventv5").size(), row.maxRequests);
      EXPECT_GE(pending(), before);  // nothing left the queue
      EXPECT_EQ(Analytics::droppedRecords, 0u);
      if (std::string(row.what) == "429 with Retry-After") {
        ASSERT_GE(starts.size(), 2u);
        EXPECT_GE(starts[1] - starts[0], 20.0);
      }
      server.Reset();
    }
    run(600.0, [&] { return pending() == 0 && !Analytics::isRequestRunning && Analytics::droppedRecords == 0; });
    EXPECT_EQ(pending(), 0u);

    std::set<std::string> accepted;
    size_t refusedBySize = 0;
    for (const TestServer::Request& r : server.RequestsTo("/eventv5")) {
      EXPECT_EQ(r.Header("accept-encoding"), "");  // an answer nobody reads is not asked to be compressed
      refusedBySize += r.status == 413;
      if (r.status != 200) continue;
      for (const auto& record : nlohmann::json::parse(r.Form("datas").value_or("[]"))) accepted.insert(record.dump());
    }
    for (const std::string& r : stored) EXPECT_TRUE(accepted.count(r)) << r.substr(0, 160);
    EXPECT_EQ(Analytics::setAsideRecords, row.setAside);
    if (row.setAside) {
      const auto deadLetters = engine->files().Read(Analytics::DEAD_LETTER_FILE);
      ASSERT_TRUE(deadLetters);
      EXPECT_NE(deadLetters->find("poison"), std::string::npos);
      EXPECT_TRUE(std::any_of(accepted.begin(), accepted.end(), [](const std::string& r) {
        return r.find("\"analytics_dropped\"") != std::string::npos && r.find("\"count\":1") != std::string::npos;
      }));
    }
    // A smaller body limit costs a few refusals, not every other request.
    if (std::string(row.what) == "a 20 KB body limit") {
      EXPECT_LE(refusedBySize, 4u);
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Sanity bounds, not speed figures: a frame never does the endpoint's work nor waits for it.
    EXPECT_LT(worstFrame, 0.016);
    EXPECT_LT(worstWall, 0.25);
#endif
  }
}

// A child process runs the library on the fixture's data directory and is killed with SIGKILL at
// a chosen moment; the test then starts again on that directory like the next launch would.
class AnalyticsKilledTest : public AnalyticsUploadTest {
protected:
  // `body` runs in the child on its own engine and returns once the moment to be killed is reached.
  void RunAndKill(const std::function<void(engine::Engine&)>& body, bool waitForUpload, bool framesAfter = true) {
    engine.reset();  // no engine, and so no HTTP transfer, in the parent while it forks
    Analytics::ResetForTests();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      Analytics::ResetForTests();
      engine::EngineOptions options;
      options.dataDir = dir.path() / "data";
      options.logToFile = false;
      options.settings = childSettings;
      engine::Engine child(std::move(options));
      body(child);
      (void)!::write(ready[1], "r", 1);
      while (!framesAfter) ::pause();
      for (;;) {
        child.Frame(0.0);
        ::usleep(1000);
      }
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    const bool signalled = ::poll(&wait, 1, 30000) == 1;
    if (signalled && waitForUpload) {
      EXPECT_TRUE(server.WaitForRequests(1));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(ready[0]);
    ASSERT_TRUE(signalled) << "the child never reached the moment to be killed";
    ASSERT_TRUE(WIFSIGNALED(status));
    engine = MakeEngine();
  }

  engine::Settings childSettings;
};

TEST_F(AnalyticsKilledTest, UnsentRecordsSavedBeforeTheKillAreThereAtTheNextStart) {
  RunAndKill(
      [](engine::Engine& child) {
        Analytics::Builder.SetAbTests(GameTests()).Build();
        Analytics::LogEvent("kept");
        child.Pause(true);
        Analytics::LogEvent("unsaved");  // killed before its save is due
      },
      false, /*framesAfter=*/false);
  Start();
  EXPECT_EQ(Types(), (std::vector<std::string>{"install", "session_start", "kept", "session_start"}));
}

TEST_F(AnalyticsKilledTest, BatchInFlightWhenKilledIsSentAgainAfterTheRestart) {
  server.SetDefault("POST", "/eventv5", {.delaySeconds = 60.0});
  childSettings.Set("analytics.host", server.Host());
  childSettings.Set("analytics.caBundle", server.CaBundlePath().string());
  RunAndKill(
      [](engine::Engine& child) {
        Analytics::Builder.SetAbTests(GameTests()).Build();
        Analytics::LogEvent("before");
        while (!Analytics::isRequestRunning) child.Frame(kFrame);
      },
      true);
  Start();
  ASSERT_EQ(Types(), (std::vector<std::string>{"install", "session_start", "before", "idfaCollected", "session_start"}));
  // What the killed run had sent is exactly what is pending again: delivered at least once.
  const auto sent = SentBatches();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Batch({Analytics::eventLog.begin(), Analytics::eventLog.end() - 1}));
}

TEST_F(AnalyticsKilledTest, RecordsReachTheFileWithinTheSaveDelayWithoutAPauseOrQuit) {
  RunAndKill(
      [](engine::Engine& child) {
        Analytics::Builder.SetAbTests(GameTests()).Build();
        child.Frame(kFrame);  // the advertising identifier arrives: "idfaCollected"
        Analytics::LogEvent("kept");
        // Frames of real time past the save delay, then until the writer has written.
        for (int i = 0; i * kFrame <= Analytics::kSaveDelaySeconds + 2 * kFrame; ++i) child.Frame(kFrame);
        const auto stop = Clock::now() + std::chrono::seconds(5);
        std::string error;
        while (Clock::now() < stop) {
          auto bytes = child.files().Read(Analytics::EVENT_LOG_FILE);
          auto stored = bytes ? EventLogFile::Decode(*bytes, error) : std::nullopt;
          if (stored && stored->size() == 4) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      false, /*framesAfter=*/false);
  Start();
  EXPECT_EQ(Types(), (std::vector<std::string>{"install", "session_start", "idfaCollected", "kept", "session_start"}));
}

TEST_F(AnalyticsKilledTest, AFirstLaunchKilledEarlyStillDeliversItsInstallAtTheNextStart) {
  RunAndKill(
      [](engine::Engine& child) {
        Analytics::Builder.SetAbTests(GameTests()).Build();
        for (int i = 0; i < 20; ++i) child.Frame(kFrame);  // a third of a second: no periodic save yet
      },
      false, /*framesAfter=*/false);
  EXPECT_EQ(engine->prefs().GetInt("INSTALL_LOGGED", 0), 1);
  UseServer();
  StartSettled();
  ASSERT_TRUE(Drain(30.0));
  std::vector<std::string> types;
  for (const std::string& r : Delivered()) types.push_back(nlohmann::json::parse(r)["type"]);
  // "install" first and once. The killed run's "session_start" and "idfaCollected" were within
  // the loss window; when they were lost, this run reports the identifier itself.
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types[0], "install");
  EXPECT_EQ(std::count(types.begin(), types.end(), "install"), 1);
  EXPECT_GE(std::count(types.begin(), types.end(), "idfaCollected"), 1);
}

TEST_F(AnalyticsKilledTest, AKillAfterAConfirmedUploadSendsNothingConfirmedAgain) {
  childSettings.Set("analytics.host", server.Host());
  childSettings.Set("analytics.caBundle", server.CaBundlePath().string());
  RunAndKill(
      [](engine::Engine& child) {
        Analytics::Builder.SetAbTests(GameTests()).Build();
        Analytics::LogEvent("before");
        while (!Analytics::isRequestRunning) child.Frame(kFrame);
        while (Analytics::isRequestRunning) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          child.Frame(0.0);
        }
        // The confirmation's own save (no pause, no quit, no later upload) empties the file.
        const auto stop = Clock::now() + std::chrono::seconds(5);
        std::string error;
        while (Clock::now() < stop) {
          auto bytes = child.files().Read(Analytics::EVENT_LOG_FILE);
          auto stored = bytes ? EventLogFile::Decode(*bytes, error) : std::nullopt;
          if (stored && stored->empty()) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      true, /*framesAfter=*/false);
  ASSERT_EQ(server.RequestsTo("/eventv5").size(), 1u);
  UseServer();
  Start();
  EXPECT_EQ(Types(), std::vector<std::string>{"session_start"});
  ASSERT_TRUE(Drain(30.0));
  const std::vector<std::string> delivered = Delivered();
  std::set<std::string> unique(delivered.begin(), delivered.end());
  EXPECT_EQ(unique.size(), delivered.size());  // nothing delivered twice
}

}  // namespace

TEST_F(AnalyticsKilledTest, RecordsTheCapDroppedAreStillCountedAfterAKill) {
  RunAndKill(
      [](engine::Engine&) {
        Analytics::Builder.SetAbTests(GameTests()).Build();  // install, session_start
        for (size_t i = 0; i < Analytics::kMaxPendingRecords + 9; ++i)
          Analytics::LogEvent("e", Marrowby::Analytics::ParameterMap{{"i", int64_t(i)}});
        Analytics::SaveEventLog();  // the file without the dropped records
      },
      false, /*framesAfter=*/false);
  Start();
  // session_start and e0 … e9 went before the kill, e10 for this run's session_start.
  EXPECT_EQ(Analytics::droppedRecords, 12u);
}
