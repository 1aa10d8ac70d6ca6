#pragma once
#include "engine/physics/Collider2D.h"

namespace engine {

// An axis-aligned box in the object's local space, scaled with the object.
class BoxCollider2D : public ComponentT<BoxCollider2D, Collider2D> {
public:
  Vec2 size() const { return _size; }
  void SetSize(Vec2 size);

protected:
  int CreateFixtures(b2Body& body, const b2FixtureDef& def, Vec2 scale,
                     std::array<b2Fixture*, kMaxFixtures>& out) override;
  bool Reshape(Vec2 scale) override;

private:
  Vec2 _size{1.0f};
};

}  // namespace engine
