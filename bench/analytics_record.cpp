// Two figures of the analytics library: building and writing one typical event record against the
// same object built and dumped with nlohmann::ordered_json; a save of the event log (a second of
// play's records appended to a log of 10,000, as many confirmed off its front) against writing
// the same bytes in one plain write; and the whole log written anew (as a compaction or the
// first start after an update does) against one plain write of it. Each pair run interleaved.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "analytics/Analytics.h"
#include "analytics/EventLogFile.h"
#include "analytics/EventLogWriter.h"
#include "bench/Pairs.h"
#include "engine/platform/Device.h"
#include "engine/scene/Engine.h"
#include "engine/storage/Files.h"

namespace {

using Marrowby::Analytics::ABTest;
using Marrowby::Analytics::Analytics;
using Marrowby::Analytics::AnalyticsValue;
using Marrowby::Analytics::ParameterMap;

std::filesystem::path gDir;
std::unique_ptr<engine::Engine> gEngine;
ParameterMap gParameters;
std::string gPlainBytes;

// The typical record: the defaults, two A/B groups, two user properties, three parameters.
void SetUpLibrary() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orbvane-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  gDir = pattern;
  engine::EngineOptions options;
  options.dataDir = gDir;
  options.logToFile = false;
  gEngine = std::make_unique<engine::Engine>(std::move(options));
  Analytics::Builder.SetAbTests({ABTest(1.0f, "defaultTheme", 4), ABTest(1.0f, "levelUpBallAmount", 2)}).Build();
  Analytics::SetUserProperty("idfa", "6f9619ff-8b86-4011-b42d-00c04fc964ff");
  Analytics::SetUserID("player-000042");
  gParameters = ParameterMap{{"Theme", 2}, {"AdType", "Rewarded"}, {"Score", 1800.5}};
}

nlohmann::ordered_json ToJson(const AnalyticsValue& v) {
  using Kind = AnalyticsValue::Kind;
  switch (v.kind()) {
    case Kind::Int32: return *v.Get<int32_t>();
    case Kind::Int64: return *v.Get<int64_t>();
    case Kind::Float: return *v.Get<float>();
    case Kind::Double: return *v.Get<double>();
    case Kind::String: return *v.AsString();
    default: return nullptr;
  }
}

void RecordOurs() { benchmark::DoNotOptimize(Analytics::BuildEventRecord("GameStarted", gParameters)); }

void RecordOrderedJson() {
  const Marrowby::Analytics::Settings& s = *Analytics::settings;
  nlohmann::ordered_json record;
  record["type"] = "GameStarted";
  record["time"] = int64_t(std::chrono::duration<double, std::milli>(engine::Device::UtcNow().time_since_epoch()).count());
  record["sid"] = Analytics::SESSION_ID();
  record["app_id"] = *s.BundleIdentifier;
  record["version"] = *s.BundleVersion;
  record["os"] = "android";
  record["os_version"] = Analytics::GetAndroidVersion();
  record["udid"] = *s.DeviceIdentifier;
  for (ABTest& test : Analytics::settings->ABTests) record["ab_" + test.Name] = test.GroupID();
  for (const auto& [key, value] : Analytics::userProperties) record[key] = ToJson(value);
  for (const auto& [key, value] : gParameters) record[key] = ToJson(value);
  benchmark::DoNotOptimize(record.dump());
}

void BM_RecordOurs(benchmark::State& state) {
  for (auto _ : state) RecordOurs();
}

void BM_RecordOrderedJson(benchmark::State& state) {
  for (auto _ : state) RecordOrderedJson();
}

std::vector<std::string> gRecords, gSecond;
std::string gSecondBytes;
std::unique_ptr<Marrowby::Analytics::EventLogWriter> gJournal;

void FillEventLog() {
  for (int i = 0; i < 10000; ++i) gRecords.push_back(Analytics::BuildEventRecord("GameStarted", gParameters));
  gPlainBytes = Marrowby::Analytics::EventLogFile::Encode(gRecords);
  // More than a second of play logs (the game logs a few records a minute).
  for (int i = 0; i < 20; ++i) gSecond.push_back(Analytics::BuildEventRecord("GameEnded", gParameters));
  for (const std::string& r : gSecond) Marrowby::Analytics::EventLogFile::AppendRecord(gSecondBytes, r);
  std::vector<uint32_t> frames;
  std::string error;
  const std::filesystem::path path = gDir / "journal";
  if (!Marrowby::Analytics::EventLogFile::WriteAll(path, gRecords, {}, &frames, error)) std::abort();
  gJournal = std::make_unique<Marrowby::Analytics::EventLogWriter>(path);
  gJournal->Adopt(std::move(frames), gPlainBytes.size());
}

// The records come in, as many are confirmed off the front, and the save makes them durable.
void EventLogSave() {
  for (const std::string& r : gSecond) gJournal->Append(r);
  gJournal->PopFront(gSecond.size());
  if (!gJournal->SaveAndWait()) std::abort();
}

void EventLogRewrite() {
  std::string error;
  if (!Marrowby::Analytics::EventLogFile::WriteAll(gDir / "whole", gRecords, {}, nullptr, error)) std::abort();
}

// The baseline: the finished bytes written to a file in one write, no encoding and no safety.
void PlainWrite(const char* name, const std::string& bytes) {
  const std::string path = (gDir / name).string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  ::fsync(fd);
  ::close(fd);
}
void EventLogPlainWrite() { PlainWrite("plain", gPlainBytes); }
void SavePlainWrite() { PlainWrite("plain-save", gSecondBytes); }

void BM_EventLogSave(benchmark::State& state) {
  for (auto _ : state) EventLogSave();
}

void BM_EventLogPlainWrite(benchmark::State& state) {
  for (auto _ : state) EventLogPlainWrite();
}

// Google Benchmark's table, for reading alongside the interleaved figures.
BENCHMARK(BM_RecordOurs);
BENCHMARK(BM_RecordOrderedJson);
BENCHMARK(BM_EventLogSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventLogPlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SetUpLibrary();
  FillEventLog();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // ordered_json's time over ours: how many times faster ours is.
  const bench::PairResult record = bench::Interleave(RecordOrderedJson, RecordOurs, 21, 0.02);
  bench::PrintFigure("analytics_record_vs_ordered_json", record.ratio, "x faster", "pairs", ">= 4x",
                     record.ratio.median >= 4.0, 1);
  // The disk is shared and the saves wait on it: wall time.
  const bench::PairResult save = bench::Interleave(EventLogSave, SavePlainWrite, 31, 0.05, bench::Clock::Wall);
  bench::PrintFigure("analytics_eventlog_save_vs_plain_write", save.ratio, "x", "pairs", "<= 1.5x",
                     save.ratio.median <= 1.5);
  const bench::PairResult rewrite =
      bench::Interleave(EventLogRewrite, EventLogPlainWrite, 31, 0.05, bench::Clock::Wall);
  // Reported: a whole rewrite comes once per about 20 MB of records; its extra over a plain
  // write is the temporary's rename and the directory's fsync that make it safe.
  bench::PrintFigure("analytics_eventlog_rewrite_vs_plain_write", rewrite.ratio, "x", "pairs", "none", true);
  gJournal.reset();
  gEngine.reset();
  std::error_code ec;
  std::filesystem::remove_all(gDir, ec);
  return 0;
}
