#include "engine/physics/Physics2D.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/physics/Collider2D.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Transform.h"

namespace engine {
namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Differences below these are float round trips through the hierarchy, not code moves.
constexpr float kPositionEpsilon = 1e-5f;
constexpr float kAngleEpsilon = 1e-5f;
// An infinite cast is clipped here: far beyond any scene, still precise in float.
constexpr float kMaxQueryDistance = 1.0e4f;
// A cast circle this close to a shape at its start, either way, is touching it, as a ball
// resting against another is.
constexpr float kStartTouchSlop = b2_linearSlop;

b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
Vec2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }

b2BodyType ToB2(RigidbodyType2D type) {
  switch (type) {
    case RigidbodyType2D::Dynamic: return b2_dynamicBody;
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
  }
  return b2_staticBody;
}

Quat RotationZ(float radians) { return Quat(std::cos(radians * 0.5f), 0.0f, 0.0f, std::sin(radians * 0.5f)); }

// The part of a rotation that turns about the world z axis, in (-pi, pi].
// |TwistAboutZ(q)| > kAngleEpsilon when |q.z| > this x q.w (q.w >= 0): tan(e / 2), which is
// e / 2 to within float rounding at this size.
constexpr float kTanHalfAngleEpsilon = kAngleEpsilon * 0.5f;

float TwistAboutZ(Quat q) {
  if (q.w < 0.0f) q = -q;
  return 2.0f * std::atan2(q.z, q.w);
}

uint32_t AncestorVersions(const Transform* t) {
  uint32_t sum = 0;
  for (; t; t = t->parent()) sum += t->version();
  return sum;
}

Collider2D* ColliderOf(const b2Fixture* fixture) {
  // Box2D 2.4 only offers the user data through a non-const fixture.
  return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The radius of a shape's surface around its core: circles are round, the rest are their
// outline (Box2D's thin polygon skin is left out, so queries see the shapes as drawn).
float SurfaceRadius(const b2Shape& shape) {
  return shape.GetType() == b2Shape::e_circle ? shape.m_radius : 0.0f;
}

// The closest points of a shape child's core and a point, and their distance.
struct Closest {
  b2Vec2 onShape;  // on the core
  b2Vec2 centre;
  float coreDistance;
};

Closest ClosestTo(const b2Shape& shape, int child, const b2Transform& xf, const b2Vec2& centre) {
  b2CircleShape point;
  point.m_radius = 0.0f;
  b2DistanceInput input;
  input.proxyA.Set(&shape, child);
  input.proxyB.Set(&point, 0);
  input.transformA = xf;
  input.transformB.Set(centre, 0.0f);
  input.useRadii = false;
  b2SimplexCache cache;
  cache.count = 0;
  b2DistanceOutput out;
  b2Distance(&out, &cache, &input);
  return {out.pointA, out.pointB, out.distance};
}

// Box2D 2.4 offers no way to take a disabled body out of the lists its step walks, nor to
// choose where a body sits in them; these reach the members involved. An explicit
// instantiation may name private members, and the friend function hands the pointer out.
template <class Tag, typename Tag::Type M>
struct Reach {
  friend typename Tag::Type MemberOf(Tag) { return M; }
};
struct BodyList {
  using Type = b2Body* b2World::*;
  friend Type MemberOf(BodyList);
};
struct PrevBody {
  using Type = b2Body* b2Body::*;
  friend Type MemberOf(PrevBody);
};
struct NextBody {
  using Type = b2Body* b2Body::*;
  friend Type MemberOf(NextBody);
};
struct Force {
  using Type = b2Vec2 b2Body::*;
  friend Type MemberOf(Force);
};
struct Torque {
  using Type = float b2Body::*;
  friend Type MemberOf(Torque);
};
template struct Reach<BodyList, &b2World::m_bodyList>;
template struct Reach<PrevBody, &b2Body::m_prev>;
template struct Reach<NextBody, &b2Body::m_next>;
template struct Reach<Force, &b2Body::m_force>;
template struct Reach<Torque, &b2Body::m_torque>;

uint64_t OrderOf(b2Body* b) { return reinterpret_cast<const PhysicsBody*>(b->GetUserData().pointer)->order; }

}  // namespace

struct Physics2D::Key {
  uint64_t lo = 0;
  uint64_t hi = 0;
  friend auto operator<=>(const Key&, const Key&) = default;
};

struct Physics2D::Event {
  Collider2D* a = nullptr;  // null: dropped after it was recorded
  Collider2D* b = nullptr;
  Vec2 point{0.0f};
  Vec2 normal{0.0f};  // from a to b
  Vec2 velocityA{0.0f};
  Vec2 velocityB{0.0f};
  bool begin = false;
  bool sensor = false;
};

// A pair of colliders touching through one or more Box2D contacts (a chain has one per segment).
struct Physics2D::Pair {
  Key key;
  Collider2D* lo = nullptr;
  Collider2D* hi = nullptr;
  int contacts = 0;
  uint32_t enteredBatch = 0;
  bool trigger = false;
  bool dead = false;
};

struct Physics2D::Enter {
  Key key;
  Collider2D* lo = nullptr;
  Collider2D* hi = nullptr;
  Vec2 point{0.0f};
  Vec2 normal{0.0f};  // from lo to hi
  Vec2 velocityLo{0.0f};
  Vec2 velocityHi{0.0f};
  bool trigger = false;
};

