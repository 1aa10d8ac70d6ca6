#pragma once
#include "engine/base/Math.h"

class GameController;

// Aiming and shooting: the aim line, arrow and ghost ball while the player drags, and the shot
// that moves the launcher ball onto the board. Owned by the game controller, whose operations
// of the same names call it.
class Aiming {
public:
  explicit Aiming(GameController& game) : _game(game) {}
  Aiming(const Aiming&) = delete;
  Aiming& operator=(const Aiming&) = delete;

  void ShowAimLine();
  void UpdateAimLine(engine::Vec2 direction, float power);
  void HideAimLine();
  void OnShoot(engine::Vec2 direction, float power);
  void ProceedDelayed();

  // The last aim update would first touch a ball (not a wall or nothing).
  bool currentlyAimingBall() const { return _currentlyAimingBall; }
  bool didFirstShot() const { return _didFirstShot; }
  // A game (new or continued) has had no shot yet.
  void ForgetFirstShot() { _didFirstShot = false; }

private:
  GameController& _game;
  bool _currentlyAimingBall = false;
  bool _didFirstShot = false;
};
