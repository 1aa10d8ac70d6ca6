// What both event-log writers share (the threaded one here in analytics/, the browser's
// without a thread): the changes handed over, and how they apply to the writer's copy.
#include <algorithm>
#include <iterator>

#include "analytics/EventLogWriter.h"

namespace Marrowby::Analytics {

void EventLogWriter::Append(std::string record) { Push({.kind = Change::kAppend, .record = std::move(record)}); }
void EventLogWriter::PopFront(size_t count) { Push({.kind = Change::kPopFront, .count = count}); }
void EventLogWriter::Erase(size_t index) { Push({.kind = Change::kErase, .count = index}); }
void EventLogWriter::Reset(std::vector<std::string> records) {
  Push({.kind = Change::kReset, .records = std::move(records)});
}

void EventLogWriter::Apply(std::vector<Change>& changes, std::deque<std::string>& records) {
  for (Change& c : changes) {
    switch (c.kind) {
      case Change::kAppend: records.push_back(std::move(c.record)); break;
      case Change::kPopFront:
        records.erase(records.begin(), records.begin() + ptrdiff_t(std::min(c.count, records.size())));
        break;
      case Change::kErase:
        if (c.count < records.size()) records.erase(records.begin() + ptrdiff_t(c.count));
        break;
      case Change::kReset:
        records.assign(std::make_move_iterator(c.records.begin()), std::make_move_iterator(c.records.end()));
        break;
    }
  }
  changes.clear();
}

}  // namespace Marrowby::Analytics