class Physics2D::Listener final : public b2ContactListener, public b2ContactFilter {
public:
  explicit Listener(Physics2D& physics) : _physics(physics) {}
  // Called by Box2D inside b2World::Step: record only, the world is locked.
  void BeginContact(b2Contact* contact) override { _physics.Record(contact, true); }
  void EndContact(b2Contact* contact) override { _physics.Record(contact, false); }
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const Collider2D* ca = ColliderOf(a);
    const Collider2D* cb = ColliderOf(b);
    return (ca->_category & cb->_collidesWith) != 0 && (cb->_category & ca->_collidesWith) != 0;
  }

private:
  Physics2D& _physics;
};

Physics2D::Physics2D(Engine& /*engine*/)
    : _world(std::make_unique<b2World>(b2Vec2(0.0f, 0.0f))),
      _listener(std::make_unique<Listener>(*this)) {
  _world->SetContactListener(_listener.get());
  _world->SetContactFilter(_listener.get());
  _layerMasks.fill(kAllLayers);
  // Sized for a crowded scene, so steady play never grows them.
  _events.reserve(1024);
  _pairs.reserve(1024);
  _enters.reserve(512);
  _bodies.reserve(512);
  _enabled.reserve(512);
}

Physics2D::~Physics2D() {
  // Components outliving the world (they shouldn't) must not reach into it.
  for (auto& body : _bodies) {
    if (body->rigidbody) body->rigidbody->_body = nullptr;
    for (Collider2D* c : body->colliders) {
      c->_body = nullptr;
      c->_fixtureCount = 0;
    }
  }
  // The world frees what its shapes allocated by walking its body list.
  for (auto& body : _bodies)
    if (body->parked) Unpark(*body);
  _muted = true;
  _world.reset();
}

Vec2 Physics2D::gravity() const { return FromB2(_world->GetGravity()); }

void Physics2D::SetGravity(Vec2 gravity) {
  if (!Finite(gravity)) {
    Log::Error("Physics2D.SetGravity: the gravity is not a finite vector; kept the old one");
    return;
  }
  _world->SetGravity(ToB2(gravity));
}

uint32_t Physics2D::LayerMask(std::initializer_list<int> layers) {
  uint32_t mask = 0;
  for (int layer : layers) {
    if (layer < 0 || layer >= kLayerCount) {
      Log::Error("Physics2D.LayerMask: layer " + std::to_string(layer) + " is outside 0..31; left out");
      continue;
    }
    mask |= 1u << layer;
  }
  return mask;
}

void Physics2D::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount) {
    Log::Error("Physics2D.IgnoreLayerCollision: layers " + std::to_string(layerA) + " and " +
               std::to_string(layerB) + " must be within 0..31; nothing changed");
    return;
  }
  if (ignore) {
    _layerMasks[size_t(layerA)] &= ~(1u << layerB);
    _layerMasks[size_t(layerB)] &= ~(1u << layerA);
  } else {
    _layerMasks[size_t(layerA)] |= 1u << layerB;
    _layerMasks[size_t(layerB)] |= 1u << layerA;
  }
  for (auto& body : _bodies)
    for (Collider2D* c : body->colliders) ApplyFilter(*c);
}

bool Physics2D::GetIgnoreLayerCollision(int layerA, int layerB) const {
  if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount) return false;
  return (_layerMasks[size_t(layerA)] & (1u << layerB)) == 0;
}

uint32_t Physics2D::GetLayerCollisionMask(int layer) const {
  if (layer < 0 || layer >= kLayerCount) return 0;
  return _layerMasks[size_t(layer)];
}

void Physics2D::RefreshFilter(GameObject& object) {
  for (const auto& component : object.components())
    if (auto* c = dynamic_cast<Collider2D*>(component.get()); c && c->_body) ApplyFilter(*c);
}

void Physics2D::ApplyFilter(Collider2D& collider) {
  GameObject& object = collider.gameObject();
  int layer = object.layer();
  if (layer < 0 || layer >= kLayerCount) {
    Log::Error("Physics2D: \"" + object.name + "\" is on layer " + std::to_string(layer) +
               ", outside 0..31; it collides as layer 0");
    layer = 0;
  }
  const uint32_t category = 1u << layer;
  const uint32_t mask = _layerMasks[size_t(layer)];
  if (category == collider._category && mask == collider._collidesWith) return;
  collider._category = category;
  collider._collidesWith = mask;
  // Box2D asks the contact filter again for every contact of these fixtures.
  for (int i = 0; i < collider._fixtureCount; ++i) collider._fixtures[size_t(i)]->Refilter();
}

int Physics2D::bodyCount() const { return _world->GetBodyCount(); }

int Physics2D::steppedBodyCount() const {
  int n = 0;
  for (const b2Body* b = _world->GetBodyList(); b; b = b->GetNext()) ++n;
  return n;
}

int Physics2D::touchingPairCount() const {
  int n = 0;
  for (const Pair& p : _pairs)
    if (!p.dead && p.contacts > 0) ++n;
  return n;
}

// --- bodies and fixtures

