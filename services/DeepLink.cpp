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

BoundedLink BoundDeepLink(std::string_view url) {
  const std::string_view head = url.substr(0, kMaxDeepLinkBytes);
  const size_t question = head.find('?');
  const size_t hash = head.find('#');
  size_t members = 0;
  if (question != std::string_view::npos && question < hash) {
    // Non-empty segments, as the query parser counts members.
    const std::string_view query = head.substr(question + 1, hash == std::string_view::npos ? hash : hash - question - 1);
    size_t start = 0;
    for (size_t i = 0; i <= query.size(); ++i) {
      if (i < query.size() && query[i] != '&') continue;
      if (i > start) ++members;
      start = i + 1;
    }
  }
  if (url.size() <= kMaxDeepLinkBytes && members <= kMaxDeepLinkMembers) return {std::string(url), false};
  std::string_view kept = hash == std::string_view::npos ? head : head.substr(0, hash);
  if (question != std::string_view::npos && question < kept.size()) {
    // A member cut by the byte limit is dropped whole, and so is every member past the 64th.
    size_t end = kept.size(), counted = 0, start = question + 1;
    const bool cutInside = url.size() > kMaxDeepLinkBytes && (hash == std::string_view::npos || hash >= head.size());
    for (size_t i = start; i <= kept.size(); ++i) {
      if (i < kept.size() && kept[i] != '&') continue;
      const bool whole = i < kept.size() || !cutInside || url[i] == '&' || url[i] == '#';
      if (i > start && (++counted > kMaxDeepLinkMembers || !whole)) {
        end = start;
        break;
      }
      start = i + 1;
    }
    kept = kept.substr(0, end);
  }
  return {std::string(kept), true};
}
