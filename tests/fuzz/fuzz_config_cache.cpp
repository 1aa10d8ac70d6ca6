// The cached (and downloaded) remote configuration: any text is either refused with a reason or
// gives an interval the ad manager can use, a finite number of seconds from 0 to a day.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/ConfigManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto config = ConfigManager::Parse(text, error);
  if (!config) {
    if (error.empty()) std::abort();
    return 0;
  }
  const float interval = config->interstitialMinInterval;
  if (!std::isfinite(interval) || interval < 0.0f || double(interval) > ConfigManager::kMaxInterstitialMinInterval)
    std::abort();
  return 0;
}
