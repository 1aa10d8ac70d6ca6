#pragma once
#include "engine/base/Math.h"

namespace engine {

class GameObject;
class Collider2D;
class Rigidbody2D;

// Surface properties of a collider. Box2D mixes a pair as sqrt(fA * fB) for friction and
// max(bA, bB) for bounciness.
struct PhysicsMaterial2D {
  float friction = 0.4f;
  float bounciness = 0.0f;  // Box2D restitution: 0 stops dead, 1 bounces back at full speed
};

// What OnCollisionEnter2D receives, seen from the component's own object.
struct Collision2D {
  GameObject* gameObject = nullptr;     // the other object
  Collider2D* collider = nullptr;       // the other collider
  Collider2D* otherCollider = nullptr;  // our own collider of the pair
  Rigidbody2D* rigidbody = nullptr;     // the other's body; null for a collider without one
  Vec2 relativeVelocity{0.0f};          // the other's velocity minus ours at the contact, as it began
  Vec2 contactPoint{0.0f};              // world
  Vec2 normal{0.0f};                    // world, unit, from the other collider towards ours
};

// A hit of a cast. For a circle cast, centroid == point + normal * radius, unless the circle
// started overlapping the collider.
struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Rigidbody2D* rigidbody = nullptr;  // the collider's body owner, or null
  Vec2 point{0.0f};                  // on the hit collider's surface (world)
  Vec2 normal{0.0f};                 // the hit surface's normal, facing the cast
  Vec2 centroid{0.0f};               // the cast shape's centre at the hit
  float distance = 0.0f;             // how far the centre travelled; 0 when it started overlapping
  float fraction = 0.0f;             // distance / the cast's length
};

}  // namespace engine
