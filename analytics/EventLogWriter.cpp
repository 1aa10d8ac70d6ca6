#include "analytics/EventLogWriter.h"

#include "engine/base/Log.h"

namespace Marrowby::Analytics {

EventLogWriter::EventLogWriter(std::filesystem::path path) : _path(std::move(path)), _thread([this] { Run(); }) {}

EventLogWriter::~EventLogWriter() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _wake.notify_one();
  _thread.join();
}

void EventLogWriter::Push(Change change) {
  std::lock_guard lock(_mutex);
  _changes.push_back(std::move(change));
}


uint64_t EventLogWriter::RequestSave() {
  uint64_t ticket = 0;
  {
    std::lock_guard lock(_mutex);
    ticket = ++_requested;
  }
  _wake.notify_one();
  return ticket;
}

bool EventLogWriter::LastWriteFailed() const {
  std::lock_guard lock(_mutex);
  return !_lastOk;
}

uint64_t EventLogWriter::SavedThrough() const {
  std::lock_guard lock(_mutex);
  return _savedThrough;
}

bool EventLogWriter::SaveAndWait() {
  std::unique_lock lock(_mutex);
  const uint64_t ticket = ++_requested;
  _wake.notify_one();
  _written.wait(lock, [&] { return _completed >= ticket; });
  return _lastOk;
}

uint64_t EventLogWriter::Writes() const {
  std::lock_guard lock(_mutex);
  return _writes;
}

void EventLogWriter::Run() {
  std::vector<Change> changes;
  for (;;) {
    uint64_t target = 0;
    bool stopping = false;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [&] { return _stop || _requested > _completed; });
      target = _requested;
      if (target > _completed) changes.swap(_changes);
      stopping = _stop;
    }
    bool ok = true;
    if (target > _completed) {
      ok = WriteChanges(changes);
      if (!ok) engine::Log::Error("SaveEventLog: cannot write " + _path.string());
    }
    {
      std::lock_guard lock(_mutex);
      if (target > _completed) {
        _completed = target;
        _lastOk = ok;
        ++_writes;
        if (ok) _savedThrough = target;
      }
    }
    _written.notify_all();
    if (stopping) {
      std::lock_guard lock(_mutex);
      if (_requested <= _completed) return;
    }
  }
}

}  // namespace Marrowby::Analytics
