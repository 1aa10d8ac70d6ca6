#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collector/report/DeviceSummary.h"
#include "collector/report/Stats.h"

namespace collector::report {

// Where the report reads the collector's `events` table.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Distinct records only (the stores may hold a re-sent copy until they merge it away).
  virtual bool Read(Dataset& out, std::string& error) = 0;
};

// The SQLite store's file, opened read-only.
std::unique_ptr<EventSource> OpenSqliteSource(std::string path);
// ClickHouse over HTTP ("http://host:8123"), one address per shard: each shard folds its own
// devices (the table is sharded by device), in parallel, and sends one row per device.
std::unique_ptr<EventSource> OpenClickHouseSource(std::vector<std::string> shardUrls, std::string database = "orbvane");

struct Metric {
  enum class Kind { Proportion, Mean, Ratio };
  enum class Unit { Percent, Count, Seconds };
  std::string name;
  Kind kind = Kind::Mean;
  Unit unit = Unit::Count;
  std::vector<Estimate> groups;  // one per group, the first is the control
  std::vector<Lift> lifts;       // one per group; the first stays empty
};

struct Funnel {
  std::string label;
  int64_t installs = 0, played = 0, introPassed = 0;
};

struct Histogram {
  std::vector<double> edges;                 // bin i is [edges[i], edges[i+1]); the last is open
  std::vector<std::vector<int64_t>> counts;  // per series, one per bin
};

struct TestReport {
  std::string name;
  int groupCount = 0;
  std::vector<int64_t> devices;  // per group 1..groupCount (devices seen in one group only)
  int64_t outside = 0;           // in group 0 or without the test's member
  int64_t mixed = 0;             // seen in two groups: left out of the comparisons
  // The sample-ratio check: against equal shares, made once every group has kMinSrmDevices.
  bool srmChecked = false, srmRed = false;
  double srmStatistic = kNaN, srmP = kNaN;
  std::vector<Metric> metrics;
  std::vector<std::vector<double>> retention;  // per group: share active on day 0..30 (NaN: too young)
  std::vector<Funnel> funnels;                 // per group
  Histogram scores;                            // per group
};

struct DailyInstalls {
  std::vector<int32_t> days;                   // UTC day numbers, consecutive
  std::vector<std::string> campaigns;          // the series, largest first; "" is organic
  std::vector<std::vector<int64_t>> installs;  // per campaign, per day
};

struct Report {
  int64_t records = 0, flagged = 0, unreadable = 0, devices = 0;
  int64_t firstTime = 0, lastTime = 0;
  std::vector<TestReport> tests;
  std::vector<Funnel> campaignFunnels;  // largest first
  DailyInstalls daily;
  Histogram scores;  // one series: every finished game
};

inline constexpr int kMinSrmDevices = 8;
inline constexpr double kSrmRedBelow = 0.001;
inline constexpr int kRetentionDays = 30;

// The game's two tests and their group counts.
struct TestDefinition {
  std::string name;
  int groupCount;
};
const std::vector<TestDefinition>& GameTests();

Report ComputeReport(const Dataset& data);
// One self-contained page: inline CSS and SVG, no script, nothing fetched.
std::string RenderHtml(const Report& report);
// Read, compute, render: what `report --out` and GET /report serve. False with the reason.
bool BuildReportPage(EventSource& source, std::string& html, std::string& error);

}  // namespace collector::report
