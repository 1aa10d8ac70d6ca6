#include "analytics/RecordRules.h"

#include <algorithm>

#include "analytics/RecordWriter.h"
#include "analytics/Utf8.h"

namespace Marrowby::Analytics {

bool RecordRules::IsDefaultField(std::string_view key) {
  for (std::string_view field : {"type", "time", "sid", "app_id", "version", "os", "os_version", "udid"})
    if (key == field) return true;
  return false;
}

bool RecordRules::IsLibraryName(std::string_view key) {
  return IsDefaultField(key) || key.starts_with("ab_") || key == "idfa" || key == "user_id";
}

std::string RecordRules::UserPropertyRefusal(std::string_view key, const AnalyticsValue& value) {
  if (key.starts_with("ab_")) return "RESERVED FOR AB TESTS";
  if (IsDefaultField(key)) return "RESERVED FOR SYSTEM USAGE";
  std::string written;
  RecordWriter::AppendString(written, key);
  if (written.size() <= kMaxUserPropertyBytes) RecordWriter::AppendValue(written, value);
  if (written.size() > kMaxUserPropertyBytes)
    return "LARGER THAN " + std::to_string(kMaxUserPropertyBytes) + " BYTES";
  return {};
}

ParameterMap RecordRules::AdmitUserProperties(const ParameterMap& stored, std::vector<std::string>& refused) {
  ParameterMap kept;
  for (const auto& [key, value] : stored) {
    if (kept.size() < kMaxUserProperties && UserPropertyRefusal(key, value).empty())
      kept.AppendNew(key, value);  // a decoded map's keys are unique
    else
      refused.push_back(key);
  }
  return kept;
}

bool RecordRules::IsStorableRecord(std::string_view record) {
  return record.size() >= 2 && record.size() <= kMaxRecordBytes && record.front() == '{' && record.back() == '}';
}

size_t RecordRules::AdmitStoredRecords(std::vector<std::string>& records) {
  const size_t before = records.size();
  // Mended first: a mended record may have grown past the limit.
  for (std::string& r : records)
    if (r.size() <= kMaxRecordBytes && !Utf8::IsValid(r)) r = Utf8::Sanitized(r);
  std::erase_if(records, [](const std::string& r) { return !IsStorableRecord(r); });
  return before - records.size();
}

}  // namespace Marrowby::Analytics
