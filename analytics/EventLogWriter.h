#pragma once
#include <atomic>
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
// fsync. The main thread hands it the changes to the pending list (append, drop from the front,
// erase some, replace all); a save appends them to the file as journal entries, so it writes
// what changed, not the list. It keeps no copy of the records, only each one's size in the file,
// and compacts the file (on its thread, reading it in pieces) once most of it is records that
// have left the list.
class EventLogWriter {
public:
  explicit EventLogWriter(std::filesystem::path path);
  ~EventLogWriter();  // writes what was asked for, then stops
  EventLogWriter(const EventLogWriter&) = delete;
  EventLogWriter& operator=(const EventLogWriter&) = delete;

  // The file on disk holds the list as it stands, `fileBytes` long, each record taking the
  // bytes given: later saves append to it.
  void Adopt(std::vector<uint32_t> frameBytes, uint64_t fileBytes);
  void Append(std::string record);
  void PopFront(size_t count);
  // `indices` ascending, positions in the list before the change.
  void Erase(std::vector<uint32_t> indices);
  void Erase(size_t index) { Erase(std::vector<uint32_t>{uint32_t(index)}); }
  // The whole list, written whole by the next save (when the file's state is unknown).
  void Reset(std::vector<std::string> records);
  // The file's state is unknown (nothing adopted, or a write left it so): only a Reset brings
  // the writer back.
  bool NeedsReset() const { return _needsReset.load(std::memory_order_acquire); }
  // Asks for the list as it stands after the changes handed over so far to be written; returns
  // at once with the request's number. Requests that pile up while a write runs are served by
  // one write.
  uint64_t RequestSave();
  // The number of the last request served by a write that succeeded.
  uint64_t SavedThrough() const;
  bool LastWriteFailed() const;
  // As RequestSave, and waits until that write has finished. False when it failed.
  bool SaveAndWait();
  // Writes finished so far, and the bytes they wrote (tests and benchmarks).
  uint64_t Writes() const;
  uint64_t BytesWritten() const { return _bytesWritten.load(std::memory_order_relaxed); }

  // Compaction starts once the file is more than twice the live records and this much larger.
  static constexpr uint64_t kCompactSlack = 1 << 20;

private:
  struct Change {
    enum Kind { kAdopt, kAppend, kPopFront, kErase, kReset } kind;
    std::string record{};
    size_t count = 0;
    std::vector<std::string> records{};
    std::vector<uint32_t> sizes{};
  };
  void Push(Change change);
  // Turns the changes into journal entries (or a whole write) and empties the list; then
  // writes. Runs on the writer's thread (or inline in a page). False when the write failed.
  bool WriteChanges(std::vector<Change>& changes);
  void Run();

  const std::filesystem::path _path;
  mutable std::mutex _mutex;
  std::condition_variable _wake, _written;
  std::vector<Change> _changes;
  uint64_t _requested = 0, _completed = 0, _writes = 0, _savedThrough = 0;
  bool _lastOk = true;
  bool _stop = false;
  std::atomic<bool> _needsReset{true};
  std::atomic<uint64_t> _bytesWritten{0};
  // The writer's own state: each live record's bytes in the file, the file's size, entries
  // not yet written (kept after a failed write, to be tried again).
  std::deque<uint32_t> _frames;
  uint64_t _liveBytes = 0, _fileBytes = 0;
  std::string _pending;
  std::vector<std::string> _whole;
  bool _writeWhole = false;
  std::thread _thread;
};

}  // namespace Marrowby::Analytics
