#pragma once
#include <nlohmann/json.hpp>

class GameController;

// The game as data, for the command line's --dump-state, the bots' tests and the browser's
// debug hook. Kept out of the game controller so its header needs no JSON.
namespace StateDump {

// State, score, best score, charge, counter, queue types, board balls (type, x, y, vx, vy),
// power-up stocks, theme and highest merge, then what DescribePowerups adds.
nlohmann::ordered_json DescribeState(const GameController& game);
// Pickups on the board, the health bar's fill and the panels shown.
void DescribePowerups(const GameController& game, nlohmann::ordered_json& o);

}  // namespace StateDump
