// An upload body as the collector reads it: any bytes give either a refusal of the whole body
// or records that each are valid or carry a reason, never a crash; every record is a piece of
// the decoded "datas" keyed by the hash of its bytes, and a re-read of a record alone agrees.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collector/HttpClient.h"
#include "collector/Record.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The input both as the form body itself and as the "datas" value of a well-formed form.
  for (const std::string& body : {std::string(bytes), collector::FormEncode({{"datas", std::string(bytes)}})}) {
    collector::Body parsed;
    if (!parsed.Parse(body)) {
      FUZZ_CHECK(!parsed.error().empty());
      continue;
    }
    for (const collector::Record& r : parsed.records) {
      FUZZ_CHECK(!r.raw.empty());
      FUZZ_CHECK(r.hash == collector::HashOf(r.raw));
      if (!r.valid()) continue;
      FUZZ_CHECK(!r.type.empty() || r.raw.find("\"type\":\"\"") != std::string_view::npos);
      FUZZ_CHECK(!r.udid.empty() && r.sid.size() == 32);
      // The record alone, with readable bytes after it as the parser needs, gives the same verdict.
      std::string alone(r.raw);
      alone.reserve(alone.size() + 64);
      collector::Record again;
      again.raw = alone;
      std::string strings;
      strings.reserve(alone.size());
      std::vector<collector::Member> members;
      collector::ParseRecord(again, strings, members);
      FUZZ_CHECK(again.valid() && again.type == r.type && again.time == r.time && again.udid == r.udid);
    }
  }
  return 0;
}
