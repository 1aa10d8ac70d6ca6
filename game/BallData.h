#pragma once
#include "engine/base/Math.h"

// One ball of a saved session.
struct BallData {
  int type = 0;
  engine::Vec3 position{0.0f};
  engine::Vec3 rotation{0.0f};  // Euler degrees, each in 0..360
  bool shootable = false;
  engine::Vec3 currentVelocity{0.0f};

  bool operator==(const BallData&) const = default;
};