PhysicsBody& Physics2D::BodyFor(GameObject& object, Rigidbody2D* rigidbody) {
  if (rigidbody && rigidbody->_body) return *rigidbody->_body;
  for (const auto& component : object.components()) {
    auto* c = dynamic_cast<Collider2D*>(component.get());
    if (!c || !c->_body) continue;
    PhysicsBody& body = *c->_body;
    if (rigidbody && !body.rigidbody) {
      // The colliders' static body becomes the rigidbody's.
      body.rigidbody = rigidbody;
      rigidbody->_body = &body;
      ApplyBodyType(body);
      body.body->SetLinearVelocity(ToB2(rigidbody->_velocity));
      body.body->SetAngularVelocity(rigidbody->_angularVelocity * kDeg2Rad);
    }
    return body;
  }
  auto record = std::make_unique<PhysicsBody>();
  PhysicsBody& body = *record;
  body.object = &object;
  body.rigidbody = rigidbody;
  b2BodyDef def;
  def.type = b2_staticBody;
  def.enabled = false;
  def.userData.pointer = reinterpret_cast<uintptr_t>(&body);
  body.body = _world->CreateBody(&def);
  body.order = ++_nextOrder;
  Park(body);  // created disabled, listed once it takes part
  _bodies.push_back(std::move(record));
  if (rigidbody) {
    rigidbody->_body = &body;
    ApplyBodyType(body);
    body.body->SetLinearVelocity(ToB2(rigidbody->_velocity));
    body.body->SetAngularVelocity(rigidbody->_angularVelocity * kDeg2Rad);
  }
  ReadPose(body, true);
  return body;
}

void Physics2D::ApplyBodyType(PhysicsBody& body) {
  b2Body& b = *body.body;
  const Rigidbody2D* rb = body.rigidbody;
  // SetType drops the body's contacts; they end as usual and begin again at the next step.
  b.SetType(rb ? ToB2(rb->_bodyType) : b2_staticBody);
  Relist(body);
  b.SetBullet(rb && rb->_collisionDetection == CollisionDetectionMode2D::Continuous);
  b.SetFixedRotation(rb && rb->_freezeRotation);
  b.SetLinearDamping(rb ? rb->_linearDrag : 0.0f);
  b.SetAngularDamping(rb ? rb->_angularDrag : 0.0f);
  b.SetGravityScale(rb ? rb->_gravityScale : 1.0f);
  UpdateMass(body);
  WakeTouching(body);
}

// Box2D only updates contacts that have an awake moving body, so a static body that appears,
// moves or grows over sleeping bodies would never meet them: wake them.
void Physics2D::WakeTouching(PhysicsBody& body) {
  b2Body& b = *body.body;
  if (!body.enabled || b.GetType() != b2_staticBody) return;
  struct Waker {
    const b2BroadPhase& broadPhase;
    const b2Body* self;
    bool QueryCallback(int32 proxyId) {
      const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase.GetUserData(proxyId));
      b2Body* other = proxy->fixture->GetBody();
      if (other != self && other->GetType() != b2_staticBody && !other->IsAwake()) other->SetAwake(true);
      return true;
    }
  };
  const b2BroadPhase& broadPhase = _world->GetContactManager().m_broadPhase;
  Waker waker{broadPhase, &b};
  for (const b2Fixture* f = b.GetFixtureList(); f; f = f->GetNext())
    for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
      b2AABB box;
      f->GetShape()->ComputeAABB(&box, b.GetTransform(), child);
      broadPhase.Query(&waker, box);
    }
}

void Physics2D::DestroyBody(PhysicsBody& body) {
  for (Collider2D* c : body.colliders) {
    DropPairs(*c);
    c->_body = nullptr;
    c->_fixtureCount = 0;  // Box2D frees them with the body
  }
  if (body.rigidbody) body.rigidbody->_body = nullptr;
  _muted = true;
  _world->DestroyBody(body.body);
  _muted = false;
  if (body.enabled) std::erase(_enabled, &body);
  std::erase_if(_bodies, [&](const std::unique_ptr<PhysicsBody>& b) { return b.get() == &body; });
}

void Physics2D::AttachRigidbody(Rigidbody2D& rigidbody) {
  GameObject& object = rigidbody.gameObject();
  if (object.GetComponent<Rigidbody2D>() != &rigidbody) {
    Log::Error("Rigidbody2D: \"" + object.name + "\" has more than one; only the first moves the object");
    return;
  }
  PhysicsBody& body = BodyFor(object, &rigidbody);
  RefreshBody(body);
}

void Physics2D::DetachRigidbody(Rigidbody2D& rigidbody) {
  PhysicsBody* body = rigidbody._body;
  if (!body) return;
  rigidbody._body = nullptr;
  body->rigidbody = nullptr;
  if (body->colliders.empty()) {
    DestroyBody(*body);
    return;
  }
  ApplyBodyType(*body);
  RefreshBody(*body);
}

void Physics2D::AttachCollider(Collider2D& collider) {
  if (!collider._body) {
    GameObject& object = collider.gameObject();
    PhysicsBody& body = BodyFor(object, object.GetComponent<Rigidbody2D>());
    collider._body = &body;
    body.colliders.push_back(&collider);
  }
  // Fixtures outlive a deactivation of the object; only a new or re-enabled collider needs them.
  if (collider._fixtureCount == 0) BuildFixtures(collider);
  RefreshBody(*collider._body);
}

void Physics2D::DetachCollider(Collider2D& collider) {
  PhysicsBody* body = collider._body;
  if (!body) return;
  DestroyFixtures(collider);
  std::erase(body->colliders, &collider);
  collider._body = nullptr;
  if (body->colliders.empty() && !body->rigidbody) DestroyBody(*body);
}

