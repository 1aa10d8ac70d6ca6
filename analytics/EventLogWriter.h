#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Marrowby::Analytics {

// Writes the event-log file on its own thread, so no frame waits for encoding, writing or
// fsync. It keeps its own copy of the pending list, kept in step by the changes the main thread
// hands it (append, drop from the front, erase one, replace all): handing over a change costs
// the main thread no more than the change itself, whatever the length of the list.
class EventLogWriter {
public:
  explicit EventLogWriter(std::filesystem::path path);
  ~EventLogWriter();  // writes what was asked for, then stops
  EventLogWriter(const EventLogWriter&) = delete;
  EventLogWriter& operator=(const EventLogWriter&) = delete;

  void Append(std::string record);
  void PopFront(size_t count);
  void Erase(size_t index);
  void Reset(std::vector<std::string> records);
  // Asks for the list as it stands after the changes handed over so far to be written; returns
  // at once with the request's number. Requests that pile up while a write runs are served by
  // one write.
  uint64_t RequestSave();
  // The number of the last request served by a write that succeeded.
  uint64_t SavedThrough() const;
  bool LastWriteFailed() const;
  // As RequestSave, and waits until that write has finished. False when it failed.
  bool SaveAndWait();
  // Writes finished so far (tests and benchmarks).
  uint64_t Writes() const;

private:
  struct Change {
    enum Kind { kAppend, kPopFront, kErase, kReset } kind;
    std::string record{};
    size_t count = 0;
    std::vector<std::string> records{};
  };
  void Push(Change change);
  // Applies the changes in order to `records` and empties the list.
  static void Apply(std::vector<Change>& changes, std::deque<std::string>& records);
  void Run();

  const std::filesystem::path _path;
  mutable std::mutex _mutex;
  std::condition_variable _wake, _written;
  std::vector<Change> _changes;
  uint64_t _requested = 0, _completed = 0, _writes = 0, _savedThrough = 0;
  bool _lastOk = true;
  bool _stop = false;
  std::deque<std::string> _records;  // the writer thread's copy
  std::thread _thread;
};

}  // namespace Marrowby::Analytics
