/*
 * Supplies a single Box2D circle fixture for a collider. A new radius goes through Rebuild, which
 * replaces the fixture, whereas a new scale only edits the radius and centre of the existing
 * shape.
 */
#include "engine/physics/CircleCollider2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"

namespace engine {
namespace {
// Scale (2, -3) makes radius 0.5 into 1.5; the absolute values keep a mirrored object's radius
// from going negative.
float ScaledRadius(float radius, Vec2 scale) { return radius * std::max(std::abs(scale.x), std::abs(scale.y)); }
}  // namespace

void CircleCollider2D::SetRadius(float radius) {
  if (!(radius >= 0.0f) || !std::isfinite(radius)) {
    Log::Error("CircleCollider2D.SetRadius: \"" + gameObject().name + "\" needs a radius >= 0; kept " +
               std::to_string(_radius));
    return;
  }
  _radius = radius;
  Rebuild();
}

int CircleCollider2D::CreateFixtures(b2Body& body, const b2FixtureDef& def, Vec2 scale,
                                     std::array<b2Fixture*, kMaxFixtures>& out) {
  b2CircleShape shape;
  shape.m_radius = ScaledRadius(_radius, scale);
  shape.m_p.Set(offset().x * scale.x, offset().y * scale.y);
  b2FixtureDef d = def;
  // CreateFixture clones the shape, so a local one is enough.
  d.shape = &shape;
  out[0] = body.CreateFixture(&d);
  return 1;
}

bool CircleCollider2D::Reshape(Vec2 scale) {
  auto* shape = static_cast<b2CircleShape*>(fixture(0)->GetShape());
  shape->m_radius = ScaledRadius(_radius, scale);
  shape->m_p.Set(offset().x * scale.x, offset().y * scale.y);
  return true;
}

}  // namespace engine