// Brings a body in line with its components: no fixtures for disabled colliders (also those
// disabled while the object was inactive), and in the world only while its object is active
// and its rigidbody enabled and simulated.
void Physics2D::RefreshBody(PhysicsBody& body) {
  const GameObject& object = *body.object;
  const bool live = object.activeInHierarchy() && !object.isDestroyed() && !object.isTemplate();
  for (size_t i = 0; i < body.colliders.size(); ++i) {
    Collider2D& c = *body.colliders[i];
    if (!c.enabled() && c._fixtureCount > 0) DestroyFixtures(c);
  }
  const Rigidbody2D* rb = body.rigidbody;
  const bool on = live && (!rb || (rb->enabled() && rb->_simulated));
  if (on == body.enabled) return;
  if (on) {
    ReadPose(body, false);  // it may have been moved while out of the world
    body.body->SetEnabled(true);
    body.enabled = true;
    _enabled.insert(std::upper_bound(_enabled.begin(), _enabled.end(), &body,
                                     [](const PhysicsBody* a, const PhysicsBody* b) { return a->order < b->order; }),
                    &body);
    Relist(body);
    if (body.body->GetType() == b2_staticBody) WakeTouching(body);
    else body.body->SetAwake(true);
    return;
  }
  // Leaving the world ends its contacts and trigger overlaps without callbacks.
  for (Collider2D* c : body.colliders) DropPairs(*c);
  _muted = true;
  body.body->SetEnabled(false);
  _muted = false;
  body.enabled = false;
  std::erase(_enabled, &body);
  Relist(body);
}

// Box2D visits every body of its list several times a step, yet a disabled body takes no
// part in it (a pool keeps hundreds of them), nor does a static one without shapes (a ball
// waiting in the queue): they leave the list until they take part again. They keep
// everything else, and the bodies in the list keep their order, so the simulation is the
// same as with them listed.
void Physics2D::Relist(PhysicsBody& body) {
  const b2Body& b = *body.body;
  const bool takesPart = body.enabled && (b.GetType() != b2_staticBody || b.GetFixtureList() != nullptr);
  if (takesPart && body.parked) Unpark(body);
  else if (!takesPart && !body.parked) Park(body);
}

void Physics2D::Park(PhysicsBody& body) {
  if (body.parked) return;
  b2Body* b = body.body;
  b2Body*& prev = b->*MemberOf(PrevBody{});
  b2Body*& next = b->*MemberOf(NextBody{});
  if (prev) prev->*MemberOf(NextBody{}) = next;
  if (next) next->*MemberOf(PrevBody{}) = prev;
  b2Body*& head = _world.get()->*MemberOf(BodyList{});
  if (head == b) head = next;
  // Unlinked so, b2World::DestroyBody still takes it out cleanly.
  prev = next = nullptr;
  body.parked = true;
  body.parkedAtStep = _steps;
}

// Back in the list where its creation puts it, newest first as Box2D keeps it.
void Physics2D::Unpark(PhysicsBody& body) {
  if (!body.parked) return;
  b2Body* b = body.body;
  b2Body*& head = _world.get()->*MemberOf(BodyList{});
  b2Body* before = nullptr;
  b2Body* after = head;
  while (after && OrderOf(after) > body.order) {
    before = after;
    after = after->*MemberOf(NextBody{});
  }
  b->*MemberOf(PrevBody{}) = before;
  b->*MemberOf(NextBody{}) = after;
  if (before) before->*MemberOf(NextBody{}) = b;
  else head = b;
  if (after) after->*MemberOf(PrevBody{}) = b;
  // A listed body has its forces cleared at the end of every step.
  if (_steps != body.parkedAtStep) {
    (b->*MemberOf(Force{})).SetZero();
    b->*MemberOf(Torque{}) = 0.0f;
  }
  body.parked = false;
}

void Physics2D::BuildFixtures(Collider2D& collider) {
  PhysicsBody& body = *collider._body;
  ApplyFilter(collider);
  b2FixtureDef def;
  def.friction = collider._material.friction;
  def.restitution = collider._material.bounciness;
  def.isSensor = collider._isTrigger;
  def.density = 0.0f;  // UpdateMass sets it
  def.userData.pointer = reinterpret_cast<uintptr_t>(&collider);
  collider._fixtures.fill(nullptr);
  collider._fixtureCount = collider.CreateFixtures(*body.body, def, body.scale, collider._fixtures);
  Relist(body);
  UpdateMass(body);
  if (body.body->GetType() == b2_staticBody) WakeTouching(body);
  else body.body->SetAwake(true);
}

void Physics2D::DestroyFixtures(Collider2D& collider) {
  if (collider._fixtureCount == 0) return;
  PhysicsBody& body = *collider._body;
  DropPairs(collider);
  _muted = true;
  for (int i = 0; i < collider._fixtureCount; ++i) body.body->DestroyFixture(collider._fixtures[size_t(i)]);
  _muted = false;
  collider._fixtures.fill(nullptr);
  collider._fixtureCount = 0;
  Relist(body);
  UpdateMass(body);
}

void Physics2D::RebuildCollider(Collider2D& collider) {
  if (!collider._body) return;
  DestroyFixtures(collider);
  if (collider.enabled()) BuildFixtures(collider);
}

// Spreads the rigidbody's mass over its solid fixtures by area.
void Physics2D::UpdateMass(PhysicsBody& body) {
  if (!body.rigidbody) return;
  float area = 0.0f;
  for (const Collider2D* c : body.colliders)
    for (int i = 0; i < c->_fixtureCount; ++i) {
      const b2Fixture* f = c->_fixtures[size_t(i)];
      if (f->IsSensor()) continue;
      b2MassData md;
      f->GetShape()->ComputeMass(&md, 1.0f);
      area += md.mass;
    }
  const float density = area > 0.0f ? body.rigidbody->_mass / area : 0.0f;
  for (const Collider2D* c : body.colliders)
    for (int i = 0; i < c->_fixtureCount; ++i) {
      b2Fixture* f = c->_fixtures[size_t(i)];
      f->SetDensity(f->IsSensor() ? 0.0f : density);
    }
  body.body->ResetMassData();
}

