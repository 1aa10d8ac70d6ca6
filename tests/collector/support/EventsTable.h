#pragma once
#include <string>
#include <vector>

#include "collector/report/MemorySource.h"

namespace collector::testing {

// Writes rows into an SQLite file's `events` table as the collector's store lays it out
// (created when missing), so the report can be read from a real file.
bool WriteEventsTable(const std::string& path, const std::vector<report::EventRow>& rows, std::string& error);

}  // namespace collector::testing
