// The user-properties file ("mb_an_us"): any bytes give a refusal or a map that encodes back to
// the same bytes' meaning (keys, order, values and kinds), never a crash or a quadratic stall.
// What the library then uses of it passes the property rules: no A/B or default-field name, no
// oversized entry, no more than the limit, and nothing but the refused keys left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/RecordRules.h"
#include "analytics/UserPropertiesFile.h"

using Marrowby::Analytics::RecordRules;
using Marrowby::Analytics::UserPropertiesFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto map = UserPropertiesFile::Decode(bytes, error);
  if (!map) {
    if (error.empty()) std::abort();  // every refusal says why
    return 0;
  }
  const std::string encoded = UserPropertiesFile::Encode(*map);
  // Compared as bytes: a stored NaN is kept bit for bit but never equals itself.
  const auto again = UserPropertiesFile::Decode(encoded, error);
  if (!again || again->size() != map->size() || UserPropertiesFile::Encode(*again) != encoded) std::abort();
  std::vector<std::string> refused;
  const auto kept = RecordRules::AdmitUserProperties(*map, refused);
  if (kept.size() + refused.size() != map->size() || kept.size() > RecordRules::kMaxUserProperties) std::abort();
  for (const auto& [key, value] : kept)
    if (key.starts_with("ab_") || RecordRules::IsDefaultField(key) || !RecordRules::UserPropertyRefusal(key, value).empty())
      std::abort();
  return 0;
}
