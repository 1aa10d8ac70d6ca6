#pragma once
#include <vector>

struct BallData;
struct GameSaveData;
class GameController;

// The saved session's way back: a game continued from the file, its balls put back where they
// fit. Writing and deleting the file is GameSaveManager's. Owned by the game controller, whose
// operations of the same names call it.
class SessionRestore {
public:
  explicit SessionRestore(GameController& game) : _game(game) {}
  SessionRestore(const SessionRestore&) = delete;
  SessionRestore& operator=(const SessionRestore&) = delete;

  void ContinueSavedGame();
  // False when the pool had no ball of the type (logged by the pool); nothing was placed.
  bool PlaceBallFromSaveGame(const BallData& b);
  void ClearSavedSession();

private:
  void ApplySaveData(const GameSaveData& data);
  void RestoreBalls(const std::vector<BallData>& balls);

  GameController& _game;
};
