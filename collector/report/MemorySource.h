#pragma once
#include <string>
#include <unordered_set>
#include <vector>

#include "collector/report/Report.h"

namespace collector::report {

// One row of the `events` table as the stores keep it.
struct EventRow {
  std::string udid, sid, type;
  int64_t time = 0, receivedAt = 0;
  int64_t abTheme = -1, abLevel = -1;
  bool flagged = false;
  std::string raw;
};

// Records as a store would take them, without one: each exact text is kept once and its
// default fields read, so tests and benchmarks feed the report (and fill real stores) from
// the client's own text.
class MemorySource : public EventSource {
 public:
  // False when the text is not a record object with the default fields; nothing is kept then.
  // A copy already taken (the same bytes) is absorbed and counted as a duplicate.
  bool AddRecord(const std::string& raw, int64_t receivedAt);
  const std::vector<EventRow>& Rows() const { return _rows; }
  int64_t Duplicates() const { return _duplicates; }

  bool Read(Dataset& out, std::string& error) override;

 private:
  std::unordered_set<std::string> _seen;
  std::vector<EventRow> _rows;
  int64_t _duplicates = 0;
};

// Whether a device clock is implausible: more than a day ahead of the server or a month behind.
bool Implausible(int64_t time, int64_t receivedAt);

}  // namespace collector::report
