#pragma once
#include <nlohmann/json.hpp>

namespace engine {
class Engine;
}

// Turns the scene (assets/scene.json, read by SceneFile) into the game's objects: the
// managers, the board and its walls, the launcher, the ball templates of every theme, the
// pools, the aim line, texts and effects. The same builder serves the app, the tests and the
// benchmarks.
class SceneBuilder {
public:
  // Builds the scene; call it between Engine::BeginLoad and EndLoad (it opens and closes the
  // load itself when called outside one). Missing or bad values are logged and take their
  // defaults; false when the scene is unusable (not an object, no themes).
  static bool Build(engine::Engine& engine, const nlohmann::json& scene);
  // How tall (height / width) a window's logical screen may grow past 9:16 to fill a tall
  // screen (screen.tallestAspect); 0 keeps 9:16 and letterboxes.
  static float TallestAspect(const nlohmann::json& scene);
};
