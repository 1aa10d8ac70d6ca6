#include "analytics/EventLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <system_error>

#include "analytics/BinaryReader.h"
#include "engine/storage/Files.h"

namespace Marrowby::Analytics {
namespace {

constexpr std::string_view kMagic = "MBEL";
constexpr uint32_t kPlainListVersion = 1;
// A frame: kind (1 byte), payload length (4), checksum of kind, length and payload (4), payload.
constexpr size_t kFrameHead = 9;
constexpr uint8_t kRecord = 'R', kPopFront = 'P', kErase = 'E';
constexpr size_t kPiece = 64 * 1024;

// Recognises a torn or stray frame; not a defence against a deliberate forgery (the file is
// private, and any content is read safely anyway).
uint32_t Checksum(uint8_t kind, std::string_view payload) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t(kind) << 40) ^ payload.size();
  const char* p = payload.data();
  size_t n = payload.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  uint64_t w = 0;
  std::memcpy(&w, p, n);
  h = (h ^ w ^ (uint64_t(n) << 56)) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return uint32_t(h) ^ uint32_t(h >> 32);
}

void AppendFrame(std::string& out, uint8_t kind, std::string_view payload) {
  out.push_back(char(kind));
  BinaryReader::AppendU32(out, uint32_t(payload.size()));
  BinaryReader::AppendU32(out, Checksum(kind, payload));
  out.append(payload);
}

