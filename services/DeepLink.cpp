#include "services/DeepLink.h"

#include <charconv>

#include "core/GameTypes.h"

int ThemeOfQuery(const std::vector<std::pair<std::string, std::string>>& query) {
  const std::string* value = nullptr;
  for (const auto& [name, v] : query) {
    if (name != "theme") continue;
    if (value) return -2;
    value = &v;
  }
  if (!value || value->empty()) return -2;
  int theme = 0;
  const char* end = value->data() + value->size();
  const auto [ptr, ec] = std::from_chars(value->data(), end, theme);
  if (ec != std::errc() || ptr != end) return -2;
  if (theme != int(ThemeType::None) && !IsTheme(theme)) return -2;
  return theme;
}
