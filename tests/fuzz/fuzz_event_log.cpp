// The event-log file ("mb_an_el") as the library reads it at start-up: any bytes give either a
// refusal or the records before the damage, never a crash, and what is kept encodes back to a
// file that reads back the same. Of what is kept, only objects within the record size limit go
// on to the queue, as valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/EventLogFile.h"
#include "analytics/RecordRules.h"
#include "analytics/Utf8.h"

using Marrowby::Analytics::EventLogFile;
using Marrowby::Analytics::RecordRules;
namespace Utf8 = Marrowby::Analytics::Utf8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error, strictError;
  const auto strict = EventLogFile::Decode(bytes, strictError);
  const auto intact = EventLogFile::DecodeIntact(bytes, error);
  // A file the strict reader accepts is undamaged, and both readers agree on it.
  if (strict && (!intact || *intact != *strict || !error.empty())) std::abort();
  if (!intact) return 0;
  for (const std::string& record : *intact)
    if (!Utf8::IsValid(Utf8::Sanitized(record))) std::abort();
  std::string again;
  const auto reread = EventLogFile::Decode(EventLogFile::Encode(*intact), again);
  if (!reread || *reread != *intact) std::abort();
  std::vector<std::string> admitted = *intact;
  const size_t refused = RecordRules::AdmitStoredRecords(admitted);
  if (admitted.size() + refused != intact->size()) std::abort();
  for (const std::string& record : admitted)
    if (!RecordRules::IsStorableRecord(record) || !Utf8::IsValid(record)) std::abort();
  return 0;
}
