#pragma once
#include <functional>

#include "engine/scene/Component.h"
#include "engine/base/Math.h"

class ParticleEffect;

// A particle trail that flies from one point to another along a curve and reports arrival.
class SecretTrailController : public engine::ComponentT<SecretTrailController> {
public:
  ParticleEffect* secret = nullptr;  // scene

  // y eases out while x overshoots a little at both ends, which bends the flight.
  void Go(const engine::Vec3& from, const engine::Vec3& to, float duration, std::function<void()> onComplete);
};
