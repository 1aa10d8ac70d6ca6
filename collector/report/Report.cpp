/*
 * Turns the device summaries of a Dataset into the numbers of a Report. ComputeReport first walks
 * the devices for the time span and all scores, since the last day and the score bins must be
 * known before CompareTest can run for a test. Groups and campaigns are lists of pointers into
 * data.devices, so the Dataset must stay alive and unchanged during the computation; the Report
 * holds values and no such pointers. BuildReportPage joins reading, computing and rendering.
 */
#include "collector/report/Report.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace collector::report {

// The position matters as well as the name: GroupOf reads the theme fields for index 0 and the
// level fields for other indexes, so a new test needs its own branch there.
const std::vector<TestDefinition>& GameTests() {
  static const std::vector<TestDefinition> tests{{"defaultTheme", 4}, {"levelUpBallAmount", 2}};
  return tests;
}

namespace {

int64_t DayOf(int64_t ms) { return ms / kDayMs; }

// The binary search needs activeDays sorted ascending, in the same day numbers DayOf gives.
bool ActiveOn(const DeviceSummary& d, int64_t day) {
  return std::binary_search(d.activeDays.begin(), d.activeDays.end(), int32_t(day));
}

// The group a device is compared in: 0 when outside the test or seen in two groups.
enum class Membership { Outside, Mixed, In };
// The negative check comes first, as a negative minimum stands for no group seen. With two groups:
// min 1 and max 2 is Mixed, 0 and 0 is Outside, 3 and 3 is Outside, 2 and 2 is In. The output
// argument is written just for In.
Membership GroupOf(const DeviceSummary& d, size_t test, int groupCount, int& group) {
  const int64_t low = test == 0 ? d.themeMin : d.levelMin, high = test == 0 ? d.themeMax : d.levelMax;
  if (low < 0) return Membership::Outside;
  if (low != high) return Membership::Mixed;
  if (low < 1 || low > groupCount) return Membership::Outside;
  group = int(low);
  return Membership::In;
}

using Devices = std::vector<const DeviceSummary*>;

// Bins of a round width from 0 up to the 99th percentile, so one outlier does not squash the rest.
std::vector<double> ScoreEdges(std::vector<int64_t> all) {
  // Two edges make one bin; Binned takes edges.size() - 1 as the bin count and needs at least one.
  if (all.empty()) return {0, 1};
  std::sort(all.begin(), all.end());
  // With 200 scores the index is 199 * 0.99 = 197.01, so 197. The floor of 1 keeps the logarithm
  // below finite when scores are zero.
  const double top = double(std::max<int64_t>(1, all[size_t(double(all.size() - 1) * 0.99)]));
  // Aims at about twenty bins. A top of 1870 gives raw 93.5 and magnitude 10; the first multiple
  // not below raw is 10 * 10, so the step is 100.
  const double raw = top / 20, magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude;
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (raw <= m * magnitude) {
      step = m * magnitude;
      break;
    }
  // Scores are whole numbers, so a step is made whole and at least 1: 2.5 becomes 3, and 0.05
  // becomes 1.
  step = std::max(1.0, std::round(step));
  std::vector<double> edges;
  // Running to top + step puts the last edge above top: for 1870 and 100 the edges end at 1900.
  for (double e = 0; e <= top + step; e += step) edges.push_back(e);
  return edges;
}

std::vector<int64_t> Binned(const std::vector<double>& edges, const Devices& devices) {
  std::vector<int64_t> counts(edges.size() - 1, 0);
  for (const auto* d : devices)
    for (int64_t s : d->scores) {
      const auto it = std::upper_bound(edges.begin(), edges.end(), double(s));
      // upper_bound finds the first edge above the score, so the bin is one before it. With edges
      // 0, 100, 200, a score of 100 lands in bin 1; 250 would give 2 and is capped to 1, the open
      // last bin. A negative score goes to bin 0.
      const size_t bin = it == edges.begin() ? 0 : std::min<size_t>(size_t(it - edges.begin()) - 1, counts.size() - 1);
      ++counts[bin];
    }
  return counts;
}

Funnel FunnelOf(std::string label, const Devices& devices) {
  Funnel f{std::move(label)};
  for (const auto* d : devices) {
    ++f.installs;
    f.played += d->played;
    f.introPassed += d->introPassed;
  }
  return f;
}

// Keeps the order of the devices, so two calls on the same list give a numerator and a denominator
// that match by position, as the ratio metrics need.
template <class Value>
std::vector<double> PerDevice(const Devices& devices, Value value) {
  std::vector<double> out;
  out.reserve(devices.size());
  for (const auto* d : devices) out.push_back(double(value(*d)));
  return out;
}

// The estimate is a plain function pointer, so a lambda in the table must not capture anything,
// and it takes endDay even when it ignores it.
struct MetricDefinition {
  const char* name;
  Metric::Kind kind;
  Metric::Unit unit;
  Estimate (*estimate)(const Devices&, int64_t endDay);
};

// A device is retained if active on exactly that day, not on a later one. Installed on day 100
// with after = 7, it is looked up on day 107 and enters the denominator once endDay is 108 or
// more.
Estimate RetentionOn(const Devices& devices, int64_t endDay, int after) {
  int64_t eligible = 0, retained = 0;
  for (const auto* d : devices) {
    const int64_t day = DayOf(d->installTime) + after;
    if (day >= endDay) continue;
    ++eligible;
    retained += ActiveOn(*d, day);
  }
  return ProportionOf(retained, eligible);
}

// Makes the day part of the function's type, so that each retention row has its own function with
// the signature the table expects.
template <int Day>
Estimate Retention(const Devices& devices, int64_t endDay) {
  return RetentionOn(devices, endDay, Day);
}

// The order here is the order of the rows in the page's table.
const MetricDefinition kMetrics[] = {
    {"D1 retention", Metric::Kind::Proportion, Metric::Unit::Percent, Retention<1>},
    {"D7 retention", Metric::Kind::Proportion, Metric::Unit::Percent, Retention<7>},
    {"D30 retention", Metric::Kind::Proportion, Metric::Unit::Percent, Retention<30>},
    {"Games per device", Metric::Kind::Mean, Metric::Unit::Count,
     [](const Devices& d, int64_t) { return MeanOf(PerDevice(d, [](auto& s) { return s.games; })); }},
    {"Score per game", Metric::Kind::Ratio, Metric::Unit::Count,
     [](const Devices& d, int64_t) {
       return RatioOf(PerDevice(d, [](auto& s) { return s.scoreSum; }), PerDevice(d, [](auto& s) { return s.games; }));
     }},
    {"Session length", Metric::Kind::Ratio, Metric::Unit::Seconds,
     [](const Devices& d, int64_t) {
       // Milliseconds become seconds here because the unit tells the renderer to format seconds.
       return RatioOf(PerDevice(d, [](auto& s) { return double(s.sessionMs) / 1000.0; }),
                      PerDevice(d, [](auto& s) { return s.sessions; }));
     }},
    {"Games per session", Metric::Kind::Ratio, Metric::Unit::Count,
     [](const Devices& d, int64_t) {
       return RatioOf(PerDevice(d, [](auto& s) { return s.games; }), PerDevice(d, [](auto& s) { return s.sessions; }));
     }},
    {"Next-ball offers taken per offer shown", Metric::Kind::Ratio, Metric::Unit::Percent,
     [](const Devices& d, int64_t) {
       return RatioOf(PerDevice(d, [](auto& s) { return s.offersTaken; }),
                      PerDevice(d, [](auto& s) { return s.offersShown; }));
     }},
    {"Rewarded videos per device", Metric::Kind::Mean, Metric::Unit::Count,
     [](const Devices& d, int64_t) { return MeanOf(PerDevice(d, [](auto& s) { return s.rewarded; })); }},
    {"Interstitials per device", Metric::Kind::Mean, Metric::Unit::Count,
     [](const Devices& d, int64_t) { return MeanOf(PerDevice(d, [](auto& s) { return s.interstitials; })); }},
    {"Intro tutorial passed", Metric::Kind::Proportion, Metric::Unit::Percent,
     [](const Devices& d, int64_t) {
       int64_t passed = 0;
       for (const auto* s : d) passed += s->introPassed;
       return ProportionOf(passed, int64_t(d.size()));
     }},
};

TestReport CompareTest(const Dataset& data, size_t index, const TestDefinition& def, int64_t endDay,
                       const std::vector<double>& edges) {
  TestReport t;
  t.name = def.name;
  t.groupCount = def.groupCount;
  // Group numbers start at 1 and this vector at 0, so groups[0] is group 1, the control.
  std::vector<Devices> groups(size_t(def.groupCount));
  for (const auto& d : data.devices) {
    int group = 0;
    switch (GroupOf(d, index, def.groupCount, group)) {
      case Membership::Outside: ++t.outside; break;
      case Membership::Mixed: ++t.mixed; break;
      case Membership::In: groups[size_t(group - 1)].push_back(&d); break;
    }
  }
  for (const auto& g : groups) t.devices.push_back(int64_t(g.size()));

  t.srmChecked = std::all_of(t.devices.begin(), t.devices.end(), [](int64_t n) { return n >= kMinSrmDevices; });
  t.srmP = EqualWeightsPValue(t.devices, &t.srmStatistic);
  // The p-value is computed for small groups too, so the flag also asks for srmChecked; otherwise
  // a handful of devices could raise the alarm.
  t.srmRed = t.srmChecked && t.srmP < kSrmRedBelow;

  for (const auto& definition : kMetrics) {
    Metric m{definition.name, definition.kind, definition.unit, {}, {}};
    for (const auto& g : groups) m.groups.push_back(definition.estimate(g, endDay));
    // Sized before the loop because family keeps pointers to the elements, which a growing vector
    // would move. Element 0 stays default, so lifts and groups share their indexes.
    m.lifts.resize(groups.size());
    std::vector<Lift*> family;
    for (size_t g = 1; g < groups.size(); ++g) {
      m.lifts[g] = LiftOf(m.groups[g], m.groups[0]);
      family.push_back(&m.lifts[g]);
    }
    // The correction covers one metric at a time: four groups give a family of three comparisons
    // with the control, two groups a family of one.
    HolmAdjust(family);
    t.metrics.push_back(std::move(m));
  }

  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<double> curve;
    // Day 0 is kept so that the index in the curve equals the day number, 31 values in all.
    for (int day = 0; day <= kRetentionDays; ++day) curve.push_back(RetentionOn(groups[g], endDay, day).value);
    t.retention.push_back(std::move(curve));
    t.funnels.push_back(FunnelOf("Group " + std::to_string(g + 1), groups[g]));
  }
  // The edges come from the scores of all devices, so the bins of different groups and tests line
  // up.
  t.scores.edges = edges;
  for (const auto& g : groups) t.scores.counts.push_back(Binned(edges, g));
  return t;
}

