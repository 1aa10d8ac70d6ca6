#pragma once
// The JSON types by declaration only: the game controller holds a GameSaveData, and its many
// includers need no JSON.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/BallData.h"
#include "core/Powerups.h"
#include "core/SessionStats.h"

namespace engine {
class CheckedReader;
}

// The saved session: the board balls in board order, then the launcher queue from the
// launcher ball on, with the numbers of the game.
struct GameSaveData {
  // What a stored stock or counter may hold; beyond is damage, and is read as the bound.
  static constexpr int kMaxStock = 9999;
  static constexpr int kMaxCounter = 1000000;

  int currentScore = 0;
  float currentHealth = 0.0f;
  int currentBallCount = 0;
  // Each power-up's stock, written as its table entry's `saveField`, in table order.
  PowerupCounts powerupCounts;
  bool alreadyContinuedWithAd = false;
  std::vector<BallData> balls;
  SessionStats stats;

  bool operator==(const GameSaveData&) const = default;

  // Members in declaration order; vectors as {"x", "y", "z"}.
  nlohmann::ordered_json ToJson() const;
  // The file's text, indented two spaces per level.
  std::string ToText() const;
  // Name-matched: a missing member keeps its zero value, unknown members are ignored. Text
  // that is not a JSON object gives nullopt with the reason in `error`; never throws.
  // Every number is range-checked: the score, stocks, counters, charge and coordinates are
  // saturated into what they can hold (a score of 1e10 reads as the int maximum, a negative
  // stock as 0) and a member of the wrong kind is ignored; `problems` gets one line per kind
  // of such damage, naming the field.
  static std::optional<GameSaveData> FromText(std::string_view text, std::string& error,
                                              std::vector<std::string>* problems = nullptr);
  static GameSaveData FromJson(const nlohmann::json& object, engine::CheckedReader& reader);
  static GameSaveData FromJson(const nlohmann::json& object);
};
