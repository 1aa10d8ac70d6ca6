#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace collector::report {

inline constexpr int64_t kDayMs = 86'400'000;

// One device's records folded into what the report needs. Every store produces these, so
// the figures come from one computation whatever the store: SQLite and the in-memory source
// fold rows here (DeviceFolder), ClickHouse folds them in its own query.
struct DeviceSummary {
  std::string udid;
  int64_t firstTime = 0, lastTime = 0;
  int64_t installTime = 0;  // the "install" record's time, else the first record's
  // Per A/B test: the lowest and highest group id the device's records carry (-1 absent), so
  // a device seen in two groups is known without depending on the order rows arrive in.
  int64_t themeMin = -1, themeMax = -1, levelMin = -1, levelMax = -1;
  std::vector<int32_t> activeDays;  // UTC day numbers with a record, ascending, unique
  int64_t games = 0, scoreSum = 0;
  std::vector<int64_t> scores;  // one per finished game, ascending
  int64_t offersShown = 0, offersTaken = 0;
  int64_t sessions = 0, sessionMs = 0;  // distinct sids; the sum of their last - first time
  int64_t rewarded = 0, interstitials = 0;
  bool played = false, introPassed = false;
  std::string campaign;  // of the first attribution; empty: none (organic)
};

// What a source hands to the report.
struct Dataset {
  std::vector<DeviceSummary> devices;  // in udid order
  int64_t records = 0;                 // distinct records read
  int64_t flagged = 0;                 // records left out for an implausible device clock
  int64_t unreadable = 0;              // records left out whose parameters do not parse
};

// The parameters the report reads from one record's raw text; only the event types below
// carry any, so the others are never parsed.
struct RecordParameters {
  int64_t score = 0, offersShown = 0, offersTaken = 0;
  std::string adType, tutorialName, campaign;
};
bool CarriesParameters(std::string_view type);
// False when the text is not a JSON object; parameters that are missing stay at their zero value.
bool ParseParameters(std::string_view type, std::string_view raw, RecordParameters& out);

// Folds rows (distinct records, not flagged), in any order, into device summaries.
class DeviceFolder {
 public:
  DeviceFolder();
  ~DeviceFolder();
  DeviceFolder(const DeviceFolder&) = delete;
  DeviceFolder& operator=(const DeviceFolder&) = delete;

  // raw is read only for the types that CarriesParameters names. False when it does not parse.
  bool Add(std::string_view udid, std::string_view sid, std::string_view type, int64_t time, int64_t abTheme,
           int64_t abLevel, std::string_view raw);
  std::vector<DeviceSummary> Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace collector::report
