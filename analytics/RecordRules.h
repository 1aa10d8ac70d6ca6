#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/AnalyticsValue.h"
#include "analytics/ParameterMap.h"

namespace Marrowby::Analytics {

// The limits every record and user property is held to, whatever the source (a caller, a file
// read back, a link from outside). Pure functions: they log nothing, the caller says what it did.
class RecordRules {
public:
  // A larger record is refused when logged, so one record never outweighs a batch (a request
  // stays within the body cap) and never pushes ordinary records out of the queue.
  static constexpr size_t kMaxRecordBytes = 64 * 1024;
  // User properties ride in every record: together they stay well inside one record.
  static constexpr size_t kMaxUserProperties = 32;
  static constexpr size_t kMaxUserPropertyBytes = 1024;  // the key and the value as written

  // The names of the default fields (members 1 to 8 of every record).
  static bool IsDefaultField(std::string_view key);
  // Names only the library writes: default fields, A/B groups and the identifiers it sets.
  static bool IsLibraryName(std::string_view key);

  // Why a user property may not be stored ("" when it may): an A/B or default-field name, or a
  // key and value larger than kMaxUserPropertyBytes when written. Not the count limit.
  static std::string UserPropertyRefusal(std::string_view key, const AnalyticsValue& value);
  // Keeps the entries that pass UserPropertyRefusal, the first kMaxUserProperties of them, in
  // order; the refused keys go to `refused`.
  static ParameterMap AdmitUserProperties(const ParameterMap& stored, std::vector<std::string>& refused);

  // A stored entry that may go out as a record: an object no larger than kMaxRecordBytes.
  static bool IsStorableRecord(std::string_view record);
  // Drops the entries that are not storable records and mends bytes that are not UTF-8 (files
  // of older versions) as the writer would; returns how many were dropped.
  static size_t AdmitStoredRecords(std::vector<std::string>& records);
};

}  // namespace Marrowby::Analytics
