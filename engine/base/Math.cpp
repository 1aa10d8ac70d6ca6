#include "engine/base/Math.h"

#include <cmath>

namespace engine {

float WrapDegrees360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  // fmod of a value just below 0 can round up to 360.
  if (d >= 360.0f) d -= 360.0f;
  // -0 is 0, and a file must not read "-0.0".
  return d == 0.0f ? 0.0f : d;
}

Quat QuatFromEuler(const Vec3& degrees) {
  const Quat qx = glm::angleAxis(degrees.x * kDeg2Rad, Vec3(1, 0, 0));
  const Quat qy = glm::angleAxis(degrees.y * kDeg2Rad, Vec3(0, 1, 0));
  const Quat qz = glm::angleAxis(degrees.z * kDeg2Rad, Vec3(0, 0, 1));
  return qy * qx * qz;
}

Vec3 EulerFromQuat(const Quat& q) {
  // Inverse of qy * qx * qz (rotation matrix R = Ry Rx Rz).
  const glm::mat3 m = glm::mat3_cast(q);
  // glm is column-major: m[col][row].
  const float r12 = m[2][1];  // row 1, col 2
  const float sx = -r12;
  float x, y, z;
  if (std::fabs(sx) < 0.9999f) {
    x = std::asin(glm::clamp(sx, -1.0f, 1.0f));
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold z into y.
    x = sx > 0 ? kPi / 2 : -kPi / 2;
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {WrapDegrees360(x * kRad2Deg), WrapDegrees360(y * kRad2Deg), WrapDegrees360(z * kRad2Deg)};
}

}  // namespace engine
