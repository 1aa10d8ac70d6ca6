#pragma once
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string_view>

namespace engine {
class Engine;
}

// Turns the scene file (assets/scene.json) into the game's objects: the managers, the board
// and its walls, the launcher, the ball templates of every theme, the pools, the aim line,
// texts and effects. The same builder serves the app, the tests and the benchmarks.
class SceneBuilder {
public:
  // Builds the scene; call it between Engine::BeginLoad and EndLoad (it opens and closes the
  // load itself when called outside one). Missing or bad values are logged and take their
  // defaults; false when the scene is unusable (not an object, no themes).
  static bool Build(engine::Engine& engine, const nlohmann::json& scene);
  // Reads and parses a scene file; nullopt (logged) when it cannot.
  static std::optional<nlohmann::json> LoadFile(const std::filesystem::path& file);
  // Sets one value of a loaded scene, for trying a tuning without editing the file.
  // `path` is dotted: "game.startingBallCount", "game.ballSpawnRates.3" (an array element), or
  // a key alone when exactly one section holds it ("startingBallCount"). `value` is JSON
  // (5, 2.5, true, [0,0,1]); anything else is taken as a string. A new value must keep the
  // kind of the one it replaces; a key the scene lacks is added only under its full path.
  // False, with a log line saying why, when the override cannot be applied.
  static bool ApplyOverride(nlohmann::json& scene, std::string_view path, std::string_view value);
};