void Physics2D::ReshapeColliders(PhysicsBody& body) {
  bool reshaped = false;
  for (size_t i = 0; i < body.colliders.size(); ++i) {
    Collider2D& c = *body.colliders[i];
    if (c._fixtureCount == 0) continue;
    if (c.Reshape(body.scale)) {
      reshaped = true;
    } else {
      DestroyFixtures(c);
      BuildFixtures(c);
    }
  }
  if (!reshaped) return;
  UpdateMass(body);
  // Refreshes the broad-phase boxes of bodies that will not move this step.
  b2Body& b = *body.body;
  b.SetTransform(b.GetPosition(), b.GetAngle());
  if (b.GetType() != b2_staticBody) b.SetAwake(true);
  else WakeTouching(body);
}

// --- transform sync

// Reads the object's world pose; teleports the body when code moved or turned the object
// since physics last wrote it (or always, when creating it), and resizes its shapes when
// the scale changed.
void Physics2D::ReadPose(PhysicsBody& body, bool initial) {
  Transform& t = body.object->transform();
  Transform* parent = t.parent();
  const uint32_t parentVersions = parent ? AncestorVersions(parent) : 0;
  const bool parentChanged = initial || parent != body.parent || parentVersions != body.parentVersions;
  if (!parentChanged && t.version() == body.version) return;
  if (parentChanged) {
    body.parent = parent;
    body.parentVersions = parentVersions;
    if (parent) {
      body.parentPosition = parent->position();
      body.parentRotation = parent->rotation();
      body.parentScale = parent->lossyScale();
    } else {
      body.parentPosition = Vec3(0.0f);
      body.parentRotation = Quat(1.0f, 0.0f, 0.0f, 0.0f);
      body.parentScale = Vec3(1.0f);
    }
    body.parentIsIdentity = body.parentPosition == Vec3(0.0f) && body.parentScale == Vec3(1.0f) &&
                            body.parentRotation == Quat(1.0f, 0.0f, 0.0f, 0.0f);
  }
  body.version = t.version();
  const Vec3 lp = t.localPosition();
  const Quat lr = t.localRotation();
  const Vec3 ls = t.localScale();
  Vec3 wp = lp;
  Quat wr = lr;
  Vec3 ws = ls;
  if (!body.parentIsIdentity) {
    wp = body.parentPosition + body.parentRotation * (body.parentScale * lp);
    wr = body.parentRotation * lr;
    ws = body.parentScale * ls;
  }
  b2Body& b = *body.body;
  if (initial) {
    body.position = wp;
    body.rotation = wr;
    body.angle = TwistAboutZ(wr);
    body.scale = Vec2(ws);
    b.SetTransform(b2Vec2(wp.x, wp.y), body.angle);
    return;
  }
  const bool moved = std::abs(wp.x - body.position.x) > kPositionEpsilon ||
                     std::abs(wp.y - body.position.y) > kPositionEpsilon;
  // Balls turn about axes in the board's plane every frame as they roll, which is no turn
  // about z: test for one before paying for its angle.
  Quat delta = wr * glm::conjugate(body.rotation);
  if (delta.w < 0.0f) delta = -delta;
  const bool turned = std::abs(delta.z) > kTanHalfAngleEpsilon * delta.w;
  const float turn = turned ? TwistAboutZ(delta) : 0.0f;
  body.position = wp;
  body.rotation = wr;
  if (moved || turned) {
    body.angle = b.GetAngle() + (turned ? turn : 0.0f);
    b.SetTransform(b2Vec2(wp.x, wp.y), body.angle);
    if (b.GetType() != b2_staticBody) b.SetAwake(true);
    else WakeTouching(body);
  }
  const Vec2 scale(ws);
  if (scale != body.scale) {
    body.scale = scale;
    ReshapeColliders(body);
  }
}

void Physics2D::SyncTransformsToBodies(float dt) {
  for (size_t i = 0; i < _enabled.size(); ++i) {
    PhysicsBody& body = *_enabled[i];
    ReadPose(body, false);
    if (!body.moveRequested) continue;
    body.moveRequested = false;
    b2Body& b = *body.body;
    if (b.GetType() != b2_kinematicBody) continue;
    body.savedVelocity = FromB2(b.GetLinearVelocity());
    body.restoreVelocity = true;
    b.SetLinearVelocity(ToB2((body.moveTarget - FromB2(b.GetPosition())) / dt));
  }
}

