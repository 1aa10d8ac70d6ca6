/*
 * Turns event rows, in whatever order they come, into one summary per device. DeviceFolder::Add
 * first parses the raw text of the few types that carry parameters, then updates the device's
 * running minima, sums and session spans in Impl. Figures that depend on all rows, such as the
 * install fallback, unique days and session lengths, are settled in Finish, which hands over the
 * summaries and empties the folder.
 */
#include <simdjson.h>
#include <algorithm>
#include <unordered_map>

#include "collector/report/DeviceSummary.h"

namespace collector::report {

// ClickHouse's ParameterQuery filters on the same four types, and ParseParameters has a flag for
// each; the three lists have to change together.
bool CarriesParameters(std::string_view type) {
  return type == "GameEnded" || type == "AdStarted" || type == "TutorialCompleted" || type == "AttributionChanged";
}

namespace {

// Numbers are integers in practice, but the record writer's general form allows "1E+15".
int64_t IntegerOf(simdjson::ondemand::value value) {
  int64_t i = 0;
  if (value.get_int64().get(i) == simdjson::SUCCESS) return i;
  double d = 0;
  // Beyond the range of int64_t the cast would be undefined, so such values give 0. 1E+15 passes
  // and becomes 1000000000000000.
  if (value.get_double().get(d) == simdjson::SUCCESS && d > -9.2e18 && d < 9.2e18) return int64_t(d);
  return 0;
}

std::string StringOf(simdjson::ondemand::value value) {
  std::string_view s;
  if (value.get_string().get(s) != simdjson::SUCCESS) return {};
  return std::string(s);
}

}  // namespace

// Parser and buffer are kept per thread, so their memory is reused from row to row. out is not
// reset and may be half filled on false, so pass a fresh one and drop it on failure.
bool ParseParameters(std::string_view type, std::string_view raw, RecordParameters& out) {
  thread_local simdjson::ondemand::parser parser;
  thread_local std::string buffer;
  // The store's text is not padded as simdjson reads ahead: copy it into a buffer that is.
  buffer.assign(raw);
  buffer.reserve(raw.size() + simdjson::SIMDJSON_PADDING);
  simdjson::ondemand::document doc;
  if (parser.iterate(simdjson::padded_string_view(buffer.data(), buffer.size(), buffer.capacity())).get(doc))
    return false;
  simdjson::ondemand::object object;
  if (doc.get_object().get(object)) return false;
  const bool game = type == "GameEnded", ad = type == "AdStarted", tutorial = type == "TutorialCompleted",
             attribution = type == "AttributionChanged";
  for (auto field : object) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    simdjson::ondemand::value value;
    if (field.value().get(value)) return false;
    if (game && key == "Score")
      out.score = IntegerOf(value);
    else if (game && key == "BallLevelUpPromptCount")
      out.offersShown = IntegerOf(value);
    else if (game && key == "BallLevelUpClickCount")
      out.offersTaken = IntegerOf(value);
    else if (ad && key == "AdType")
      out.adType = StringOf(value);
    else if (tutorial && key == "tutorialName")
      out.tutorialName = StringOf(value);
    else if (attribution && key == "campaign")
      out.campaign = StringOf(value);
  }
  return true;
}

struct DeviceFolder::Impl {
  struct Span {
    int64_t first, last;
  };
  struct Device {
    DeviceSummary summary;
    bool seen = false, hasInstall = false;
    int64_t attributionTime = 0;
    bool hasAttribution = false;
    std::unordered_map<std::string, Span> sessions;
  };
  std::unordered_map<std::string, Device> devices;
};

DeviceFolder::DeviceFolder() : _impl(std::make_unique<Impl>()) {}
DeviceFolder::~DeviceFolder() = default;

