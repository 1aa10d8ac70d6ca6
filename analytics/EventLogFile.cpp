#include "analytics/EventLogFile.h"

#include <algorithm>

#include "analytics/BinaryReader.h"

namespace Marrowby::Analytics {
namespace {
constexpr std::string_view kMagic = "MBEL";
}

std::string EventLogFile::Encode(std::span<const std::string> first, std::span<const std::string> second) {
  size_t total = kMagic.size() + 8;
  for (const std::string& r : first) total += 4 + r.size();
  for (const std::string& r : second) total += 4 + r.size();
  std::string out;
  out.reserve(total);
  out.append(kMagic);
  BinaryReader::AppendU32(out, kVersion);
  BinaryReader::AppendU32(out, uint32_t(first.size() + second.size()));
  for (const std::string& r : first) BinaryReader::AppendString(out, r);
  for (const std::string& r : second) BinaryReader::AppendString(out, r);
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
  BinaryReader in(bytes);
  char magic[4];
  uint32_t version = 0, count = 0;
  if (!in.ReadBytes(magic, 4) || std::string_view(magic, 4) != kMagic || !in.ReadU32(version)) {
    error = "not an event log file (unknown header)";
    return std::nullopt;
  }
  if (version != kVersion) {
    error = "unsupported event log version " + std::to_string(version);
    return std::nullopt;
  }
  std::vector<std::string> records;
  if (!in.ReadU32(count)) {
    error = "truncated event log (no record count)";
    return records;
  }
  // A forged count reserves no more than the bytes could hold.
  records.reserve(std::min<size_t>(count, in.Remaining() / 4));
  for (uint32_t i = 0; i < count; ++i) {
    std::string record;
    if (!in.ReadString(record)) {
      error = "truncated event log (record " + std::to_string(i + 1) + " of " + std::to_string(count) + " is cut)";
      return records;
    }
    records.push_back(std::move(record));
  }
  if (in.Remaining() != 0)
    error = "corrupt event log (" + std::to_string(in.Remaining()) + " bytes after the last record)";
  return records;
}

}  // namespace Marrowby::Analytics