uint32_t U32At(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// Bytes read in order, from memory or from a file in pieces.
class Source {
public:
  virtual ~Source() = default;
  // The next `n` bytes, valid until the next call; false when fewer remain or reading failed.
  virtual bool Take(size_t n, std::string_view& out) = 0;
  virtual uint64_t Remaining() const = 0;
  virtual bool Failed() const { return false; }
};

class MemorySource final : public Source {
public:
  explicit MemorySource(std::string_view bytes) : _bytes(bytes) {}
  bool Take(size_t n, std::string_view& out) override {
    if (Remaining() < n) return false;
    out = _bytes.substr(_pos, n);
    _pos += n;
    return true;
  }
  uint64_t Remaining() const override { return _bytes.size() - _pos; }

private:
  std::string_view _bytes;
  size_t _pos = 0;
};

class FileSource final : public Source {
public:
  explicit FileSource(int fd, uint64_t size) : _fd(fd), _left(size) {}
  bool Take(size_t n, std::string_view& out) override {
    if (_failed || Remaining() < n) return false;
    if (_buffer.size() - _at < n) {
      _buffer.erase(0, _at);
      _at = 0;
      const size_t want = std::max(n, kPiece);
      size_t have = _buffer.size();
      _buffer.resize(std::max<uint64_t>(have, std::min<uint64_t>(want, have + _left)));
      while (have < n) {
        const ssize_t got = ::read(_fd, _buffer.data() + have, _buffer.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          _failed = true;
          return false;
        }
        have += size_t(got);
        _left -= std::min<uint64_t>(_left, uint64_t(got));
      }
      _buffer.resize(have);
    }
    out = std::string_view(_buffer).substr(_at, n);
    _at += n;
    return true;
  }
  uint64_t Remaining() const override { return _left + (_buffer.size() - _at); }
  bool Failed() const override { return _failed; }

private:
  int _fd;
  uint64_t _left;  // not yet read from the file
  std::string _buffer;
  size_t _at = 0;
  bool _failed = false;
};

// What a walk over a file meets, in order.
struct Visitor {
  virtual ~Visitor() = default;
  virtual void Record(uint32_t ordinal, std::string_view text, size_t frameBytes) = 0;
  virtual void PopFront(uint32_t) {}
  virtual void Erase(std::string_view) {}  // ascending u32 positions
};

struct Walked {
  bool known = false;  // an event log of a known version
  uint32_t version = 0;
  uint64_t goodBytes = 0;  // the bytes up to the end of the last whole entry
};

// Reads the whole file through `visit`. `error` gets the damage that stopped it (records and
// entries before it were visited).
Walked Walk(Source& in, Visitor& visit, std::string& error) {
  Walked w;
  const uint64_t total = in.Remaining();
  std::string_view b;
  if (!in.Take(8, b) || b.substr(0, 4) != kMagic) {
    error = "not an event log file (unknown header)";
    return w;
  }
  w.version = U32At(b, 4);
  if (w.version != kPlainListVersion && w.version != EventLogFile::kVersion) {
    error = "unsupported event log version " + std::to_string(w.version);
    return w;
  }
  w.known = true;
  if (!in.Take(4, b)) {
    error = "truncated event log (no record count)";
    return w;
  }
  const uint32_t count = U32At(b, 0);
  uint64_t at = 12;
  w.goodBytes = at;
  const size_t head = w.version == kPlainListVersion ? 4 : kFrameHead;
  // One frame; false when cut short or damaged.
  uint8_t kind = kRecord;
  std::string_view payload;
  auto frame = [&]() -> bool {
    std::string_view h;
    if (!in.Take(head, h)) return false;
    // Read the head before taking the payload: taking may move the bytes `h` shows.
    const uint32_t length = U32At(h, head == 4 ? 0 : 1);
    const uint32_t sum = head == 4 ? 0 : U32At(h, 5);
    kind = head == 4 ? kRecord : uint8_t(h[0]);
    if (!in.Take(length, payload)) return false;
    return head == 4 || Checksum(kind, payload) == sum;
  };
  uint32_t ordinal = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!frame() || kind != kRecord) {
      error = "truncated event log (record " + std::to_string(i + 1) + " of " + std::to_string(count) + " is cut)";
      return w;
    }
    visit.Record(ordinal++, payload, head + payload.size());
    at += head + payload.size();
    w.goodBytes = at;
  }
  // Version 1 ends with its records; version 2 goes on with the changes appended since.
  while (w.version == EventLogFile::kVersion && in.Remaining() > 0) {
    if (!frame()) break;
    if (kind == kRecord) {
      visit.Record(ordinal++, payload, head + payload.size());
    } else if (kind == kPopFront && payload.size() == 4) {
      visit.PopFront(U32At(payload, 0));
    } else if (kind == kErase && payload.size() % 4 == 0) {
      visit.Erase(payload);
    } else {
      break;
    }
    at += head + payload.size();
    w.goodBytes = at;
  }
  if (in.Failed()) error = "input/output error while reading";
  else if (w.goodBytes != total)
    error = "corrupt event log (" + std::to_string(total - w.goodBytes) + " bytes after the last record)";
  return w;
}

// First pass: which records the journal still holds, with their sizes, within the limits.
struct Replay final : Visitor {
  struct Entry {
    uint32_t ordinal;
    uint32_t bytes;
    uint32_t frameBytes;
    bool lasting;
  };
  explicit Replay(const EventLogFile::Limits& limits) : limits(limits) {}
  void Record(uint32_t ordinal, std::string_view text, size_t frame) override {
    entries.push_back({ordinal, uint32_t(text.size()), uint32_t(frame), limits.lasting && limits.lasting(text)});
    bytes += text.size();
    // A file of ours never holds much more than the caps; a planted one is cut down as it is
    // read, so memory stays bounded whatever its size.
    if (entries.size() / 2 > limits.records || bytes / 2 > limits.bytes) Cap();
  }
  void PopFront(uint32_t count) override {
    const size_t n = std::min<size_t>(count, entries.size());
    for (size_t i = 0; i < n; ++i) bytes -= entries[i].bytes;
    entries.erase(entries.begin(), entries.begin() + ptrdiff_t(n));
  }
  void Erase(std::string_view indices) override {
    for (size_t k = indices.size() / 4; k-- > 0;) {
      const uint32_t i = U32At(indices, k * 4);
      if (i >= entries.size()) continue;
      bytes -= entries[i].bytes;
      entries.erase(entries.begin() + ptrdiff_t(i));
    }
  }
  bool Over() const { return entries.size() > limits.records || bytes > limits.bytes; }
  // The queue's rule: the oldest ordinary records go first.
  void Cap() {
    if (!Over()) return;
    std::deque<Entry> kept;
    size_t count = entries.size();
    for (const Entry& e : entries) {
      if ((count > limits.records || bytes > limits.bytes) && !e.lasting) {
        --count;
        bytes -= e.bytes;
        ++dropped;
      } else {
        kept.push_back(e);
      }
    }
    while (!kept.empty() && (kept.size() > limits.records || bytes > limits.bytes)) {
      bytes -= kept.front().bytes;
      kept.pop_front();
      ++dropped;
    }
    entries.swap(kept);
  }

