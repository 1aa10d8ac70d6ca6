// Deep links ("orbvane://play?theme=2"): URL and query parsing and the theme they ask for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Url.h"
#include "services/DeepLink.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A query on its own, as the attribution SDK may hand one over.
  const int bare = ThemeOfQuery(engine::ParseQuery(text));
  FUZZ_CHECK(bare >= -2 && bare <= 3);
  engine::PercentDecode(text);
  const auto url = engine::ParseUrl(text);
  if (!url) return 0;
  FUZZ_CHECK(!url->scheme.empty());
  FUZZ_CHECK(url->port >= -1 && url->port <= 65535);
  const int theme = ThemeOfQuery(engine::ParseQuery(url->query));
  FUZZ_CHECK(theme >= -2 && theme <= 3);
  return 0;
}
