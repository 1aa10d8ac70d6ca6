// The event-log writer without a thread, for the browser: a save asked for is written at once,
// on the main thread. The changes handed over before it are applied first, in order, so the
// file holds the same list the threaded writer would write.
#include <algorithm>
#include <iterator>

#include "analytics/EventLogFile.h"
#include "analytics/EventLogWriter.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace Marrowby::Analytics {

EventLogWriter::EventLogWriter(std::filesystem::path path) : _path(std::move(path)) {}

EventLogWriter::~EventLogWriter() = default;

void EventLogWriter::Push(Change change) { _changes.push_back(std::move(change)); }

void EventLogWriter::Append(std::string record) { Push({.kind = Change::kAppend, .record = std::move(record)}); }
void EventLogWriter::PopFront(size_t count) { Push({.kind = Change::kPopFront, .count = count}); }
void EventLogWriter::Erase(size_t index) { Push({.kind = Change::kErase, .count = index}); }
void EventLogWriter::Reset(std::vector<std::string> records) {
  Push({.kind = Change::kReset, .records = std::move(records)});
}

uint64_t EventLogWriter::RequestSave() {
  const uint64_t ticket = ++_requested;
  Run();
  return ticket;
}

bool EventLogWriter::LastWriteFailed() const { return !_lastOk; }
uint64_t EventLogWriter::SavedThrough() const { return _savedThrough; }

bool EventLogWriter::SaveAndWait() {
  RequestSave();
  return _lastOk;
}

uint64_t EventLogWriter::Writes() const { return _writes; }

// One pass of what the threaded writer's loop does: apply the changes, write once.
void EventLogWriter::Run() {
  for (Change& c : _changes) {
    switch (c.kind) {
      case Change::kAppend: _records.push_back(std::move(c.record)); break;
      case Change::kPopFront:
        _records.erase(_records.begin(), _records.begin() + ptrdiff_t(std::min(c.count, _records.size())));
        break;
      case Change::kErase:
        if (c.count < _records.size()) _records.erase(_records.begin() + ptrdiff_t(c.count));
        break;
      case Change::kReset:
        _records.assign(std::make_move_iterator(c.records.begin()), std::make_move_iterator(c.records.end()));
        break;
    }
  }
  _changes.clear();
  if (_requested <= _completed) return;
  const bool ok = engine::Files::WriteFileAtomic(_path, EventLogFile::EncodeAll(_records));
  if (!ok) engine::Log::Error("SaveEventLog: cannot write " + _path.string());
  _completed = _requested;
  _lastOk = ok;
  ++_writes;
  if (ok) _savedThrough = _completed;
}

}  // namespace Marrowby::Analytics
