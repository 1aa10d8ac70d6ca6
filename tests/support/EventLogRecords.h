#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analytics/EventLogFile.h"

namespace testsupport {

// The records an event-log file holds, as the next start reads them; records after any
// damage are left out.
inline std::vector<std::string> StoredRecords(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string error;
  auto records = Marrowby::Analytics::EventLogFile::DecodeIntact(buffer.str(), error);
  return records ? std::move(*records) : std::vector<std::string>{};
}

}  // namespace testsupport
