/*
 * Keeps records in memory and answers the report from them. AddRecord refuses or stores one text
 * at a time, with its default fields extracted and the clock check applied; Read folds the stored
 * rows through a new DeviceFolder and leaves them in place, so it can be called again.
 */
#include "collector/report/MemorySource.h"

#include <simdjson.h>

namespace collector::report {

// Both limits are still plausible: a record received at the start of day 100 may carry a time from
// the start of day 70 to the start of day 101.
bool Implausible(int64_t time, int64_t receivedAt) {
  return time > receivedAt + kDayMs || time < receivedAt - 30 * kDayMs;
}

bool MemorySource::AddRecord(const std::string& raw, int64_t receivedAt) {
  if (_seen.contains(raw)) {
    ++_duplicates;
    return true;
  }
  thread_local simdjson::ondemand::parser parser;
  simdjson::padded_string padded(raw);
  simdjson::ondemand::document doc;
  simdjson::ondemand::object object;
  if (parser.iterate(padded).get(doc) || doc.get_object().get(object)) return false;
  EventRow row;
  bool hasType = false, hasTime = false, hasSid = false, hasUdid = false;
  for (auto field : object) {
    std::string_view key, text;
    if (field.unescaped_key().get(key)) return false;
    auto value = field.value();
    if (key == "type" && !value.get_string().get(text))
      row.type = text, hasType = true;
    else if (key == "time" && !value.get_int64().get(row.time))
      hasTime = true;
    else if (key == "sid" && !value.get_string().get(text))
      row.sid = text, hasSid = true;
    else if (key == "udid" && !value.get_string().get(text))
      row.udid = text, hasUdid = true;
    // A group that is not an integer counts as absent.
    else if (key == "ab_defaultTheme" && value.get_int64().get(row.abTheme))
      row.abTheme = -1;
    else if (key == "ab_levelUpBallAmount" && value.get_int64().get(row.abLevel))
      row.abLevel = -1;
  }
  // A field of the wrong type left its flag unset above, so it is refused like a missing one.
  if (!hasType || !hasTime || !hasSid || !hasUdid) return false;
  row.receivedAt = receivedAt;
  row.flagged = Implausible(row.time, receivedAt);
  row.raw = raw;
  // Remembered only once accepted, so a refused text is parsed again when it returns instead of
  // counting as a duplicate.
  _seen.insert(raw);
  _rows.push_back(std::move(row));
  return true;
}

bool MemorySource::Read(Dataset& out, std::string&) {
  DeviceFolder folder;
  out = Dataset{};
  for (const auto& row : _rows) {
    if (row.flagged) {
      ++out.flagged;
      continue;
    }
    ++out.records;
    if (!folder.Add(row.udid, row.sid, row.type, row.time, row.abTheme, row.abLevel, row.raw)) ++out.unreadable;
  }
  out.devices = folder.Finish();
  return true;
}

}  // namespace collector::report