// Moving bodies write their pose to their transform: x and y (z kept) and the turn about z,
// composed onto whatever 3-D rotation the object has.
void Physics2D::SyncBodiesToTransforms() {
  for (size_t i = 0; i < _enabled.size(); ++i) {
    PhysicsBody& body = *_enabled[i];
    b2Body& b = *body.body;
    if (b.GetType() == b2_staticBody) continue;
    if (body.restoreVelocity) {
      body.restoreVelocity = false;
      b.SetLinearVelocity(ToB2(body.savedVelocity));
    }
    if (!b.IsAwake()) continue;
    const b2Vec2 p = b.GetPosition();
    const float angle = b.GetAngle();
    if (p.x == body.position.x && p.y == body.position.y && angle == body.angle) continue;
    Transform& t = body.object->transform();
    // Moved by a trigger callback during this step: the next step teleports the body instead.
    if (t.version() != body.version || t.parent() != body.parent) continue;
    if (body.parent && AncestorVersions(body.parent) != body.parentVersions) continue;
    const Vec3 wp(p.x, p.y, body.position.z);
    const float turn = angle - body.angle;
    const Quat wr = turn != 0.0f ? glm::normalize(RotationZ(turn) * body.rotation) : body.rotation;
    if (body.parentIsIdentity) {
      t.SetLocalPosition(wp);
      if (turn != 0.0f) t.SetLocalRotation(wr);
    } else {
      const Quat inverse = glm::inverse(body.parentRotation);
      const Vec3 v = inverse * (wp - body.parentPosition);
      const Vec3 s = body.parentScale;
      t.SetLocalPosition({s.x != 0.0f ? v.x / s.x : 0.0f, s.y != 0.0f ? v.y / s.y : 0.0f,
                          s.z != 0.0f ? v.z / s.z : 0.0f});
      if (turn != 0.0f) t.SetLocalRotation(inverse * wr);
    }
    body.position = wp;
    body.rotation = wr;
    body.angle = angle;
    body.version = t.version();
  }
}

// --- contact events

void Physics2D::Record(b2Contact* contact, bool begin) {
  if (_muted) return;
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Event e;
  e.a = ColliderOf(fa);
  e.b = ColliderOf(fb);
  e.begin = begin;
  e.sensor = fa->IsSensor() || fb->IsSensor();
  if (begin && !e.sensor) {
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    const int n = contact->GetManifold()->pointCount;
    b2Vec2 point(0.0f, 0.0f);
    for (int i = 0; i < n; ++i) point += wm.points[i];
    if (n > 0) point *= 1.0f / float(n);
    e.point = FromB2(point);
    e.normal = FromB2(wm.normal);
    e.velocityA = FromB2(fa->GetBody()->GetLinearVelocityFromWorldPoint(point));
    e.velocityB = FromB2(fb->GetBody()->GetLinearVelocityFromWorldPoint(point));
  }
  _events.push_back(e);
}

// Folds the recorded Box2D contacts into collider pairs; a pair that starts touching is
// queued once for its enter callbacks.
void Physics2D::ProcessEvents() {
  if (_pairsDirty) {
    std::erase_if(_pairs, [](const Pair& p) { return p.dead || p.contacts <= 0; });
    _pairsDirty = false;
  }
  ++_batch;
  for (const Event& e : _events) {
    if (!e.a || !e.b) continue;
    const bool aFirst = e.a->_serial < e.b->_serial;
    Collider2D* lo = aFirst ? e.a : e.b;
    Collider2D* hi = aFirst ? e.b : e.a;
    const Key key{lo->_serial, hi->_serial};
    auto it = std::lower_bound(_pairs.begin(), _pairs.end(), key,
                               [](const Pair& p, const Key& k) { return p.key < k; });
    const bool found = it != _pairs.end() && it->key == key;
    if (e.begin) {
      if (!found) {
        it = _pairs.insert(it, Pair{key, lo, hi, 0, 0, e.sensor, false});
      } else if (it->dead) {
        it->dead = false;
        it->contacts = 0;
        it->trigger = e.sensor;
      }
      if (++it->contacts == 1 && it->enteredBatch != _batch) {
        it->enteredBatch = _batch;
        _enters.push_back(Enter{key, lo, hi, e.point, aFirst ? e.normal : -e.normal,
                                aFirst ? e.velocityA : e.velocityB, aFirst ? e.velocityB : e.velocityA,
                                it->trigger});
      }
    } else if (found && !it->dead && it->contacts > 0) {
      if (--it->contacts == 0) _pairsDirty = true;
    }
  }
  _events.clear();
}

bool Physics2D::Live(const Collider2D& collider) const {
  return collider._fixtureCount > 0 && collider._body && collider._body->enabled && collider.enabled() &&
         collider.gameObject().activeInHierarchy() && !collider.gameObject().isDestroyed();
}

namespace {

// Calls f on each enabled component of ours' object while both colliders stay in the world:
// an earlier callback may deactivate, destroy or disable either side.
template <class LiveFn, class F>
void ForEachComponent(Collider2D& ours, Collider2D& other, LiveFn&& live, F&& f) {
  const auto& components = ours.gameObject().components();
  const size_t count = components.size();
  for (size_t k = 0; k < count; ++k) {
    if (!live(ours) || !live(other)) return;
    Component& c = *components[k];
    if (c.isActiveAndEnabled()) f(c);
  }
}

}  // namespace

void Physics2D::DispatchEnters() {
  if (_enters.empty()) return;
  std::sort(_enters.begin(), _enters.end(), [](const Enter& a, const Enter& b) { return a.key < b.key; });
  auto live = [this](const Collider2D& c) { return Live(c); };
  for (size_t i = 0; i < _enters.size(); ++i) {
    for (int side = 0; side < 2; ++side) {
      const Enter& e = _enters[i];  // re-read: a callback may have dropped it
      if (!e.lo || !e.hi) break;
      Collider2D& ours = side == 0 ? *e.lo : *e.hi;
      Collider2D& other = side == 0 ? *e.hi : *e.lo;
      if (e.trigger) {
        ForEachComponent(ours, other, live, [&](Component& c) { c.OnTriggerEnter2D(other); });
        continue;
      }
      Collision2D collision;
      collision.gameObject = &other.gameObject();
      collision.collider = &other;
      collision.otherCollider = &ours;
      collision.rigidbody = other.attachedRigidbody();
      collision.contactPoint = e.point;
      collision.normal = side == 0 ? -e.normal : e.normal;
      collision.relativeVelocity = side == 0 ? e.velocityHi - e.velocityLo : e.velocityLo - e.velocityHi;
      ForEachComponent(ours, other, live, [&](Component& c) { c.OnCollisionEnter2D(collision); });
    }
  }
  _enters.clear();
}

