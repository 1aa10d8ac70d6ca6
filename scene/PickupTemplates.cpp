/*
 * Builds the two kinds of pickup as inactive templates, hands them to a new pool, then creates the
 * board's force areas from the same scene. The pool is returned whether or not the scene lists any
 * areas, and an incomplete area is skipped without stopping the ones after it.
 */
#include "scene/PickupTemplates.h"

#include <algorithm>
#include <optional>
#include <string>

#include "board/ForceAreaController.h"
#include "scene/SceneFile.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/base/Log.h"
#include "engine/scene/Transform.h"
#include "pickups/CollectableController.h"
#include "pickups/CollectablePool.h"
#include "effects/ParticleEffect.h"

using engine::GameObject;
using engine::Log;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace {

GameObject& PickupTemplate(engine::Engine& engine, const std::string& name, int type, float radius,
                           const std::string& sprite) {
  GameObject& t = engine.CreateTemplate(name);
  t.tag = "Collectable";
  auto& trigger = t.AddComponent<engine::CircleCollider2D>();
  trigger.SetRadius(radius);
  // A trigger reports the overlap without deflecting the ball that rolls through it.
  trigger.SetTrigger(true);
  auto& pickup = t.AddComponent<CollectableController>();
  pickup.type = type;
  // The index matches the template's place in collectablePrefabs, 0 for the power-up and 1 for the
  // ball, so reordering that list means changing the types passed with it.
  pickup.poolIndex = type;
  GameObject& self = engine.CreateObject("Self", &t);
  self.AddComponent<engine::Image>().sprite = sprite;
  GameObject& ring = engine.CreateObject("Circle", &self);
  auto& circle = ring.AddComponent<engine::Image>();
  circle.sprite = "pickup_ring";
  // A radially filled image can be drawn as a part of the circle, which a plain one cannot.
  circle.type = engine::ImageType::Filled;
  circle.fillMethod = engine::FillMethod::Radial360;
  GameObject& burst = engine.CreateObject("DestroyParticles", &t);
  burst.AddComponent<ParticleEffect>().duration = 0.5f;
  t.SetActive(false);
  return t;
}

}  // namespace

CollectablePool& PickupTemplates::Build(engine::Engine& engine, const json& scene) {
  const SceneSection section(scene, "collectables");
  // A pickup smaller than a speck or larger than the board, or more copies than a board can
  // show, is a slip of the maker's hand: the defaults stand.
  const float radius = section.Float("radius", 0.45f, 0.05f, 5.0f);
  GameObject& poolObject = engine.CreateObject("Powerups");
  auto& pool = poolObject.AddComponent<CollectablePool>();
  pool.maxObjectCount = section.Int("maxObjectCount", pool.maxObjectCount, 1, 1000);
  pool.collectablesParent = &poolObject.transform();
  pool.collectablePrefabs = {&PickupTemplate(engine, "PowerupCollectable", 0, radius, "pickup_powerup"),
                             &PickupTemplate(engine, "BallCollectable", 1, radius, "pickup_ball")};

  const json* areas = SceneSection::List(scene, "forceAreas");
  if (!areas) return pool;
  // Entries past the length cap are ignored, while those before it are still built.
  for (size_t i = 0; i < areas->size() && i < SceneSection::kMaxListLength; ++i) {
    const json& a = (*areas)[i];
    const SceneSection area = SceneSection::Of(a, "forceAreas[" + std::to_string(i) + "]");
    const std::optional<Vec3> position = area.OptionalVector("position");
    const std::optional<Vec3> size = area.OptionalVector("size");
    // Neither value has a sensible default: a guessed one would put an unseen force somewhere on
    // the board. The check comes before the object is created, so a rejected entry leaves nothing
    // behind.
    if (!position || !size) {
      Log::Warning("Scene: a force area needs a position and a size; it is left out");
      continue;
    }
    const Vec3 direction = area.Vector("forceDirection", Vec3(0.0f, 0.0f, 1.0f));
    const float power = area.Float("forcePower", 1.0f);
    GameObject& object = engine.CreateObject("ForceArea", nullptr);
    object.transform().SetPosition(*position);
    auto& box = object.AddComponent<engine::BoxCollider2D>();
    // The collider is flat, so the third component of the size is dropped.
    box.SetSize(Vec2(*size));
    box.SetTrigger(true);
    auto& force = object.AddComponent<ForceAreaController>();
    force.forceDirection = direction;
    force.forcePower = power;
  }
  return pool;
}
