// The event-log writer without a thread, for the browser: a save asked for is written at once,
// on the main thread, the changes handed over before it first, in order, as the threaded
// writer writes them.
#include "analytics/EventLogWriter.h"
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
  if (_requested <= _completed) return;
  const bool ok = WriteChanges(_changes);
  if (!ok) engine::Log::Error("SaveEventLog: cannot write " + _path.string());
  _completed = _requested;
  _lastOk = ok;
  ++_writes;
  if (ok) _savedThrough = _completed;
}

}  // namespace Marrowby::Analytics
