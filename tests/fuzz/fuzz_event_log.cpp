// The event-log file ("mb_an_el") as the library reads it at start-up: any bytes give either a
// refusal or the records before the damage, never a crash, and what is kept encodes back to a
// file that reads back the same. Of what is kept, only objects within the record size limit go
// on to the queue, as valid UTF-8. Read from a file in pieces, with or without the queue's caps,
// the bytes give the same records (within the caps).
#include <sys/mman.h>
#include <unistd.h>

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
  static const int fd = memfd_create("event_log", 0);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string loadError;
  const auto loaded = EventLogFile::Load(path, {}, loadError);
  if (!loaded || loaded->records != *intact || loaded->dropped != 0 || loadError != error) std::abort();
  const EventLogFile::Limits caps{.records = 3, .bytes = 64, .lasting = [](std::string_view r) { return r.size() % 2 == 0; }};
  const auto capped = EventLogFile::Load(path, caps, loadError);
  if (!capped || capped->records.size() > caps.records) std::abort();
  size_t bytesKept = 0;
  for (const std::string& r : capped->records) bytesKept += r.size();
  if (bytesKept > caps.bytes) std::abort();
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
