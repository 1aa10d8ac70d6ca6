// The event-log writer without a thread, for the browser: a save asked for is written at once,
// on the main thread. The changes handed over before it are applied first, in order, so the
// file holds the same list the threaded writer would write.
#include "analytics/EventLogFile.h"
#include "analytics/EventLogWriter.h"
#include "engine/storage/Files.h"
#include "engine/base/Log.h"

namespace Marrowby::Analytics {

EventLogWriter::EventLogWriter(std::filesystem::path path) : _path(std::move(path)) {}

EventLogWriter::~EventLogWriter() = default;

void EventLogWriter::Push(Change change) { _changes.push_back(std::move(change)); }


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
  Apply(_changes, _records);
  if (_requested <= _completed) return;
  const bool ok = engine::Files::WriteFileAtomic(_path, EventLogFile::EncodeAll(_records));
  if (!ok) engine::Log::Error("SaveEventLog: cannot write " + _path.string());
  _completed = _requested;
  _lastOk = ok;
  ++_writes;
  if (ok) _savedThrough = _completed;
}

}  // namespace Marrowby::Analytics
