#pragma once
// The boards the tests, the benchmarks and the screenshots share, built once here (as a
// scene's samples, benchmarks and tests share one set of scenes) so a figure, a picture and a
// check are about the same board. Free of any test framework: the benchmarks link it too.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "engine/base/Math.h"

class BallController;
class GameController;

namespace scenarios {

// assets/scene.json as shipped, read once.
const nlohmann::json& ShippedScene();

// A merge patch over the shipped scene that gives the ball pool enough copies of each type
// for a board of `ballCount` balls of `typeCount` types (it never shrinks the pool).
nlohmann::json RoomFor(int ballCount, int typeCount);

// A crowded board: every ball off the board, then `ballCount` balls of types 0..typeCount-1
// in rows across it, each moving (see KickVelocity) with its shield up, so they collide as
// balls do but never merge and the board keeps its count. `scale` < 1 shrinks them, so a
// larger count stays as crowded as 60 full-size balls (the board holds no more than that).
// Returns the balls placed (fewer when the pool ran out).
std::vector<BallController*> CrowdedBoard(GameController& game, int ballCount, int typeCount, float scale = 1.0f);

// Deterministic directions for the periodic kicks that keep a crowded board busy.
engine::Vec2 KickVelocity(int ball, int round, float speed = 7.0f);
// A fresh speed for every ball, the `round`th time.
void Kick(const std::vector<BallController*>& balls, int round);

// A theme's name as the screens' and the figures' file names spell it ("abstract").
std::string ThemeFileName(ThemeType theme);

}  // namespace scenarios
