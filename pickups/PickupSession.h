#pragma once

class CollectableController;
class CollectablePool;

// What a pickup asks of the session it is collected in. The game controller provides it
// when it wakes; the power-ups never include the layer above them.
class PickupSession {
public:
  static inline PickupSession* instance = nullptr;

  // The pool a hidden pickup goes back to.
  virtual CollectablePool* PickupPool() const = 0;
  virtual void OnPowerupPicked(CollectableController* p) = 0;

protected:
  ~PickupSession() = default;
};
