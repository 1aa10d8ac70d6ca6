#pragma once
#include <vector>

#include "engine/physics/Collider2D.h"

namespace engine {

// A chain of line segments through points (local space, plus offset, scaled with the
// object), as for walls. It has no inside, so nothing ever overlaps it, and it collides
// from both sides unless oneSided, where only the right of each segment (seen walking the
// points in order) collides: the inside of a clockwise loop.
class EdgeCollider2D : public ComponentT<EdgeCollider2D, Collider2D> {
public:
  const std::vector<Vec2>& points() const { return _points; }
  void SetPoints(std::vector<Vec2> points);
  // Joins the last point back to the first.
  bool loop() const { return _loop; }
  void SetLoop(bool loop);
  bool oneSided() const { return _oneSided; }
  void SetOneSided(bool oneSided);

protected:
  int CreateFixtures(b2Body& body, const b2FixtureDef& def, Vec2 scale,
                     std::array<b2Fixture*, kMaxFixtures>& out) override;

private:
  std::vector<Vec2> _points{{-0.5f, 0.0f}, {0.5f, 0.0f}};
  bool _loop = false;
  bool _oneSided = false;
};

}  // namespace engine
