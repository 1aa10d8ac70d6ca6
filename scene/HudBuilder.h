#pragma once
#include <nlohmann/json.hpp>

namespace engine {
class Engine;
class GameObject;
}  // namespace engine
class UIController;
class TutorialController;

// Builds the HUD, the panels and the tutorial hints on the game's canvas from the scene's
// "hud" section, and binds every button to its handler. Widgets are named so that tests and
// scripts can tap them by name; a widget the section leaves out takes its default layout.
class HudBuilder {
public:
  static void Build(engine::Engine& engine, const nlohmann::json& scene, engine::GameObject& canvas, UIController& ui,
                    TutorialController& tutorial);
};
