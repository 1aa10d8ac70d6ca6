// The user-properties file ("mb_an_us"): any bytes give a refusal or a map that encodes back to
// the same bytes' meaning (keys, order, values and kinds), never a crash or a quadratic stall.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analytics/UserPropertiesFile.h"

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
  return 0;
}
