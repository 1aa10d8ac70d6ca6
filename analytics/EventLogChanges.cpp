// What both event-log writers share (the threaded one here in analytics/, the browser's
// without a thread): the changes handed over, and how a save turns them into the file.
#include <algorithm>
#include <iterator>
#include <numeric>

#include "analytics/EventLogFile.h"
#include "analytics/EventLogWriter.h"
#include "engine/storage/Files.h"
#include "engine/base/Log.h"

namespace Marrowby::Analytics {

void EventLogWriter::Adopt(std::vector<uint32_t> frameBytes, uint64_t fileBytes) {
  Push({.kind = Change::kAdopt, .count = size_t(fileBytes), .sizes = std::move(frameBytes)});
  _needsReset.store(false, std::memory_order_release);
}
void EventLogWriter::Append(std::string record) { Push({.kind = Change::kAppend, .record = std::move(record)}); }
void EventLogWriter::PopFront(size_t count) { Push({.kind = Change::kPopFront, .count = count}); }
void EventLogWriter::Erase(std::vector<uint32_t> indices) { Push({.kind = Change::kErase, .sizes = std::move(indices)}); }
void EventLogWriter::Reset(std::vector<std::string> records) {
  Push({.kind = Change::kReset, .records = std::move(records)});
  _needsReset.store(false, std::memory_order_release);
}

bool EventLogWriter::WriteChanges(std::vector<Change>& changes) {
  for (Change& c : changes) {
    switch (c.kind) {
      case Change::kAdopt:
        _frames.assign(c.sizes.begin(), c.sizes.end());
        _liveBytes = std::accumulate(_frames.begin(), _frames.end(), uint64_t(EventLogFile::kHeaderBytes));
        _fileBytes = c.count;
        _pending.clear();
        _whole.clear();
        _writeWhole = false;
        break;
      case Change::kReset:
        _whole = std::move(c.records);
        _writeWhole = true;
        _pending.clear();
        break;
      case Change::kAppend:
        if (_writeWhole) {
          _whole.push_back(std::move(c.record));
        } else {
          EventLogFile::AppendRecord(_pending, c.record);
          _frames.push_back(uint32_t(EventLogFile::RecordFrameBytes(c.record.size())));
          _liveBytes += _frames.back();
        }
        break;
      case Change::kPopFront:
        if (_writeWhole) {
          _whole.erase(_whole.begin(), _whole.begin() + ptrdiff_t(std::min(c.count, _whole.size())));
        } else {
          const size_t n = std::min(c.count, _frames.size());
          if (n == 0) break;
          for (size_t i = 0; i < n; ++i) _liveBytes -= _frames[i];
          _frames.erase(_frames.begin(), _frames.begin() + ptrdiff_t(n));
          EventLogFile::AppendPopFront(_pending, uint32_t(n));
        }
        break;
      case Change::kErase: {
        const size_t size = _writeWhole ? _whole.size() : _frames.size();
        std::erase_if(c.sizes, [size](uint32_t i) { return i >= size; });
        if (c.sizes.empty()) break;
        for (size_t k = c.sizes.size(); k-- > 0;) {
          const ptrdiff_t i = ptrdiff_t(c.sizes[k]);
          if (_writeWhole) {
            _whole.erase(_whole.begin() + i);
          } else {
            _liveBytes -= _frames[size_t(i)];
            _frames.erase(_frames.begin() + i);
          }
        }
        if (!_writeWhole) EventLogFile::AppendErase(_pending, c.sizes);
        break;
      }
    }
  }
  changes.clear();

  std::string error;
  if (_writeWhole) {
    std::vector<uint32_t> sizes;
    if (!EventLogFile::WriteAll(_path, _whole, {}, &sizes, error)) return false;
    _frames.assign(sizes.begin(), sizes.end());
    _liveBytes = _fileBytes = std::accumulate(sizes.begin(), sizes.end(), uint64_t(EventLogFile::kHeaderBytes));
    _bytesWritten.fetch_add(_fileBytes, std::memory_order_relaxed);
    _whole = {};
    _writeWhole = false;
    return true;
  }
  if (NeedsReset()) return false;
  if (_pending.empty()) return true;
  bool ok = false;
  if (_fileBytes == 0) {
    // No file yet: its header and the entries, as one new file.
    const std::string header = EventLogFile::Header(0);
    ok = engine::Files::WriteFileAtomic(
        _path, [&](const engine::Files::PieceSink& write) { return write(header) && write(_pending); }, &error);
    if (ok) _fileBytes = header.size();
  } else {
    ok = engine::Files::AppendDurably(_path, _fileBytes, _pending, error);
  }
  if (!ok) {
    // The file may be gone or replaced: only a whole write can be trusted now.
    engine::Log::Error("SaveEventLog: " + _path.string() + ": " + error);
    _pending.clear();
    _needsReset.store(true, std::memory_order_release);
    return false;
  }
  _fileBytes += _pending.size();
  _bytesWritten.fetch_add(_pending.size(), std::memory_order_relaxed);
  _pending.clear();
  if (_fileBytes > 2 * _liveBytes + kCompactSlack) {
    uint64_t compacted = 0;
    if (!EventLogFile::Compact(_path, compacted, error)) {
      engine::Log::Error("SaveEventLog: cannot compact " + _path.string() + ": " + error);
    } else {
      _bytesWritten.fetch_add(compacted, std::memory_order_relaxed);
      _fileBytes = compacted;
      if (compacted != _liveBytes) _needsReset.store(true, std::memory_order_release);
    }
  }
  return true;
}

}  // namespace Marrowby::Analytics