void Physics2D::DispatchTriggerStays() {
  auto live = [this](const Collider2D& c) { return Live(c); };
  // Pairs are only added or removed in ProcessEvents, so indices hold while callbacks run.
  for (size_t i = 0; i < _pairs.size(); ++i) {
    for (int side = 0; side < 2; ++side) {
      const Pair& p = _pairs[i];
      if (!p.trigger || p.dead || p.contacts <= 0) break;
      Collider2D& ours = side == 0 ? *p.lo : *p.hi;
      Collider2D& other = side == 0 ? *p.hi : *p.lo;
      ForEachComponent(ours, other, live, [&](Component& c) { c.OnTriggerStay2D(other); });
    }
  }
}

// A collider leaving the world: its pairs and pending events go without callbacks.
void Physics2D::DropPairs(Collider2D& collider) {
  for (Pair& p : _pairs)
    if (p.lo == &collider || p.hi == &collider) {
      p.dead = true;
      _pairsDirty = true;
    }
  for (Event& e : _events)
    if (e.a == &collider || e.b == &collider) e.a = e.b = nullptr;
  for (Enter& e : _enters)
    if (e.lo == &collider || e.hi == &collider) e.lo = e.hi = nullptr;
}

// --- the step

void Physics2D::Step(float dt) {
  if (_stepping) {
    Log::Error("Physics2D.Step: called from inside a physics callback; ignored");
    return;
  }
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(_stepping);
  SyncTransformsToBodies(dt);
  // Contacts that ended outside a step (a body type changed) settle before anything reads them.
  ProcessEvents();
  DispatchEnters();
  DispatchTriggerStays();
  _world->Step(dt, kVelocityIterations, kPositionIterations);
  ++_steps;
  SyncBodiesToTransforms();
  ProcessEvents();
  DispatchEnters();
}

// --- queries

bool Physics2D::Accepts(const b2Fixture& fixture, uint32_t layerMask, bool primaryOnly) const {
  const Collider2D* c = ColliderOf(&fixture);
  if (!c || (c->_category & layerMask) == 0) return false;
  if (fixture.IsSensor() && !queriesHitTriggers) return false;
  // The mirrored twin of a two-sided edge has the same geometry: test it once.
  return !primaryOnly || c->_fixtures[0] == &fixture;
}

std::optional<RaycastHit2D> Physics2D::CircleCast(Vec2 origin, float radius, Vec2 direction, float distance,
                                                  uint32_t layerMask) {
  if (!Finite(origin) || !Finite(direction) || !std::isfinite(radius) || radius < 0.0f || std::isnan(distance)) {
    Log::Error("Physics2D.CircleCast: origin, direction, radius and distance must be numbers (radius >= 0); no hit");
    return std::nullopt;
  }
  const float length = glm::length(direction);
  const Vec2 dir = length > 1e-6f ? direction / length : Vec2(0.0f);
  const float travel = length > 1e-6f ? std::clamp(distance, 0.0f, kMaxQueryDistance) : 0.0f;

  struct Query {
    const Physics2D& physics;
    const b2BroadPhase& broadPhase;
    uint32_t mask;
    b2Vec2 start;
    b2Vec2 dir;
    float travel;
    float radius;
    std::optional<RaycastHit2D> best;
    uint64_t bestSerial = 0;

    bool QueryCallback(int32 proxyId) {
      const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase.GetUserData(proxyId));
      const b2Fixture& fixture = *proxy->fixture;
      if (!physics.Accepts(fixture, mask, true)) return true;
      const b2Shape& shape = *fixture.GetShape();
      const b2Transform& xf = fixture.GetBody()->GetTransform();
      const bool round = shape.GetType() == b2Shape::e_circle;
      const float surface = SurfaceRadius(shape);
      RaycastHit2D hit;
      const Closest near = ClosestTo(shape, proxy->childIndex, xf, start);
      const float gap = near.coreDistance - (surface + radius);
      if (gap < kStartTouchSlop) {
        b2Vec2 n = near.centre - near.onShape;
        if (n.Normalize() < 1e-6f) n = dir.LengthSquared() > 0.0f ? -dir : b2Vec2(0.0f, 1.0f);
        // Only touching at the start: a hit if the circle moves into the shape, not away or along.
        if (gap >= -kStartTouchSlop && b2Dot(n, dir) >= 0.0f) return true;
        hit.point = FromB2(near.onShape + surface * n);
        hit.normal = FromB2(n);
        hit.distance = 0.0f;
      } else {
        if (travel <= 0.0f) return true;
        // b2ShapeCast stops the shapes one polygon skin apart; for circles (whose skin is
        // their radius) that is short of touching, so the cast circle carries the skin.
        b2CircleShape cast;
        cast.m_radius = radius + (round ? b2_polygonRadius : 0.0f);
        b2ShapeCastInput input;
        input.proxyA.Set(&shape, proxy->childIndex);
        input.proxyB.Set(&cast, 0);
        input.transformA = xf;
        input.transformB.Set(start, 0.0f);
        input.translationB = travel * dir;
        b2ShapeCastOutput out;
        if (!b2ShapeCast(&out, &input)) return true;
        hit.normal = FromB2(out.normal);
        hit.point = FromB2(out.point - (round ? 0.0f : b2_polygonRadius) * out.normal);
        hit.distance = out.lambda * travel;
      }
      const Collider2D* c = ColliderOf(&fixture);
      if (best && (hit.distance > best->distance || (hit.distance == best->distance && c->_serial >= bestSerial)))
        return true;
      hit.collider = const_cast<Collider2D*>(c);
      hit.rigidbody = c->_body ? c->_body->rigidbody : nullptr;
      hit.centroid = FromB2(start) + FromB2(dir) * hit.distance;
      hit.fraction = travel > 0.0f ? hit.distance / travel : 0.0f;
      best = hit;
      bestSerial = c->_serial;
      return true;
    }
  };

  const b2Vec2 start = ToB2(origin);
  const b2Vec2 end = ToB2(origin + dir * travel);
  b2AABB box;
  box.lowerBound = b2Min(start, end) - b2Vec2(radius, radius);
  box.upperBound = b2Max(start, end) + b2Vec2(radius, radius);
  const b2BroadPhase& broadPhase = _world->GetContactManager().m_broadPhase;
  Query query{*this, broadPhase, layerMask, start, ToB2(dir), travel, radius, std::nullopt};
  broadPhase.Query(&query, box);
  return query.best;
}