  const EventLogFile::Limits& limits;
  std::deque<Entry> entries;
  uint64_t bytes = 0;
  size_t dropped = 0;
};

// Second pass: hands on the records the first pass kept.
template <class Take>
struct Pick final : Visitor {
  Pick(const std::deque<Replay::Entry>& entries, Take take) : entries(entries), take(std::move(take)) {}
  void Record(uint32_t ordinal, std::string_view text, size_t) override {
    if (next < entries.size() && entries[next].ordinal == ordinal) {
      take(text);
      ++next;
    }
  }
  const std::deque<Replay::Entry>& entries;
  Take take;
  size_t next = 0;
};

std::string ErrnoText(int code) { return std::system_category().message(code); }

// Opens `path` for both passes; -1 with the reason in `error`.
int OpenForReading(const std::filesystem::path& path, uint64_t& size, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "cannot read " + path.string() + (fd < 0 ? ": " + ErrnoText(errno) : std::string(": not a file"));
    if (fd >= 0) ::close(fd);
    return -1;
  }
  size = uint64_t(st.st_size);
  return fd;
}

bool Rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }

}  // namespace

size_t EventLogFile::RecordFrameBytes(size_t recordBytes) { return kFrameHead + recordBytes; }
void EventLogFile::AppendRecord(std::string& out, std::string_view record) { AppendFrame(out, kRecord, record); }
void EventLogFile::AppendPopFront(std::string& out, uint32_t count) {
  std::string payload;
  BinaryReader::AppendU32(payload, count);
  AppendFrame(out, kPopFront, payload);
}
void EventLogFile::AppendErase(std::string& out, std::span<const uint32_t> indices) {
  std::string payload;
  payload.reserve(indices.size() * 4);
  for (uint32_t i : indices) BinaryReader::AppendU32(payload, i);
  AppendFrame(out, kErase, payload);
}

std::string EventLogFile::Header(uint32_t count) {
  std::string out(kMagic);
  BinaryReader::AppendU32(out, kVersion);
  BinaryReader::AppendU32(out, count);
  return out;
}

std::string EventLogFile::Encode(std::span<const std::string> first, std::span<const std::string> second) {
  size_t total = kHeaderBytes;
  for (const std::string& r : first) total += RecordFrameBytes(r.size());
  for (const std::string& r : second) total += RecordFrameBytes(r.size());
  std::string out = Header(uint32_t(first.size() + second.size()));
  out.reserve(total);
  for (const std::string& r : first) AppendRecord(out, r);
  for (const std::string& r : second) AppendRecord(out, r);
  return out;
}

std::optional<std::vector<std::string>> EventLogFile::Decode(std::string_view bytes, std::string& error) {
  // Strict: anything DecodeIntact had to report makes the whole file unreadable.
  auto records = DecodeIntact(bytes, error);
  if (!error.empty()) return std::nullopt;
  return records;
}

std::optional<std::vector<std::string>> EventLogFile::DecodeIntact(std::string_view bytes, std::string& error) {
  error.clear();
  const Limits none;
  Replay replay(none);
  MemorySource first(bytes);
  if (!Walk(first, replay, error).known) return std::nullopt;
  std::vector<std::string> records;
  records.reserve(replay.entries.size());
  std::string ignored;
  MemorySource second(bytes);
  Pick pick(replay.entries, [&records](std::string_view text) { records.emplace_back(text); });
  Walk(second, pick, ignored);
  return records;
}

