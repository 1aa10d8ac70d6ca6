#pragma once
#include "engine/base/Color.h"
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

namespace engine {

// An orthographic camera looking down the z axis at the view centre, its object's
// position. Screen points are pixels with the origin at the bottom-left; their z is the
// distance along the view from the camera.
class Camera : public ComponentT<Camera> {
public:
  // The live camera that woke last (null when none); the game projects through it.
  static Camera* main;

  // Half the visible height in world units.
  float orthographicSize = 5.0f;
  Color backgroundColor = Color::Black();

  // Width over height of the engine's screen.
  float aspect() const;
  Vec2 visibleSize() const { return {2.0f * orthographicSize * aspect(), 2.0f * orthographicSize}; }

  Vec3 WorldToScreenPoint(const Vec3& world) const;
  Vec3 ScreenToWorldPoint(const Vec3& screen) const;

  void Awake() override;
  void OnDestroy() override;

private:
  // A size or screen that cannot project; logged once per camera.
  bool Unusable() const;
  mutable bool _warned = false;
};

}  // namespace engine
