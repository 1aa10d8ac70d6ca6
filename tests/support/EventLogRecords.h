#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The records of an event-log file ("MBEL", version, count, then length-prefixed texts),
// read independently of the library; records after any damage are left out.
inline std::vector<std::string> StoredRecords(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string bytes = buffer.str();
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
  };
  std::vector<std::string> records;
  if (bytes.size() < 12 || bytes.compare(0, 4, "MBEL") != 0) return records;
  size_t at = 12;
  for (uint32_t i = 0, n = u32(8); i < n && at + 4 <= bytes.size(); ++i) {
    const uint32_t length = u32(at);
    if (at + 4 + length > bytes.size()) break;
    records.push_back(bytes.substr(at + 4, length));
    at += 4 + length;
  }
  return records;
}

}  // namespace testsupport
