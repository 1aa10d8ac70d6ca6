// The A/B test report on 1,000,000 distinct records of synthetic players: from an SQLite
// store file, and from two local ClickHouse shards when clickhouse-server is installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "EventsTable.h"
#include "LocalClickHouse.h"
#include "Pairs.h"
#include "SyntheticPlayers.h"
#include "collector/report/MemorySource.h"
#include "collector/report/Report.h"

namespace {

using namespace collector;
// Generates synthetic records once, writes the same rows to an SQLite file and to a two-shard
// local ClickHouse, and times building the whole report page from each through TimeReport. A
// failed write or load makes the exit status 1, while a missed target or a ClickHouse that does
// not start leaves it 0.
constexpr size_t kRecords = 1'000'000;
constexpr int kRuns = 5;

// Wall time of reading, computing and rendering the whole page, kRuns times.
bench::Spread TimeReport(report::EventSource& source, size_t& pageBytes) {
  std::vector<double> seconds;
  for (int i = 0; i < kRuns; ++i) {
    const double start = bench::Now(bench::Clock::Wall);
    std::string html, error;
    if (!report::BuildReportPage(source, html, error)) {
      std::fprintf(stderr, "report failed: %s\n", error.c_str());
      // One failed run discards the earlier timings too.
      return {};
    }
    seconds.push_back(bench::Now(bench::Clock::Wall) - start);
    pageBytes = html.size();
  }
  return bench::SpreadOf(seconds);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  testing::SyntheticOptions options;
  // 19,000 devices at about 55 records give roughly 1,045,000, a small margin over the million
  // needed.
  options.devices = 19'000;  // about 55 records each
  report::MemorySource memory;
  for (const auto& u : testing::GeneratePlayers(options).uploads) memory.AddRecord(u.record, u.receivedAt);
  // Keeps the first million rows; the minimum stops the range from running past the end when fewer
  // were generated.
  std::vector<report::EventRow> rows(memory.Rows().begin(),
                                     memory.Rows().begin() + long(std::min(kRecords, memory.Rows().size())));
  if (rows.size() < kRecords) std::fprintf(stderr, "only %zu records generated\n", rows.size());

  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/orbvane-report-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern, path = dir + "/collector.db";
  std::string error;
  int status = 0;
  if (!testing::WriteEventsTable(path, rows, error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
    status = 1;
  } else {
    size_t bytes = 0;
    auto sqlite = report::OpenSqliteSource(path);
    const bench::Spread s = TimeReport(*sqlite, bytes);
    // The count is tested first so that the empty result of a failed report does not pass as a
    // fast one.
    bench::PrintFigure("collector_report_sqlite_1m_records", s, " s", "runs", "<= 5 s", s.count && s.median <= 5.0);
  }
  // Runs after the block above has closed the source, and also when writing the table failed.
  std::filesystem::remove_all(dir);

  testing::LocalClickHouse clickhouse;
  // ClickHouse is optional here, so failing to start is reported as not measured and is no error.
  if (!clickhouse.Start(2, error)) {
    std::printf("collector_report_clickhouse_1m_records: not measured: %s\n", error.c_str());
  } else if (!clickhouse.Load(rows, error)) {
    std::fprintf(stderr, "cannot load ClickHouse: %s\n", error.c_str());
    status = 1;
  } else {
    size_t bytes = 0;
    auto source = report::OpenClickHouseSource(clickhouse.Urls());
    const bench::Spread s = TimeReport(*source, bytes);
    bench::PrintFigure("collector_report_clickhouse_2_shards_1m_records", s, " s", "runs", "<= 1 s",
                       s.count && s.median <= 1.0);
  }
  return status;
}