std::optional<EventLogFile::Loaded> EventLogFile::Load(const std::filesystem::path& path, const Limits& limits,
                                                       std::string& error) {
  error.clear();
  uint64_t size = 0;
  const int fd = OpenForReading(path, size, error);
  if (fd < 0) return std::nullopt;
  Replay replay(limits);
  FileSource first(fd, size);
  const Walked walked = Walk(first, replay, error);
  if (!walked.known || first.Failed()) {
    ::close(fd);
    return std::nullopt;
  }
  replay.Cap();
  Loaded loaded;
  loaded.dropped = replay.dropped;
  loaded.records.reserve(replay.entries.size());
  loaded.frameBytes.reserve(replay.entries.size());
  for (const Replay::Entry& e : replay.entries) loaded.frameBytes.push_back(e.frameBytes);
  std::string again;
  FileSource second(fd, size);
  Pick pick(replay.entries, [&loaded](std::string_view text) { loaded.records.emplace_back(text); });
  const bool reread = Rewind(fd);
  if (reread) Walk(second, pick, again);
  ::close(fd);
  if (!reread || second.Failed() || loaded.records.size() != replay.entries.size()) {
    error = "input/output error while reading";
    return std::nullopt;
  }
  loaded.appendable = walked.version == kVersion && error.empty() && loaded.dropped == 0;
  loaded.fileBytes = walked.goodBytes;
  return loaded;
}

bool EventLogFile::WriteAll(const std::filesystem::path& path, std::span<const std::string> first,
                            std::span<const std::string> second, std::vector<uint32_t>* frameBytes,
                            std::string& error) {
  if (frameBytes) {
    frameBytes->clear();
    frameBytes->reserve(first.size() + second.size());
  }
  return engine::Files::WriteFileAtomic(
      path,
      [&](const engine::Files::PieceSink& write) {
        std::string piece = Header(uint32_t(first.size() + second.size()));
        for (std::span<const std::string> part : {first, second})
          for (const std::string& r : part) {
            AppendRecord(piece, r);
            if (frameBytes) frameBytes->push_back(uint32_t(RecordFrameBytes(r.size())));
            if (piece.size() >= kPiece) {
              if (!write(piece)) return false;
              piece.clear();
            }
          }
        return write(piece);
      },
      &error);
}

bool EventLogFile::Compact(const std::filesystem::path& path, uint64_t& fileBytes, std::string& error) {
  uint64_t size = 0;
  const int fd = OpenForReading(path, size, error);
  if (fd < 0) return false;
  const Limits none;
  Replay replay(none);
  FileSource first(fd, size);
  std::string damage;
  const Walked walked = Walk(first, replay, damage);
  if (!walked.known || first.Failed() || !Rewind(fd)) {
    ::close(fd);
    error = damage.empty() ? "input/output error while reading" : damage;
    return false;
  }
  fileBytes = kHeaderBytes;
  for (const Replay::Entry& e : replay.entries) fileBytes += e.frameBytes;
  const bool ok = engine::Files::WriteFileAtomic(
      path,
      [&](const engine::Files::PieceSink& write) {
        std::string piece = Header(uint32_t(replay.entries.size()));
        bool writing = true;
        FileSource second(fd, size);
        Pick pick(replay.entries, [&](std::string_view text) {
          AppendRecord(piece, text);
          if (writing && piece.size() >= kPiece) {
            writing = write(piece);
            piece.clear();
          }
        });
        std::string ignored;
        Walk(second, pick, ignored);
        return writing && !second.Failed() && pick.next == replay.entries.size() && write(piece);
      },
      &error);
  ::close(fd);
  return ok;
}

}  // namespace Marrowby::Analytics
