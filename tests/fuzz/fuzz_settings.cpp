// Deployment settings: settings.json's text, then each line of the input as a --set key=value
// override, read back the way the game reads its settings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/Settings.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::Settings settings;
  settings.LoadText(text, "settings.json");
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    settings.ApplyOverride(text.substr(0, newline));
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  }
  for (const auto& [key, value] : settings.values()) {
    const float f = settings.GetFloat(key, 1.5f);
    FUZZ_CHECK(std::isfinite(f));
    const float ranged = settings.GetFloat(key, 30.0f, 0.0f, 3600.0f);
    FUZZ_CHECK(ranged >= 0.0f && ranged <= 3600.0f);
    const int i = settings.GetInt(key, 7, -5, 5);
    FUZZ_CHECK(i == 7 || (i >= -5 && i <= 5));
    settings.GetInt(key, 0);
    settings.GetBool(key, false);
    FUZZ_CHECK(settings.GetString(key) == value);
  }
  return 0;
}
