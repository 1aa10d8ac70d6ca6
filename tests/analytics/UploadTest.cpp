#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "analytics/EventLogFile.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "tests/analytics/AnalyticsFixture.h"
#include "tests/support/TestServer.h"

namespace {

using namespace analyticstest;
using engine::Log;
using Marrowby::Analytics::EventLogFile;
using testsupport::TestServer;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60.0;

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
  EXPECT_EQ(SavedLog(), batch);  // the upload's own save keeps the records it is sending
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

// A child process runs the library on the fixture's data directory and is killed with SIGKILL at
// a chosen moment; the test then starts again on that directory like the next launch would.
class AnalyticsKilledTest : public AnalyticsUploadTest {
protected:
  // `body` runs in the child on its own engine and returns once the moment to be killed is reached.
  void RunAndKill(const std::function<void(engine::Engine&)>& body, bool waitForUpload) {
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
        Analytics::LogEvent("unsaved");  // records reach the file only on the next save
      },
      false);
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

}  // namespace
