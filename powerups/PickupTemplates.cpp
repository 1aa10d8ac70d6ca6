#include "powerups/PickupTemplates.h"

#include <algorithm>
#include <string>

#include "board/ForceAreaController.h"
#include "engine/BoxCollider2D.h"
#include "engine/CircleCollider2D.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "powerups/CollectableController.h"
#include "powerups/CollectablePool.h"
#include "presentation/ParticleEffect.h"

using engine::GameObject;
using engine::Log;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace {

const json& SectionOf(const json& scene, const char* name) {
  static const json empty = json::object();
  auto it = scene.find(name);
  if (it == scene.end()) return empty;
  if (!it->is_object() && !it->is_array()) {
    Log::Warning(std::string("Scene: \"") + name + "\" has the wrong kind; its defaults are used");
    return empty;
  }
  return *it;
}

// Two or three numbers; anything else leaves `out` as it was.
bool ReadVector(const json& object, const char* key, Vec3& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->size() < 2 || it->size() > 3) return false;
  Vec3 v(0.0f);
  for (size_t i = 0; i < it->size(); ++i)
    if (engine::FitNumber((*it)[i], -1.0e6f, 1.0e6f, v[int(i)]) != engine::NumberFit::Fits) return false;
  out = v;
  return true;
}

GameObject& PickupTemplate(engine::Engine& engine, const std::string& name, int type, float radius,
                           const std::string& sprite) {
  GameObject& t = engine.CreateTemplate(name);
  t.tag = "Collectable";
  auto& trigger = t.AddComponent<engine::CircleCollider2D>();
  trigger.SetRadius(radius);
  trigger.SetTrigger(true);
  auto& pickup = t.AddComponent<CollectableController>();
  pickup.type = type;
  pickup.poolIndex = type;
  GameObject& self = engine.CreateObject("Self", &t);
  self.AddComponent<engine::Image>().sprite = sprite;
  GameObject& ring = engine.CreateObject("Circle", &self);
  auto& circle = ring.AddComponent<engine::Image>();
  circle.sprite = "pickup_ring";
  circle.type = engine::ImageType::Filled;
  circle.fillMethod = engine::FillMethod::Radial360;
  GameObject& burst = engine.CreateObject("DestroyParticles", &t);
  burst.AddComponent<ParticleEffect>().duration = 0.5f;
  t.SetActive(false);
  return t;
}

}  // namespace

CollectablePool& PickupTemplates::Build(engine::Engine& engine, const json& scene) {
  const json& section = SectionOf(scene, "collectables");
  float radius = 0.45f;
  int copies = 20;
  if (section.is_object()) {
    // A pickup smaller than a speck or larger than the board, or more copies than a board can
    // show, is a slip of the maker's hand: the defaults stand.
    auto in = [&](const char* key, auto& out, auto lo, auto hi) {
      auto it = section.find(key);
      if (it == section.end()) return;
      auto v = out;
      if (engine::FitNumber(*it, lo, hi, v) == engine::NumberFit::Fits) out = v;
      else
        Log::Warning(std::string("Scene: collectables.") + key + " should be a number from " + std::to_string(lo) +
                     " to " + std::to_string(hi) + "; the default is used");
    };
    in("radius", radius, 0.05f, 5.0f);
    in("maxObjectCount", copies, 1, 1000);
  }
  GameObject& poolObject = engine.CreateObject("Powerups");
  auto& pool = poolObject.AddComponent<CollectablePool>();
  pool.maxObjectCount = std::max(1, copies);
  pool.collectablesParent = &poolObject.transform();
  pool.collectablePrefabs = {&PickupTemplate(engine, "PowerupCollectable", 0, radius, "pickup_powerup"),
                             &PickupTemplate(engine, "BallCollectable", 1, radius, "pickup_ball")};

  const json& areas = SectionOf(scene, "forceAreas");
  if (!areas.is_array()) return pool;
  for (const json& a : areas) {
    Vec3 position(0.0f), size(1.0f), direction(0.0f, 0.0f, 1.0f);
    float power = 1.0f;
    if (!a.is_object() || !ReadVector(a, "position", position) || !ReadVector(a, "size", size)) {
      Log::Warning("Scene: a force area needs a position and a size; it is left out");
      continue;
    }
    ReadVector(a, "forceDirection", direction);
    engine::ReadMember(a, "forcePower", power);
    GameObject& area = engine.CreateObject("ForceArea", nullptr);
    area.transform().SetPosition(position);
    auto& box = area.AddComponent<engine::BoxCollider2D>();
    box.SetSize(Vec2(size));
    box.SetTrigger(true);
    auto& force = area.AddComponent<ForceAreaController>();
    force.forceDirection = direction;
    force.forcePower = power;
  }
  return pool;
}
