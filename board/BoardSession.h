#pragma once
#include "core/GameTypes.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
class BallController;

// What the board's objects ask of the session that plays on them. The game controller
// provides it when it wakes; the board never includes the layers above it.
class BoardSession {
public:
  static inline BoardSession* instance = nullptr;

  virtual ThemeType activeTheme() const = 0;
  // Where the launcher ball waits; a theme with its own depth moves it.
  virtual engine::Transform* BallSpawnLocation() const = 0;
  virtual float MagnetPull() const = 0;
  virtual void SetMagnetInUse(bool inUse) = 0;
  // Two balls that may merge touched; the first of the two contact callbacks reports it.
  virtual void OnMerged(BallController* b1, BallController* b2) = 0;
  // A ball entered a pickup's trigger.
  virtual void OnPickupTouched(engine::GameObject& pickup) = 0;

protected:
  ~BoardSession() = default;
};