// The campaigns by size; past the sixth they share one series so the plot stays readable.
constexpr size_t kCampaignSeries = 6;
const std::string kOther = "(other campaigns)";

}  // namespace

Report ComputeReport(const Dataset& data) {
  Report r;
  r.records = data.records;
  r.flagged = data.flagged;
  r.unreadable = data.unreadable;
  r.devices = int64_t(data.devices.size());
  std::vector<int64_t> allScores;
  Devices all;
  for (const auto& d : data.devices) {
    // An empty list marks the first device, whose times are taken as they are; otherwise the
    // initial 0 would win the minimum. The push_back must therefore come after these two lines.
    r.firstTime = all.empty() ? d.firstTime : std::min(r.firstTime, d.firstTime);
    r.lastTime = all.empty() ? d.lastTime : std::max(r.lastTime, d.lastTime);
    all.push_back(&d);
    allScores.insert(allScores.end(), d.scores.begin(), d.scores.end());
  }
  // Only whole days count for retention: the day the data ends on is still running.
  const int64_t endDay = DayOf(r.lastTime);
  const std::vector<double> edges = ScoreEdges(std::move(allScores));
  r.scores.edges = edges;
  r.scores.counts.push_back(Binned(edges, all));

  const auto& tests = GameTests();
  for (size_t i = 0; i < tests.size(); ++i) r.tests.push_back(CompareTest(data, i, tests[i], endDay, edges));

  std::map<std::string, Devices> byCampaign;
  for (const auto* d : all) byCampaign[d->campaign].push_back(d);
  std::vector<std::pair<std::string, const Devices*>> ranked;
  // These pointers lead into the map's values, so byCampaign must stay as it is from here on.
  for (const auto& [name, devices] : byCampaign) ranked.emplace_back(name, &devices);
  // Stable, so campaigns of equal size keep the map's name order and the same data gives the same
  // page.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second->size() > b.second->size(); });
  for (const auto& [name, devices] : ranked) r.campaignFunnels.push_back(FunnelOf(name, *devices));

  if (!all.empty()) {
    int64_t first = DayOf(all.front()->installTime), last = first;
    for (const auto* d : all) {
      first = std::min(first, DayOf(d->installTime));
      last = std::max(last, DayOf(d->installTime));
    }
    // Days without installs are listed too, which lets a day minus first serve as the index into a
    // series.
    for (int64_t day = first; day <= last; ++day) r.daily.days.push_back(int32_t(day));
    std::map<std::string, size_t> series;
    for (size_t i = 0; i < ranked.size(); ++i) {
      // With exactly seven campaigns the seventh keeps its own name, as a shared series would hold
      // just that one. With eight, the last two are shared.
      const bool own = i < kCampaignSeries || ranked.size() == kCampaignSeries + 1;
      const std::string& name = own ? ranked[i].first : kOther;
      // The index is the size before the push, so the name points at the row added below. The
      // second campaign of the shared series finds the name present and adds no row.
      if (series.emplace(name, r.daily.campaigns.size()).second) {
        r.daily.campaigns.push_back(name);
        r.daily.installs.emplace_back(r.daily.days.size(), 0);
      }
      for (const auto* d : *ranked[i].second) ++r.daily.installs[series[name]][size_t(DayOf(d->installTime) - first)];
    }
  }
  return r;
}

// On a failed read html keeps its old content and the reason is the one the source put in error.
bool BuildReportPage(EventSource& source, std::string& html, std::string& error) {
  Dataset data;
  if (!source.Read(data, error)) return false;
  html = RenderHtml(ComputeReport(data));
  return true;
}

}  // namespace collector::report
