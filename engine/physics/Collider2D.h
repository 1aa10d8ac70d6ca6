#pragma once
#include <array>
#include <cstdint>

#include "engine/physics/Collision2D.h"
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

class b2Body;
class b2Fixture;
struct b2FixtureDef;

namespace engine {

struct PhysicsBody;

// The shape of an object for physics: the fixture(s) of its Rigidbody2D's body, or of a
// static body of its own when the object has none. Disabling the component removes the
// fixtures; deactivating the object takes its whole body out of the world.
class Collider2D : public Component {
public:
  Collider2D();
  Collider2D(const Collider2D& other);  // the settings, never the fixtures
  ~Collider2D() override;

  // A trigger (Box2D sensor) reports overlaps and never pushes.
  bool isTrigger() const { return _isTrigger; }
  void SetTrigger(bool trigger);
  const PhysicsMaterial2D& material() const { return _material; }
  void SetMaterial(const PhysicsMaterial2D& material);
  // The shape's centre in the object's local space.
  Vec2 offset() const { return _offset; }
  void SetOffset(Vec2 offset);

  Rigidbody2D* attachedRigidbody() const;
  // In the world right now: enabled, its object active and its body simulated.
  bool isSimulated() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

protected:
  static constexpr int kMaxFixtures = 2;
  // Adds this collider's shapes to body, sized for the object's world scale; returns how
  // many fixtures it made (0 when the settings give no valid shape: it logs why).
  virtual int CreateFixtures(b2Body& body, const b2FixtureDef& def, Vec2 scale,
                             std::array<b2Fixture*, kMaxFixtures>& out) = 0;
  // Resizes the existing fixtures in place for a new scale, keeping their contacts; false
  // when they must be made again instead.
  virtual bool Reshape(Vec2 /*scale*/) { return false; }
  // A shape setting changed: make the fixtures again if they exist.
  void Rebuild();
  b2Fixture* fixture(int index) const { return index < _fixtureCount ? _fixtures[size_t(index)] : nullptr; }
  int fixtureCount() const { return _fixtureCount; }

private:
  friend class Physics2D;

  bool _isTrigger = false;
  PhysicsMaterial2D _material;
  Vec2 _offset{0.0f};
  uint64_t _serial;  // construction order: the stable order of contact callbacks
  // Box2D 2.4 filters on 16 bits; our 32 layers are filtered on these instead.
  uint32_t _category = 1;
  uint32_t _collidesWith = 0xFFFFFFFFu;
  PhysicsBody* _body = nullptr;
  std::array<b2Fixture*, kMaxFixtures> _fixtures{};
  int _fixtureCount = 0;
};

}  // namespace engine
