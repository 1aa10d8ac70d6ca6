#include "engine/physics/EdgeCollider2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"

namespace engine {

void EdgeCollider2D::SetPoints(std::vector<Vec2> points) {
  for (const Vec2& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      Log::Error("EdgeCollider2D.SetPoints: \"" + gameObject().name +
                 "\" got a point that is not finite; kept the old points");
      return;
    }
  _points = std::move(points);
  Rebuild();
}

void EdgeCollider2D::SetLoop(bool loop) {
  if (loop == _loop) return;
  _loop = loop;
  Rebuild();
}

void EdgeCollider2D::SetOneSided(bool oneSided) {
  if (oneSided == _oneSided) return;
  _oneSided = oneSided;
  Rebuild();
}

int EdgeCollider2D::CreateFixtures(b2Body& body, const b2FixtureDef& def, Vec2 scale,
                                   std::array<b2Fixture*, kMaxFixtures>& out) {
  // Box2D rejects segments shorter than its slop: repeated points are skipped.
  std::vector<b2Vec2> v;
  v.reserve(_points.size());
  for (const Vec2& p : _points) {
    const b2Vec2 q((p.x + offset().x) * scale.x, (p.y + offset().y) * scale.y);
    if (v.empty() || b2DistanceSquared(v.back(), q) > b2_linearSlop * b2_linearSlop) v.push_back(q);
  }
  if (_loop && v.size() > 1 && b2DistanceSquared(v.front(), v.back()) <= b2_linearSlop * b2_linearSlop) v.pop_back();
  const size_t needed = _loop ? 3 : 2;
  if (v.size() < needed) {
    Log::Error("EdgeCollider2D: \"" + gameObject().name + "\" has " + std::to_string(v.size()) +
               (v.size() == 1 ? " distinct point; a " : " distinct points; a ") +
               (_loop ? "loop needs 3" : "chain needs 2") + ", so it collides with nothing");
    return 0;
  }
  // A Box2D chain collides only on the right of its direction; the reversed twin covers
  // the other side.
  int made = 0;
  for (int side = 0; side < (_oneSided ? 1 : 2); ++side) {
    if (side == 1) std::reverse(v.begin(), v.end());
    b2ChainShape chain;
    const int n = int(v.size());
    if (_loop) {
      chain.CreateLoop(v.data(), n);
    } else {
      // Ghost vertices straight on from the ends, so the end segments are not bumpy.
      chain.CreateChain(v.data(), n, v[0] + (v[0] - v[1]), v[size_t(n - 1)] + (v[size_t(n - 1)] - v[size_t(n - 2)]));
    }
    b2FixtureDef d = def;
    d.shape = &chain;
    out[size_t(made++)] = body.CreateFixture(&d);
  }
  return made;
}

}  // namespace engine