std::optional<RaycastHit2D> Physics2D::Raycast(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask) {
  if (!Finite(origin) || !Finite(direction) || std::isnan(distance)) {
    Log::Error("Physics2D.Raycast: origin, direction and distance must be numbers; no hit");
    return std::nullopt;
  }
  const float length = glm::length(direction);
  const float travel = std::clamp(distance, 0.0f, kMaxQueryDistance);
  if (length <= 1e-6f || travel <= 0.0f) return std::nullopt;
  const Vec2 dir = direction / length;

  struct Callback final : b2RayCastCallback {
    const Physics2D& physics;
    uint32_t mask;
    std::optional<RaycastHit2D> best;
    Callback(const Physics2D& p, uint32_t m) : physics(p), mask(m) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
      if (!physics.Accepts(*fixture, mask, false)) return -1.0f;  // filter it out, go on
      Collider2D* c = ColliderOf(fixture);
      RaycastHit2D hit;
      hit.collider = c;
      hit.rigidbody = c->_body ? c->_body->rigidbody : nullptr;
      hit.point = FromB2(point);
      hit.centroid = hit.point;
      hit.normal = FromB2(normal);
      hit.fraction = fraction;
      best = hit;
      return fraction;  // clip: later reports are nearer
    }
  } callback(*this, layerMask);
  _world->RayCast(&callback, ToB2(origin), ToB2(origin + dir * travel));
  if (callback.best) callback.best->distance = callback.best->fraction * travel;
  return callback.best;
}

template <class Report>
void Physics2D::QueryCircle(Vec2 centre, float radius, uint32_t layerMask, Report&& report) const {
  struct Query {
    const Physics2D& physics;
    const b2BroadPhase& broadPhase;
    uint32_t mask;
    b2Vec2 centre;
    float radius;
    Report& report;
    bool QueryCallback(int32 proxyId) {
      const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase.GetUserData(proxyId));
      const b2Fixture& fixture = *proxy->fixture;
      if (!physics.Accepts(fixture, mask, true)) return true;
      const b2Shape& shape = *fixture.GetShape();
      const Closest near = ClosestTo(shape, proxy->childIndex, fixture.GetBody()->GetTransform(), centre);
      if (near.coreDistance == 0.0f || near.coreDistance < SurfaceRadius(shape) + radius)
        report(ColliderOf(&fixture));
      return true;
    }
  };
  const b2Vec2 c = ToB2(centre);
  b2AABB box;
  box.lowerBound = c - b2Vec2(radius, radius);
  box.upperBound = c + b2Vec2(radius, radius);
  const b2BroadPhase& broadPhase = _world->GetContactManager().m_broadPhase;
  Query query{*this, broadPhase, layerMask, c, radius, report};
  broadPhase.Query(&query, box);
}

Collider2D* Physics2D::OverlapCircle(Vec2 centre, float radius, uint32_t layerMask) {
  if (!Finite(centre) || !std::isfinite(radius) || radius < 0.0f) {
    Log::Error("Physics2D.OverlapCircle: centre and radius must be finite (radius >= 0); nothing found");
    return nullptr;
  }
  Collider2D* first = nullptr;
  QueryCircle(centre, radius, layerMask, [&](Collider2D* c) {
    if (!first || c->_serial < first->_serial) first = c;
  });
  return first;
}

int Physics2D::OverlapCircleAll(Vec2 centre, float radius, uint32_t layerMask, std::vector<Collider2D*>& out) {
  out.clear();
  if (!Finite(centre) || !std::isfinite(radius) || radius < 0.0f) {
    Log::Error("Physics2D.OverlapCircleAll: centre and radius must be finite (radius >= 0); nothing found");
    return 0;
  }
  QueryCircle(centre, radius, layerMask, [&](Collider2D* c) { out.push_back(c); });
  std::sort(out.begin(), out.end(), [](const Collider2D* a, const Collider2D* b) { return a->_serial < b->_serial; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return int(out.size());
}

}  // namespace engine