namespace {

// -1 means absent on both sides. Groups 3, 1 and -1 move the pair from (-1, -1) to (3, 3), then to
// (1, 3), and leave it there.
void Widen(int64_t& low, int64_t& high, int64_t group) {
  if (group < 0) return;
  low = low < 0 ? group : std::min(low, group);
  high = std::max(high, group);
}

}  // namespace

bool DeviceFolder::Add(std::string_view udid, std::string_view sid, std::string_view type, int64_t time,
                       int64_t abTheme, int64_t abLevel, std::string_view raw) {
  RecordParameters params;
  // Parsing comes before the map is touched, so a record that fails leaves no trace in the
  // device's times, days or sessions.
  if (CarriesParameters(type) && !ParseParameters(type, raw, params)) return false;

  auto& d = _impl->devices[std::string(udid)];
  DeviceSummary& s = d.summary;
  if (!d.seen) {
    d.seen = true;
    s.udid = std::string(udid);
    // Seeded from the first record; the default 0 would win each later minimum.
    s.firstTime = s.lastTime = time;
  }
  s.firstTime = std::min(s.firstTime, time);
  s.lastTime = std::max(s.lastTime, time);
  if (type == "install") {
    s.installTime = d.hasInstall ? std::min(s.installTime, time) : time;
    d.hasInstall = true;
  }
  Widen(s.themeMin, s.themeMax, abTheme);
  Widen(s.levelMin, s.levelMax, abLevel);
  s.activeDays.push_back(int32_t(time / kDayMs));

  auto [span, fresh] = d.sessions.try_emplace(std::string(sid), Impl::Span{time, time});
  if (!fresh) {
    span->second.first = std::min(span->second.first, time);
    span->second.last = std::max(span->second.last, time);
  }

  if (type == "GameStarted")
    s.played = true;
  else if (type == "GameEnded") {
    s.played = true;
    ++s.games;
    s.scoreSum += params.score;
    s.scores.push_back(params.score);
    s.offersShown += params.offersShown;
    s.offersTaken += params.offersTaken;
  } else if (type == "AdFinished")
    ++s.rewarded;
  else if (type == "AdStarted" && params.adType == "EndGameInterstitial")
    ++s.interstitials;
  else if (type == "TutorialCompleted" && params.tutorialName == "Intro")
    s.introPassed = true;
  else if (type == "AttributionChanged") {
    // First touch; at the same millisecond the smaller name, so the order rows come in is moot.
    if (!d.hasAttribution || time < d.attributionTime || (time == d.attributionTime && params.campaign < s.campaign)) {
      d.attributionTime = time;
      s.campaign = params.campaign;
    }
    // A flag, because neither time 0 nor an empty campaign can stand for "no attribution yet".
    d.hasAttribution = true;
  }
  return true;
}

std::vector<DeviceSummary> DeviceFolder::Finish() {
  std::vector<DeviceSummary> out;
  out.reserve(_impl->devices.size());
  for (auto& [udid, d] : _impl->devices) {
    DeviceSummary& s = d.summary;
    // Only now is firstTime final, as a later row could still have lowered it.
    if (!d.hasInstall) s.installTime = s.firstTime;
    std::sort(s.activeDays.begin(), s.activeDays.end());
    // unique drops only neighbours, hence the sort first: 3, 1, 3 becomes 1, 3, 3 and then 1, 3.
    s.activeDays.erase(std::unique(s.activeDays.begin(), s.activeDays.end()), s.activeDays.end());
    std::sort(s.scores.begin(), s.scores.end());
    s.sessions = int64_t(d.sessions.size());
    // Spans of 2000 to 9000 and 5000 to 5000 add 7000 and 0: a session with one record has no
    // length.
    for (const auto& [sid, span] : d.sessions) s.sessionMs += span.last - span.first;
    out.push_back(std::move(s));
  }
  _impl->devices.clear();
  std::sort(out.begin(), out.end(), [](const DeviceSummary& a, const DeviceSummary& b) { return a.udid < b.udid; });
  return out;
}

}  // namespace collector::report
