#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The theme a deep link's query asks for: one of kThemes, -1 for a random one, or -2 when the
// "theme" member is missing, repeated, not a whole decimal number, or names no board.
int ThemeOfQuery(const std::vector<std::pair<std::string, std::string>>& query);

// A link comes from outside: before anything parses it, it is cut to its first
// kMaxDeepLinkMembers query members within kMaxDeepLinkBytes (the fragment goes too when
// anything is cut). Looks at no more than those bytes, whatever the link's length.
inline constexpr size_t kMaxDeepLinkMembers = 64;
inline constexpr size_t kMaxDeepLinkBytes = 8 * 1024;
struct BoundedLink {
  std::string text;
  bool cut = false;
};
BoundedLink BoundDeepLink(std::string_view url);
