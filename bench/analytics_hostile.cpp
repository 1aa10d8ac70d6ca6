// Figures of the telemetry facing hostile input, each printed with its target:
//   - the worst frame (main-thread CPU) and the peak memory growth while the collector answers
//     every upload with an endless body, then with a gzip bomb (1 GB once inflated);
//   - the main-thread time to handle a deep link of 10,000 members, from its text to its record.
// Self-contained: the tests' local HTTPS server, its own clock.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analytics/Analytics.h"
#include "engine/scene/Engine.h"
#include "engine/net/Url.h"
#include "services/AnalyticsController.h"
#include "services/DeepLink.h"
#include "tests/support/TempDir.cpp"
#include "tests/support/TestServer.cpp"

namespace {

using Marrowby::Analytics::ABTest;
using Marrowby::Analytics::Analytics;
using Marrowby::Analytics::ParameterMap;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60.0;

// Counts the calling thread's CPU time alone, so sleeps and work done on other threads leave the
// difference of two readings untouched.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Linux reports ru_maxrss in kilobytes, hence the division. It is a high-water mark for the whole
// process and never falls, so a difference of two readings shows only growth beyond every earlier
// peak: 80 MB before and 92 MB after gives 12.
double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The caller decides the verdict, which is only printed; the exit code stays 0 on a miss.
void Figure(const char* name, double value, const char* unit, const char* target, bool ok) {
  std::printf("%s: %.2f %s (target %s) %s\n", name, value, unit, target, ok ? "ok" : "MISSED");
}

// The host and the CA bundle go into the settings before the engine is made and the library built,
// so uploads reach the local server.
std::unique_ptr<engine::Engine> StartWith(const testsupport::TempDir& dir, const testsupport::TestServer& server) {
  Analytics::ResetForTests();
  engine::EngineOptions options;
  options.dataDir = dir.path();
  options.logToFile = false;
  options.settings.Set("analytics.host", server.Host());
  options.settings.Set("analytics.caBundle", server.CaBundlePath().string());
  auto eng = std::make_unique<engine::Engine>(std::move(options));
  Analytics::Builder.SetAbTests({ABTest(1.0f, "defaultTheme", 4), ABTest(1.0f, "levelUpBallAmount", 2)}).Build();
  // The padding alone makes about 36 KB of records (121 x 300 bytes). HostileAnswer checks for the
  // same 121 at its end.
  for (int i = 0; i < 121; ++i) Analytics::LogEvent("e", ParameterMap{{"i", i}, {"pad", std::string(300, 'p')}});
  return eng;
}

// Frames against the answer until three attempts have failed (each keeping the batch).
void HostileAnswer(const char* name, const testsupport::TestServer::Response& answer) {
  testsupport::TempDir dir;
  testsupport::TestServer server({.tls = true});
  server.SetDefault("POST", "/eventv5", answer);
  auto eng = StartWith(dir, server);
  // Read after start-up, so the memory taken by the server, the engine and the first records is
  // not counted as growth.
  const double rssBefore = PeakRssMb();
  double worst = 0.0;
  const auto stop = Clock::now() + std::chrono::seconds(60);
  size_t attempts = 0;
  // Goes on past the third attempt while a request still runs. If three attempts never come, the
  // 60 seconds end the loop and both figures miss.
  while (Clock::now() < stop && (attempts < 3 || Analytics::isRequestRunning)) {
    const double before = ThreadCpuMs();
    eng->Frame(kFrame);
    worst = std::max(worst, ThreadCpuMs() - before);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!Analytics::isRequestRunning) attempts = server.RequestsTo("/eventv5").size();
  }
  // Records may sit in either container, so the sum is compared; a lost batch fails both figures,
  // however fast or small the run was.
  const bool kept = Analytics::eventLog.size() + Analytics::copyOfEvents.size() >= 121 && attempts >= 3;
  const double growth = PeakRssMb() - rssBefore;
  const std::string frameName = std::string("analytics_") + name + "_worst_frame_cpu";
  const std::string memoryName = std::string("analytics_") + name + "_peak_memory_growth";
  Figure(frameName.c_str(), worst, "ms", "<= 4 ms", worst <= 4.0 && kept);
  Figure(memoryName.c_str(), growth, "MB", "<= 16 MB", growth <= 16.0 && kept);
  // The engine goes first, while its server and directory, destroyed at the end of the scope,
  // still exist.
  eng.reset();
  Analytics::ResetForTests();
}

void HugeDeepLink() {
  testsupport::TempDir dir;
  testsupport::TestServer server({.tls = true});
  auto eng = StartWith(dir, server);
  std::string link = "orbvane://play?theme=1";
  for (int i = 0; i < 10000; ++i) link += "&m" + std::to_string(i) + "=v";
  std::vector<double> times;
  for (int run = 0; run < 20; ++run) {
    // The timed stretch runs from the raw text to the logged event; building the link stays
    // outside.
    const double before = ThreadCpuMs();
    const BoundedLink bounded = BoundDeepLink(link);
    const auto url = engine::ParseUrl(bounded.text);
    const auto query = engine::ParseQuery(url ? url->query : std::string());
    std::vector<std::string> renamed;
    Analytics::LogEvent("DeepLinkReceived", AnalyticsController::DeepLinkParameters(query, Analytics::userProperties, renamed));
    times.push_back(ThreadCpuMs() - before);
  }
  std::sort(times.begin(), times.end());
  // After the sort the last entry is the slowest of the 20 runs, so one slow run is enough to
  // miss.
  Figure("analytics_deep_link_10000_members", times.back(), "ms", "<= 1 ms", times.back() <= 1.0);
  eng.reset();
  Analytics::ResetForTests();
}

}  // namespace

int main() {
  HostileAnswer("endless_answer", {.endless = true});
  HostileAnswer("gzip_bomb_answer", {.gzipBombBytes = size_t(1) << 30});
  HugeDeepLink();
  return 0;
}
