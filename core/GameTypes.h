#pragma once
#include <string_view>

// Values the game's components share; their integer values are stored and reported.
enum class GameState { PreGame = 0, Game = 1, GameOver = 2 };

enum class LifeMode { TurnBased = 0, Timed = 1 };

enum class ThemeType { None = -1, Abstract = 0, Fruits = 1, Billiards = 2, Hockey = 3 };

constexpr int kThemeCount = 4;

inline std::string_view ThemeName(ThemeType theme) {
  switch (theme) {
    case ThemeType::None: return "None";
    case ThemeType::Abstract: return "Abstract";
    case ThemeType::Fruits: return "Fruits";
    case ThemeType::Billiards: return "Billiards";
    case ThemeType::Hockey: return "Hockey";
  }
  return "Unknown";
}

inline std::string_view GameStateName(GameState state) {
  switch (state) {
    case GameState::PreGame: return "PreGame";
    case GameState::Game: return "Game";
    case GameState::GameOver: return "GameOver";
  }
  return "Unknown";
}
