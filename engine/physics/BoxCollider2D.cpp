/*
 * Turns a size, an offset and the object's scale into one Box2D polygon fixture. SetSize stores a
 * valid size and has the fixture made again, while a scale change goes through Reshape, which
 * edits the live shape; both use SetBox, so they agree on the geometry.
 */
#include "engine/physics/BoxCollider2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"

namespace engine {
namespace {
// Box2D needs a polygon with area; a box scaled to nothing (a tween from 0) stays a sliver.
float HalfExtent(float size, float scale) { return std::max(std::abs(size * scale) * 0.5f, b2_linearSlop); }

// The offset keeps the scale's sign while the extents drop it: size 2, offset 1 and scale -3 give
// half extent 3 centred at -3.
void SetBox(b2PolygonShape& shape, Vec2 size, Vec2 offset, Vec2 scale) {
  shape.SetAsBox(HalfExtent(size.x, scale.x), HalfExtent(size.y, scale.y),
                 b2Vec2(offset.x * scale.x, offset.y * scale.y), 0.0f);
}
}  // namespace

void BoxCollider2D::SetSize(Vec2 size) {
  // Written as !(x >= 0) so that NaN, which fails every comparison, is refused too.
  if (!(size.x >= 0.0f) || !(size.y >= 0.0f) || !std::isfinite(size.x) || !std::isfinite(size.y)) {
    Log::Error("BoxCollider2D.SetSize: \"" + gameObject().name + "\" needs a finite size >= 0; kept " +
               std::to_string(_size.x) + " x " + std::to_string(_size.y));
    return;
  }
  _size = size;
  Rebuild();
}

int BoxCollider2D::CreateFixtures(b2Body& body, const b2FixtureDef& def, Vec2 scale,
                                  std::array<b2Fixture*, kMaxFixtures>& out) {
  b2PolygonShape shape;
  SetBox(shape, _size, offset(), scale);
  b2FixtureDef d = def;
  d.shape = &shape;
  out[0] = body.CreateFixture(&d);
  return 1;
}

bool BoxCollider2D::Reshape(Vec2 scale) {
  // Needs an existing fixture; Physics2D skips colliders that have none before it calls this.
  SetBox(*static_cast<b2PolygonShape*>(fixture(0)->GetShape()), _size, offset(), scale);
  return true;
}

}  // namespace engine
