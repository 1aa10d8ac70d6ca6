#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Marrowby::Analytics {

// The byte form of the event-log file: "MBEL", a format version, the record count, then each
// record as a length and its text. Decoding checks every length against the bytes present, so a
// foreign, truncated or padded file is reported, never misread.
class EventLogFile {
public:
  static constexpr uint32_t kVersion = 1;

  // The records of `first` then those of `second`, as one list.
  static std::string Encode(std::span<const std::string> first, std::span<const std::string> second = {});
  // Any sequence of strings (the writer thread keeps a deque), as one list.
  template <class Range>
  static std::string EncodeAll(const Range& records);
  // The stored list, or nullopt with the reason in `error`.
  static std::optional<std::vector<std::string>> Decode(std::string_view bytes, std::string& error);
  // As Decode, but a damaged file (cut short, padded, a bad count) gives back every record
  // before the damage, with the reason in `error`; nullopt only for a file that is not an event
  // log of a known version. A clean file leaves `error` empty.
  static std::optional<std::vector<std::string>> DecodeIntact(std::string_view bytes, std::string& error);
};

template <class Range>
std::string EventLogFile::EncodeAll(const Range& records) {
  size_t total = 12;
  for (const std::string& r : records) total += 4 + r.size();
  std::string out;
  out.reserve(total);
  out.append("MBEL", 4);
  const auto u32 = [&out](uint32_t v) {
    const char b[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
    out.append(b, 4);
  };
  u32(kVersion);
  u32(uint32_t(records.size()));
  for (const std::string& r : records) {
    u32(uint32_t(r.size()));
    out.append(r);
  }
  return out;
}

}  // namespace Marrowby::Analytics
