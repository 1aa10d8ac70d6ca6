#pragma once
#include <array>
#include <string_view>

// Values the game's components share; their integer values are stored and reported.
enum class GameState { PreGame = 0, Game = 1, GameOver = 2 };

enum class LifeMode { TurnBased = 0, Timed = 1 };

enum class ThemeType { None = -1, Abstract = 0, Fruits = 1, Billiards = 2, Hockey = 3 };

// The themes, one entry each in ThemeType order: the one place a theme is described in code.
// Its looks, ball names and board come from the scene's "themes" entry of the same index;
// its drawing from render/'s painters of the same index (both checked against this table).
struct ThemeInfo {
  ThemeType type;
  std::string_view name;
  bool ballsCastShadows;  // false: the balls are flat pictures on the board
  bool flatBalls;         // the balls lie flat (pucks): no roll, no sphere shading
};

inline constexpr auto kThemes = [] {
  constexpr std::array shipped{
      ThemeInfo{ThemeType::Abstract, "Abstract", true, false},
      ThemeInfo{ThemeType::Fruits, "Fruits", false, false},
      ThemeInfo{ThemeType::Billiards, "Billiards", true, false},
      ThemeInfo{ThemeType::Hockey, "Hockey", true, true},
  };
#ifdef ORBVANE_EXTRA_TEST_THEME
  // Only in the test build that shows a new theme needs no more than its entry here: one more
  // after the last shipped theme, whichever that is.
  std::array<ThemeInfo, shipped.size() + 1> all{};
  for (size_t i = 0; i < shipped.size(); ++i) all[i] = shipped[i];
  all.back() = ThemeInfo{ThemeType(shipped.size()), "Extra", true, false};
  return all;
#else
  return shipped;
#endif
}();

constexpr int kThemeCount = int(kThemes.size());

constexpr bool ThemesInOrder() {
  for (int i = 0; i < kThemeCount; ++i)
    if (int(kThemes[size_t(i)].type) != i) return false;
  return true;
}
static_assert(ThemesInOrder(), "kThemes lists every theme once, in ThemeType order");

constexpr bool IsTheme(int value) { return value >= 0 && value < kThemeCount; }

// The table entry of a theme; the first theme's for None or a value outside the table.
constexpr const ThemeInfo& ThemeOf(ThemeType theme) {
  return kThemes[size_t(IsTheme(int(theme)) ? int(theme) : 0)];
}

constexpr std::string_view ThemeName(ThemeType theme) {
  if (theme == ThemeType::None) return "None";
  return IsTheme(int(theme)) ? kThemes[size_t(theme)].name : "Unknown";
}

inline std::string_view GameStateName(GameState state) {
  switch (state) {
    case GameState::PreGame: return "PreGame";
    case GameState::Game: return "Game";
    case GameState::GameOver: return "GameOver";
  }
  return "Unknown";
}
