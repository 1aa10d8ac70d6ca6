#pragma once
#include <nlohmann/json.hpp>

namespace engine {
class Engine;
class GameObject;
}  // namespace engine
class UIController;
class TutorialController;

// Builds the HUD, the panels and the tutorial hints on the game's canvas: each panel of the
// interface (ui/panels/) builds its own widgets and binds them to its handlers, here in drawing
// order, with the layouts of the scene's "hud" section. A widget the section leaves out keeps
// its panel's layout.
class HudBuilder {
public:
  static void Build(engine::Engine& engine, const nlohmann::json& scene, engine::GameObject& canvas, UIController& ui,
                    TutorialController& tutorial);
};
