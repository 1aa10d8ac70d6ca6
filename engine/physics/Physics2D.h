#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "engine/physics/Collider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/base/Math.h"
#include "engine/physics/Rigidbody2D.h"

class b2World;
class b2Body;
class b2Contact;
class b2Fixture;

namespace engine {

class Engine;
class GameObject;
class Transform;

// The one Box2D body of an object with physics components: its Rigidbody2D's, or a static
// body for colliders without one. Internal to the physics module.
struct PhysicsBody {
  GameObject* object = nullptr;
  b2Body* body = nullptr;
  Rigidbody2D* rigidbody = nullptr;
  std::vector<Collider2D*> colliders;
  // The pose last exchanged with the transform, to tell code moves from our own writes.
  Transform* parent = nullptr;
  uint32_t version = 0;
  uint32_t parentVersions = 0;
  Vec3 parentPosition{0.0f};
  Quat parentRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 parentScale{1.0f};
  bool parentIsIdentity = true;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec2 scale{1.0f};
  float angle = 0.0f;
  bool enabled = false;
  // Taking no part in a step, the body leaves Box2D's body list (see Physics2D::Relist).
  bool parked = false;
  uint64_t order = 0;        // creation order: Box2D lists bodies newest first
  uint64_t parkedAtStep = 0;
  // MovePosition: kinematic bodies get the velocity that reaches the target in one step.
  bool moveRequested = false;
  bool restoreVelocity = false;
  Vec2 moveTarget{0.0f};
  Vec2 savedVelocity{0.0f};
};

// The 2-D physics world (Box2D 2.4), owned by the Engine. Bodies and fixtures come and go
// with the Rigidbody2D and Collider2D components; only active, enabled objects take part.
// Box2D forbids changing the world inside its own callbacks, so contacts are only recorded
// during the solver and delivered to components right after it, in a stable order.
class Physics2D {
public:
  static constexpr int kLayerCount = 32;
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

  explicit Physics2D(Engine& engine);
  ~Physics2D();
  Physics2D(const Physics2D&) = delete;
  Physics2D& operator=(const Physics2D&) = delete;

  // One fixed step, in this order: transforms moved by code teleport their bodies;
  // OnTriggerStay2D for every overlapping trigger pair; the Box2D step; bodies write
  // their pose back; then OnTriggerEnter2D / OnCollisionEnter2D for the pairs that began.
  // Continuous forces (Rigidbody2D::AddForce) are held by Box2D until this step uses them.
  void Step(float dt);

  Vec2 gravity() const;
  void SetGravity(Vec2 gravity);  // (0, 0) by default: the world is seen from above

  // The layer collision matrix; symmetric, everything collides by default.
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;
  // The layers an object on this layer collides with, as a mask.
  uint32_t GetLayerCollisionMask(int layer) const;
  // Re-applies the object's layer to its colliders (after GameObject::SetLayer).
  void RefreshFilter(GameObject& object);

  // LayerMask({8, 9}) == 768.
  static uint32_t LayerMask(std::initializer_list<int> layers);

  // Whether queries report trigger colliders.
  bool queriesHitTriggers = false;

  // The first collider a circle of this radius touches when moved from origin along
  // direction for distance. A collider it overlaps at origin, or touches there and moves
  // into, is hit at distance 0; one it only touches and leaves is no hit.
  std::optional<RaycastHit2D> CircleCast(Vec2 origin, float radius, Vec2 direction, float distance,
                                         uint32_t layerMask = kAllLayers);
  // The first collider a ray meets; one the ray starts inside is not hit.
  std::optional<RaycastHit2D> Raycast(Vec2 origin, Vec2 direction, float distance,
                                      uint32_t layerMask = kAllLayers);
  // A collider overlapping the circle (the earliest made, when several do), or null.
  Collider2D* OverlapCircle(Vec2 centre, float radius, uint32_t layerMask = kAllLayers);
  // Replaces out's contents with every overlapping collider, earliest made first.
  int OverlapCircleAll(Vec2 centre, float radius, uint32_t layerMask, std::vector<Collider2D*>& out);

  // Box2D bodies that exist (enabled or not); for tests and diagnostics.
  int bodyCount() const;
  // Of those, the ones a step visits; for tests and diagnostics.
  int steppedBodyCount() const;
  // Collider pairs currently touching or overlapping.
  int touchingPairCount() const;

private:
  friend class Rigidbody2D;
  friend class Collider2D;
  class Listener;
  struct Event;
  struct Pair;
  struct Enter;
  struct Key;

  // Components
  void AttachRigidbody(Rigidbody2D& rigidbody);
  void DetachRigidbody(Rigidbody2D& rigidbody);
  void AttachCollider(Collider2D& collider);
  void DetachCollider(Collider2D& collider);
  PhysicsBody& BodyFor(GameObject& object, Rigidbody2D* rigidbody);
  void DestroyBody(PhysicsBody& body);
  void RefreshBody(PhysicsBody& body);
  void BuildFixtures(Collider2D& collider);
  void DestroyFixtures(Collider2D& collider);
  void RebuildCollider(Collider2D& collider);
  void UpdateMass(PhysicsBody& body);
  void ApplyBodyType(PhysicsBody& body);
  void WakeTouching(PhysicsBody& body);
  void ApplyFilter(Collider2D& collider);
  void Relist(PhysicsBody& body);
  void Park(PhysicsBody& body);
  void Unpark(PhysicsBody& body);

  // Sync
  void ReadPose(PhysicsBody& body, bool teleport);
  void SyncTransformsToBodies(float dt);
  void SyncBodiesToTransforms();
  void ReshapeColliders(PhysicsBody& body);

  // Events
  void Record(b2Contact* contact, bool begin);
  void ProcessEvents();
  void DispatchEnters();
  void DispatchTriggerStays();
  void DropPairs(Collider2D& collider);
  bool Live(const Collider2D& collider) const;

  // Queries
  bool Accepts(const b2Fixture& fixture, uint32_t layerMask, bool primaryOnly) const;
  template <class Report>
  void QueryCircle(Vec2 centre, float radius, uint32_t layerMask, Report&& report) const;

  std::unique_ptr<b2World> _world;
  std::unique_ptr<Listener> _listener;
  std::vector<std::unique_ptr<PhysicsBody>> _bodies;  // in creation order
  std::vector<PhysicsBody*> _enabled;                 // the same order, those in the world
  std::vector<Event> _events;
  std::vector<Pair> _pairs;
  std::vector<Enter> _enters;
  std::array<uint32_t, kLayerCount> _layerMasks;
  uint32_t _batch = 0;
  uint64_t _nextOrder = 0;
  uint64_t _steps = 0;
  bool _stepping = false;
  bool _muted = false;  // our own removals: their pairs are dropped without callbacks
  bool _pairsDirty = false;
};

}  // namespace engine
