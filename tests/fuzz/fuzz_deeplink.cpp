// Deep links ("orbvane://play?theme=2"): the bound put on them before parsing, URL and query
// parsing, the theme they ask for, and the members they give "DeepLinkReceived": one per query
// member (no value lost), each name once as written and none the record's own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analytics/RecordRules.h"
#include "analytics/Utf8.h"
#include "engine/net/Url.h"
#include "services/AnalyticsController.h"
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
  const BoundedLink bounded = BoundDeepLink(text);
  FUZZ_CHECK(bounded.text.size() <= kMaxDeepLinkBytes || !bounded.cut);
  FUZZ_CHECK(bounded.cut || bounded.text == text);
  const auto url = engine::ParseUrl(bounded.text);
  if (!url) return 0;
  FUZZ_CHECK(!url->scheme.empty());
  FUZZ_CHECK(url->port >= -1 && url->port <= 65535);
  const auto query = engine::ParseQuery(url->query);
  FUZZ_CHECK(query.size() <= kMaxDeepLinkMembers);
  const int theme = ThemeOfQuery(query);
  FUZZ_CHECK(theme >= -2 && theme <= 3);
  static const Marrowby::Analytics::ParameterMap userProperties{{"channel", "store"}};
  std::vector<std::string> renamed;
  const auto parameters = AnalyticsController::DeepLinkParameters(query, userProperties, renamed);
  FUZZ_CHECK(parameters.size() == query.size());
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::string& name = parameters[i].first;
    FUZZ_CHECK(Marrowby::Analytics::Utf8::IsValid(name));
    FUZZ_CHECK(!Marrowby::Analytics::RecordRules::IsLibraryName(name) && !userProperties.Contains(name));
    FUZZ_CHECK(parameters[i].second == Marrowby::Analytics::AnalyticsValue(query[i].second));
    for (size_t j = 0; j < i; ++j) FUZZ_CHECK(parameters[j].first != name);
  }
  return 0;
}
