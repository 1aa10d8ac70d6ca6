#pragma once
#include <vector>

#include "engine/base/Math.h"

namespace engine {
class Text;
class Transform;
}  // namespace engine

// What the touch input asks of the session it aims and shoots in. The game controller
// provides it when it wakes; the interface never includes the layer above it.
class AimSession {
public:
  static inline AimSession* instance = nullptr;

  // Where the launcher ball waits: a drag starts from its place on the screen.
  virtual engine::Transform* BallSpawnLocation() const = 0;
  // The waiting balls' slots and the ball counter: the board furniture a press must miss.
  virtual const std::vector<engine::Transform*>& NextBallLocations() const = 0;
  virtual engine::Text* BallCountText() const = 0;
  virtual void ShowAimLine() = 0;
  virtual void UpdateAimLine(engine::Vec2 direction, float power) = 0;
  virtual void HideAimLine() = 0;
  virtual void OnShoot(engine::Vec2 direction, float power) = 0;

protected:
  ~AimSession() = default;
};
