/*
 * Feeds generated or hand-written records through a MemorySource, Read and ComputeReport, then
 * compares figures or the rendered page with what went in. The tests cover re-sent uploads, the
 * width and bias of lift intervals, false alarms when there is no effect, the sample ratio check,
 * records and devices left out, and the same rows read back from SQLite. Two statistical tests run
 * one seeded report per seed through PerSeeds and judge their rates only when kJudgeRates holds.
 * The populations come from fixed seeds, so a failing figure can be reproduced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <random>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include "EventsTable.h"
#include "ReportTestUtil.h"

namespace collector::report {
namespace {

using collector::testing::GeneratePlayers;
using collector::testing::SyntheticOptions;
using collector::testing::Upload;

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
// AddRecord must accept a re-sent record too, since uploads may hold the same bytes twice.
Report ReportOf(const std::vector<Upload>& uploads) {
  MemorySource source;
  for (const auto& u : uploads) EXPECT_TRUE(source.AddRecord(u.record, u.receivedAt)) << u.record;
  return ComputeReport(Read(source));
}

Report ReportOf(const SyntheticOptions& o) { return ReportOf(GeneratePlayers(o).uploads); }

// The result points into t, so t must outlive it. A missing name fails the test and falls back to
// the first metric, which needs t to have at least one.
const Metric& MetricNamed(const TestReport& t, std::string_view name) {
  for (const auto& m : t.metrics)
    if (m.name == name) return m;
  ADD_FAILURE() << "no metric " << name;
  return t.metrics.front();
}

// The sanitizer build, ten times slower, is there for memory faults: it runs a quarter of the
// statistical checks' seeds, too few to judge rates by, and leaves the rates to the normal build.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSeedStride = 4;
#else
// With a stride of 4, 24 seeds become 6: 1000, 1004 and so on up to 1020, all of which the normal
// build runs as well.
constexpr int kSeedStride = 1;
#endif
constexpr bool kJudgeRates = kSeedStride == 1;

// Runs one report per seed on a few threads: the statistical checks need many runs.
template <class PerSeed>
auto PerSeeds(int seeds, PerSeed perSeed) {
  using Result = decltype(perSeed(uint64_t{}));
  std::vector<Result> results;
  // Sized before the threads start, so each run writes its own element without a lock. Result must
  // be default-constructible, and bool would not do, because vector<bool> packs neighbouring
  // results into shared bytes.
  results.resize(size_t(seeds));
  // hardware_concurrency may return 0 when it cannot tell; the clamp turns that into one thread.
  const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  std::vector<std::future<void>> running;
  for (int t = 0; t < threads; ++t)
    running.push_back(std::async(std::launch::async, [&, t] {
      // Seeds are dealt out in turn: with 4 threads and 24 seeds, thread 1 runs s = 1, 5, 9, 13,
      // 17 and 21. The threads share one perSeed, so it must not write to anything it captures by
      // reference.
      for (int s = t; s < seeds; s += threads) results[size_t(s)] = perSeed(uint64_t(1000 + s * kSeedStride));
    }));
  // get() waits for the thread and rethrows what it threw. The futures are destroyed before
  // results, and their destructors wait, so no thread outlives the vector it writes to.
  for (auto& r : running) r.get();
  return results;
}

TEST(Report, ResendsAndArrivalOrderChangeNoFigure) {
  SyntheticOptions o = SmallPopulation(7, 300);
  o.resendShare = 0;
  const auto once = GeneratePlayers(o);
  // Same seed, same players: the generator draws its re-send number whatever the share is, so
  // changing the share adds copies and alters no record.
  o.resendShare = 0.35;
  auto twice = GeneratePlayers(o);
  ASSERT_GT(twice.resent, 100);
  EXPECT_EQ(once.distinct, twice.distinct);
  // A copy may now come in before the first upload, which was received 30 seconds earlier, so no
  // figure may depend on which of the two is kept.
  std::shuffle(twice.uploads.begin(), twice.uploads.end(), std::mt19937(3));

  MemorySource source;
  for (const auto& u : twice.uploads) ASSERT_TRUE(source.AddRecord(u.record, u.receivedAt));
  EXPECT_EQ(source.Duplicates(), twice.resent);
  const Report report = ComputeReport(Read(source));
  EXPECT_EQ(report.records, once.distinct);
  EXPECT_EQ(report.devices, once.devices);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both pages in full.
  EXPECT_TRUE(RenderHtml(report) == RenderHtml(ReportOf(once.uploads)));
}

TEST(Report, IntervalsCoverTheInjectedEffects) {
  SyntheticOptions effects = SmallPopulation(0, 1200);
  effects.themeRetention = {1.0, 1.25, 0.8, 1.0};
  effects.themeScore = {1.0, 1.15, 1.0, 0.85};
  effects.levelRetention = {1.0, 1.2};
  effects.levelScore = {1.0, 0.9};
  // What was put into the generator: the index of the test in the report (0 theme, 1 level), the
  // metric it moves, and one multiplier per group with the baseline first.
  struct Truth {
    size_t test;
    const char* metric;
    std::vector<double> multipliers;
  };
  const std::vector<Truth> truths{
      {0, "D1 retention", effects.themeRetention}, {0, "D7 retention", effects.themeRetention},
      {0, "Score per game", effects.themeScore},   {1, "D1 retention", effects.levelRetention},
      {1, "D7 retention", effects.levelRetention}, {1, "Score per game", effects.levelScore}};
  struct Seen {
    int intervals = 0, covered = 0, significant = 0;
    double errorSum = 0;
  };
  // With one lift per group, a seed gives 3 theme metrics times 3 groups plus 3 level metrics
  // times 1, so 12 intervals, and 24 seeds give 288.
  const auto runs = PerSeeds(24 / kSeedStride, [&](uint64_t seed) {
    SyntheticOptions o = effects;
    o.seed = seed;
    const Report r = ReportOf(o);
    Seen seen;
    for (const auto& truth : truths) {
      const Metric& m = MetricNamed(r.tests[truth.test], truth.metric);
      for (size_t g = 1; g < m.lifts.size(); ++g) {
        // The true lift against group 0: a multiplier of 1.25 over 1.0 is +0.25, and 0.8 is -0.2.
        const double expected = truth.multipliers[g] / truth.multipliers[0] - 1;
        const Lift& l = m.lifts[g];
        ++seen.intervals;
        seen.covered += l.low <= expected && expected <= l.high;
        seen.errorSum += l.value - expected;
        // Groups whose multiplier equals the baseline's have a true lift of exactly 0 and do not
        // count as effects found. They are 3 of a seed's 12 intervals.
        seen.significant += expected != 0 && l.significant;
      }
    }
    return seen;
  });
  Seen all;
  for (const auto& s : runs) {
    all.intervals += s.intervals;
    all.covered += s.covered;
    all.significant += s.significant;
    all.errorSum += s.errorSum;
  }
  const double coverage = double(all.covered) / all.intervals;
  if (!kJudgeRates) return;
  // 95 % intervals: too narrow (a variance left out) or far too wide both show here.
  EXPECT_GT(coverage, 0.89) << all.covered << " of " << all.intervals;
  // Of 288 intervals, 257 to 286 must cover the truth; 287 would already be 0.9965.
  EXPECT_LT(coverage, 0.995) << all.covered << " of " << all.intervals;
  EXPECT_NEAR(all.errorSum / all.intervals, 0.0, 0.01);  // the lifts are unbiased
  // A third of 288 is 96, out of the 216 intervals that do have an effect.
  EXPECT_GT(all.significant, all.intervals / 3);         // and the real effects are found
}

TEST(Report, AnAASplitIsSignificantInAboutOneRunInTwenty) {
  // No effect anywhere: a metric flagged in a test is a false alarm. Holm keeps the 4-group
  // test's rate per metric at 5 % or a little under, like the 2-group test's single comparison;
  // never flagging (intervals too wide) fails as well as flagging too often.
  const char* metrics[] = {"D1 retention",   "Games per device",  "Score per game",
                           "Session length", "Games per session", "Intro tutorial passed"};
  const int seeds = 160 / kSeedStride;
  const auto runs = PerSeeds(seeds, [&](uint64_t seed) {
    const Report r = ReportOf(SmallPopulation(seed, 400));
    // One count per test, theme first: how many of the named metrics raised an alarm in this run.
    std::array<int, 2> flagged{};
    for (size_t t = 0; t < 2; ++t)
      for (const char* name : metrics) {
        const Metric& m = MetricNamed(r.tests[t], name);
        // A metric counts once however many of its groups are significant, so the 4-group test is
        // measured per metric and not per comparison.
        flagged[t] += std::any_of(m.lifts.begin(), m.lifts.end(), [](const Lift& l) { return l.significant; });
      }
    return flagged;
  });
  if (!kJudgeRates) return;
  for (size_t t = 0; t < 2; ++t) {
    int flagged = 0;
    for (const auto& run : runs) flagged += run[t];
    // 160 seeds times 6 metrics make 960 chances per test, so 25 to 86 alarms pass.
    const double rate = double(flagged) / (seeds * double(std::size(metrics)));
    EXPECT_GT(rate, 0.025) << "test " << t;
    EXPECT_LT(rate, 0.09) << "test " << t;
  }
}

TEST(Report, SampleRatioCheck) {
  struct Case {
    const char* what;
    int devices;
    double dropShare;
    bool checked, red;
  };
  for (const Case& c :
       {Case{"equal shares", 2000, 0.0, true, false}, Case{"30 % of group 3 lost", 2000, 0.3, true, true},
        Case{"too few devices to tell", 24, 0.9, false, false}}) {
    SCOPED_TRACE(c.what);
    // Devices are what counts here: one day of them.
    SyntheticOptions o = SmallPopulation(11, c.devices);
    // Overrides the 5 install days and 14 observed days that SmallPopulation sets.
    o.installDays = o.observedDays = 1;
    o.dropThemeGroup = 3;
    // A share of 0 drops nobody. With 2000 devices a theme group has about 500, and a share of 0.3
    // leaves group 3 with about 350.
    o.dropShare = c.dropShare;
    // Copied by value, because the Report it comes from is a temporary that ends with this
    // statement.
    const TestReport theme = ReportOf(o).tests[0];
    EXPECT_EQ(theme.srmChecked, c.checked);
    EXPECT_EQ(theme.srmRed, c.red) << theme.srmP;
    const std::string html = RenderHtml(ReportOf(o));
    EXPECT_EQ(html.find("Sample ratio mismatch") != std::string::npos, c.red);
  }
}

TEST(Report, DevicesInTwoGroupsAndWrongClocksAreLeftOutAndCounted) {
  const int64_t now = 1'790'000'000'000;
  MemorySource source;
  const std::vector<std::pair<std::string, int64_t>> records{
      {TestRecord("install", now, "a", 1, 1), now},
      {TestRecord("session_start", now + 5, "a", 2, 1), now},  // the same device, another theme group
      {TestRecord("install", now, "b", 3, 2), now},
      {TestRecord("session_start", now + 3 * kDayMs, "b", 3, 2), now},  // clock three days ahead
      {TestRecord("install", now, "c", 0, 2), now},                     // at the group rule's edge
  };
  for (const auto& [text, received] : records) ASSERT_TRUE(source.AddRecord(text, received));
  EXPECT_FALSE(source.AddRecord("{\"type\":\"install\"}", now));  // no default fields: not a record
  const Report r = ComputeReport(Read(source));
  // Five records were accepted; the one with the wrong clock is counted as flagged instead.
  EXPECT_EQ(r.records, 4);
  EXPECT_EQ(r.flagged, 1);
  // Device a is mixed in the theme test, having been in groups 1 and 2, yet still counts in the
  // level test, where it stayed in group 1.
  EXPECT_EQ(r.tests[0].mixed, 1);
  EXPECT_EQ(r.tests[0].outside, 1);
  // With a mixed and c outside, b alone is left, in group 3 and so at index 2.
  EXPECT_EQ(r.tests[0].devices, (std::vector<int64_t>{0, 0, 1, 0}));
  // a is in level group 1; b and c are in level group 2.
  EXPECT_EQ(r.tests[1].devices, (std::vector<int64_t>{1, 2}));
  EXPECT_FALSE(r.tests[0].srmChecked);
}

TEST(Report, SqliteFileGivesTheSameReport) {
  SyntheticOptions o = SmallPopulation(5, 150);
  MemorySource memory;
  for (const auto& u : GeneratePlayers(o).uploads) ASSERT_TRUE(memory.AddRecord(u.record, u.receivedAt));
  // A record with a device clock a year behind, and a stored record whose text is damaged.
  const int64_t now = 1'790'000'000'000;
  // The clock is 365 days behind the time of receipt, so this is the one flagged record expected
  // below.
  ASSERT_TRUE(memory.AddRecord(TestRecord("install", now - 365 * kDayMs, "late", 1, 1), now));
  std::vector<EventRow> rows = memory.Rows();
  EventRow damaged = rows.back();
  // Unflagged, so that the row is counted as unreadable rather than as having a wrong clock. Its
  // new raw text also gives it a key of its own in the table.
  damaged.flagged = false;
  damaged.type = "GameEnded";
  damaged.raw = "{\"type\":\"GameEnded\",\"Score\":";
  rows.push_back(damaged);

  char pattern[] = "/tmp/orbvane-report-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // Removes the folder on an early ASSERT return as well. Declared before the source on the file,
  // it is destroyed after it.
  const std::unique_ptr<const char, void (*)(const char*)> removeDir(
      pattern, [](const char* d) { std::filesystem::remove_all(d); });
  const std::string path = dir + "/collector.db";
  std::string error;
  ASSERT_TRUE(collector::testing::WriteEventsTable(path, rows, error)) << error;
  auto sqlite = OpenSqliteSource(path);
  const Dataset fromFile = Read(*sqlite);
  const Dataset fromMemory = Read(memory);
  EXPECT_EQ(fromFile.flagged, 1);
  EXPECT_EQ(fromFile.unreadable, 1);
  // The damaged row still counts as a record, though no device takes anything from it.
  EXPECT_EQ(fromFile.records, fromMemory.records + 1);
  ExpectSameDevices(fromFile, fromMemory);
  EXPECT_NE(RenderHtml(ComputeReport(fromFile)).find("records left out (unreadable)"), std::string::npos);

  // Opening a path that does not exist still yields a source; the failure shows in Read, and its
  // message names the file.
  auto missing = OpenSqliteSource(dir + "/none.db");
  Dataset none;
  EXPECT_FALSE(missing->Read(none, error));
  EXPECT_NE(error.find("none.db"), std::string::npos);
}

}  // namespace
}  // namespace collector::report
