#include "analytics/EventLogWriter.h"

#include <algorithm>
#include <iterator>

#include "analytics/EventLogFile.h"
#include "engine/Files.h"
#include "engine/Log.h"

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

void EventLogWriter::Append(std::string record) { Push({.kind = Change::kAppend, .record = std::move(record)}); }
void EventLogWriter::PopFront(size_t count) { Push({.kind = Change::kPopFront, .count = count}); }
void EventLogWriter::Erase(size_t index) { Push({.kind = Change::kErase, .count = index}); }
void EventLogWriter::Reset(std::vector<std::string> records) {
  Push({.kind = Change::kReset, .records = std::move(records)});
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
      changes.swap(_changes);
      target = _requested;
      stopping = _stop;
    }
    for (Change& c : changes) {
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
    changes.clear();
    bool ok = true;
    if (target > _completed) {
      ok = engine::Files::WriteFileAtomic(_path, EventLogFile::EncodeAll(_records));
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
