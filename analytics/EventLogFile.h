#pragma once
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Marrowby::Analytics {

// The byte form of the event-log file. It is a journal, so that a save appends only what
// changed: "MBEL", the format version, the count of the records that open it, those records,
// then any number of change entries (a record appended, records taken off the front, records
// erased by position). Every record and entry is a frame: a kind, a length, a checksum and the
// bytes, so a save cut short by a kill leaves a tail the reader recognises and leaves out, never
// misreads. Version 1 (a count, then each record as a length and its text) is still read; the
// library writes it again as version 2 the first time it saves.
class EventLogFile {
public:
  static constexpr uint32_t kVersion = 2;

  // A compacted file of the records of `first` then those of `second`.
  static std::string Encode(std::span<const std::string> first, std::span<const std::string> second = {});
  // The stored list, or nullopt with the reason in `error`.
  static std::optional<std::vector<std::string>> Decode(std::string_view bytes, std::string& error);
  // As Decode, but a damaged file (cut short, padded, a bad count) gives back every record
  // before the damage, with the reason in `error`; nullopt only for a file that is not an event
  // log of a known version. A clean file leaves `error` empty.
  static std::optional<std::vector<std::string>> DecodeIntact(std::string_view bytes, std::string& error);

  // How many records a load keeps, as the queue would: past either cap the oldest records for
  // which `lasting` is false go first (then, in a file that holds nothing else, the oldest).
  struct Limits {
    size_t records = std::numeric_limits<size_t>::max();
    size_t bytes = std::numeric_limits<size_t>::max();
    bool (*lasting)(std::string_view record) = nullptr;
  };
  struct Loaded {
    std::vector<std::string> records;
    size_t dropped = 0;        // records past the caps, left out
    bool appendable = false;   // a clean file of this version: later saves may append to it
    std::vector<uint32_t> frameBytes;  // each kept record's bytes in the file
    uint64_t fileBytes = 0;
  };
  // Reads the file at `path` holding no more of it in memory than the records kept (it is
  // read twice, in pieces). nullopt as DecodeIntact, or when it cannot be read.
  static std::optional<Loaded> Load(const std::filesystem::path& path, const Limits& limits, std::string& error);
  // Replaces the file atomically with a compacted one holding `first` then `second`, encoded in
  // pieces. The sizes of its record frames go to `frameBytes` (if given).
  static bool WriteAll(const std::filesystem::path& path, std::span<const std::string> first,
                       std::span<const std::string> second, std::vector<uint32_t>* frameBytes, std::string& error);
  // Rewrites the journal at `path` with only the records it still holds, atomically, reading it
  // in pieces. The new file's size goes to `fileBytes`.
  static bool Compact(const std::filesystem::path& path, uint64_t& fileBytes, std::string& error);

  // The entries a save appends.
  static constexpr size_t kHeaderBytes = 12;
  static size_t RecordFrameBytes(size_t recordBytes);
  static void AppendRecord(std::string& out, std::string_view record);
  static void AppendPopFront(std::string& out, uint32_t count);
  // `indices` ascending, positions in the list before the entry.
  static void AppendErase(std::string& out, std::span<const uint32_t> indices);
  static std::string Header(uint32_t count);
};

}  // namespace Marrowby::Analytics
