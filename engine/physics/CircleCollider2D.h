#pragma once
#include "engine/physics/Collider2D.h"

namespace engine {

// A circle; its radius grows with the larger of the object's x and y world scale, so a
// scale tween resizes it (in place, keeping its contacts).
class CircleCollider2D : public ComponentT<CircleCollider2D, Collider2D> {
public:
  float radius() const { return _radius; }
  void SetRadius(float radius);

protected:
  int CreateFixtures(b2Body& body, const b2FixtureDef& def, Vec2 scale,
                     std::array<b2Fixture*, kMaxFixtures>& out) override;
  bool Reshape(Vec2 scale) override;

private:
  float _radius = 0.5f;
};

}  // namespace engine
