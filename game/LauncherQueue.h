#pragma once
#include <algorithm>
#include <vector>

#include "engine/base/Math.h"

class GameController;

// The launcher queue and spawning: the balls waiting to be shot, what type comes next, the
// ball counter, and the balls a new game starts with. Owned by the game controller, whose
// operations of the same names call it; it works on the controller's ball lists.
class LauncherQueue {
public:
  explicit LauncherQueue(GameController& game) : _game(game) {}
  LauncherQueue(const LauncherQueue&) = delete;
  LauncherQueue& operator=(const LauncherQueue&) = delete;

  void StartNewGame();
  void PlaceStartingBoardBalls();
  void CalculateBallSpawnRates();
  void PlaceZeroBall();
  void PlaceNewBall(int type);
  void AddShootableBall(int type);
  void ArrangeShootableBalls();
  void ReplaceActiveBall(int type);
  bool DoesTypeExistsOnBoard(int type) const;
  bool IsThereABall(engine::Vec2 pos);
  void UpdateCurrentBallCountTxt();
  void IncreaseBallCount(int amount);
  void DecreaseBallCount(int amount);
  void EarnBall();
  void TakeBankedBalls();
  int bankedBalls() const { return _banked; }
  // A saved or new game: the bank holds what the counter holds beyond the queue.
  void SetBank(int balls) { _banked = std::max(0, balls); }

  int startingBoardBallsPlaced() const { return _startingBoardBallsPlaced; }
  // A game starts with none placed until its new game (a continued game places none).
  void ForgetStartingBoardBalls() { _startingBoardBallsPlaced = 0; }

private:
  int SpawnType();
  void OnArrangedScaleComplete();

  GameController& _game;
  std::vector<float> _calculatedBallSpawnRates;
  int _startingBoardBallsPlaced = 0;
  int _banked = 0;
  // While a new game lays its board, the pickups its starting balls roll wait here; they are
  // placed once the board is laid, on places its balls left free.
  bool _layingBoard = false;
  int _pickupsDue = 0;
};
