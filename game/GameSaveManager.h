#pragma once
#include <optional>
#include <vector>

#include "engine/scene/Component.h"
#include "game/GameSaveData.h"

class BallController;

// Writes, reads and deletes the saved session in the data directory. The file is replaced
// atomically, so a kill during a save leaves the previous session whole.
class GameSaveManager : public engine::ComponentT<GameSaveManager> {
public:
  static inline GameSaveManager* instance = nullptr;
  static constexpr const char* saveFileName = "SessionData.json";

  ~GameSaveManager() override;
  void Awake() override;

  bool CheckSavedGame() const;
  // The saved session, or nullopt (logged) when the file cannot be read or parsed.
  std::optional<GameSaveData> LoadGame() const;
  void SaveGame(const std::vector<BallController*>& activeBalls, const std::vector<BallController*>& shootableBalls,
                int currentScore, float currentHealth, const PowerupCounts& powerupCounts,
                bool alreadyContinuedWithAd, const SessionStats& stats, int currentBallCount);
  static GameSaveData PrepareSaveData(const std::vector<BallController*>& activeBalls,
                                      const std::vector<BallController*>& shootableBalls, int currentScore,
                                      float currentHealth, const PowerupCounts& powerupCounts,
                                      bool alreadyContinuedWithAd, const SessionStats& stats,
                                      int currentBallCount);
  void ClearSave();
};
