#pragma once
#include <string>
#include <utility>
#include <vector>

// The theme a deep link's query asks for: one of kThemes, -1 for a random one, or -2 when the
// "theme" member is missing, repeated, not a whole decimal number, or names no board.
int ThemeOfQuery(const std::vector<std::pair<std::string, std::string>>& query);
