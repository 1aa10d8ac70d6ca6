#pragma once
#include <nlohmann/json.hpp>

namespace engine {
class Engine;
}
class CollectablePool;

// Builds the pickup templates and their pool from the scene's "collectables" section, and
// the board's force areas from "forceAreas".
class PickupTemplates {
public:
  static CollectablePool& Build(engine::Engine& engine, const nlohmann::json& scene);
};
