/*
 * Converts points between world units and screen pixels for an orthographic view, and tracks which
 * live camera the game projects through. Awake and OnDestroy maintain a list shared by all
 * cameras, and main follows its last entry. Both conversions ask Unusable() first, so that neither
 * divides by a zero or non-finite size, and they carry z as a plain offset from the camera.
 */
#include "engine/scene/Camera.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"

namespace engine {

Camera* Camera::main = nullptr;

namespace {
// Live cameras in the order they woke: when the main one goes, the one before takes over.
std::vector<Camera*>& AwakeCameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}
}  // namespace

void Camera::Awake() {
  AwakeCameras().push_back(this);
  main = this;
}

void Camera::OnDestroy() {
  std::erase(AwakeCameras(), this);
  // Set again whichever camera goes: with A, B and C awake, losing C makes B main, while losing A
  // leaves C.
  main = AwakeCameras().empty() ? nullptr : AwakeCameras().back();
}

float Camera::aspect() const {
  const Engine& e = engine();
  return e.screenHeight > 0 ? float(e.screenWidth) / float(e.screenHeight) : 1.0f;
}

bool Camera::Unusable() const {
  const Engine& e = engine();
  const bool usable = std::isfinite(orthographicSize) && orthographicSize > 0.0f && e.screenWidth > 0 &&
                      e.screenHeight > 0;
  if (!usable && !_warned) {
    _warned = true;
    Log::Warning("Camera \"" + gameObject().name + "\": orthographic size " + std::to_string(orthographicSize) +
                 " on a " + std::to_string(e.screenWidth) + "x" + std::to_string(e.screenHeight) +
                 " screen cannot project; points map to the view centre");
  }
  return !usable;
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  const Engine& e = engine();
  const Vec3 centre = transform().position();
  const Vec2 screen(float(e.screenWidth), float(e.screenHeight));
  if (Unusable()) return {screen * 0.5f, world.z - centre.z};
  // With orthographicSize 5 on a 1000x500 screen, 20 x 10 units are visible: a point 5 units right
  // of the centre gives 0.25 here and pixel x 750 below.
  const Vec2 offset = Vec2(world.x - centre.x, world.y - centre.y) / visibleSize();
  const Vec2 p = (offset + 0.5f) * screen;
  return {p.x, p.y, world.z - centre.z};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
  const Engine& e = engine();
  const Vec3 centre = transform().position();
  if (Unusable()) return {centre.x, centre.y, centre.z + screen.z};
  const Vec2 size(float(e.screenWidth), float(e.screenHeight));
  const Vec2 p = (Vec2(screen.x, screen.y) / size - 0.5f) * visibleSize();
  return {centre.x + p.x, centre.y + p.y, centre.z + screen.z};
}

}  // namespace engine
