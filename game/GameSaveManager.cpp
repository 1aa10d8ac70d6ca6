#include "game/GameSaveManager.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "board/BallController.h"
#include "engine/scene/Engine.h"
#include "engine/storage/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"

GameSaveManager::~GameSaveManager() {
  if (instance == this) instance = nullptr;
}

void GameSaveManager::Awake() { instance = this; }

bool GameSaveManager::CheckSavedGame() const { return engine().files().Exists(saveFileName); }

std::optional<GameSaveData> GameSaveManager::LoadGame() const {
  // A board's worth of balls is a few hundred kilobytes; far beyond that is not a saved game
  // (reading it would only hold up the start).
  constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(engine().files().PathOf(saveFileName), ec);
  if (!ec && bytes > kMaxFileBytes) {
    engine::Log::Error(std::string("Saved session: ") + saveFileName + " holds " + std::to_string(bytes) +
                       " bytes, more than a saved game can; starting a new game");
    return std::nullopt;
  }
  std::optional<std::string> text = engine().files().Read(saveFileName);
  if (!text) {
    engine::Log::Error(std::string("Saved session: cannot read ") + saveFileName + "; starting a new game");
    return std::nullopt;
  }
  std::string error;
  std::vector<std::string> problems;
  std::optional<GameSaveData> data = GameSaveData::FromText(*text, error, &problems);
  if (!data)
    engine::Log::Error(std::string("Saved session: ") + saveFileName + " is not a saved game (" + error +
                       "); starting a new game");
  for (const std::string& p : problems) engine::Log::Warning(std::string("Saved session: ") + saveFileName + ": " + p);
  return data;
}

GameSaveData GameSaveManager::PrepareSaveData(const std::vector<BallController*>& activeBalls,
                                              const std::vector<BallController*>& shootableBalls,
                                              int currentScore, float currentHealth,
                                              const PowerupCounts& powerupCounts, bool alreadyContinuedWithAd,
                                              const SessionStats& stats, int currentBallCount) {
  GameSaveData data;
  data.balls.reserve(activeBalls.size() + shootableBalls.size());
  auto add = [&](const BallController* ball) {
    BallData b;
    b.type = ball->ballType;
    const engine::Transform& t = ball->gameObject().transform();
    b.position = t.position();
    b.rotation = t.eulerAngles();
    b.shootable = ball->shootable;
    const engine::Vec2 v = ball->velocity();
    b.currentVelocity = engine::Vec3(v.x, v.y, 0.0f);
    data.balls.push_back(b);
  };
  for (const BallController* ball : activeBalls) add(ball);
  for (const BallController* ball : shootableBalls) add(ball);
  data.currentHealth = currentHealth;
  data.currentScore = currentScore;
  data.alreadyContinuedWithAd = alreadyContinuedWithAd;
  data.powerupCounts = powerupCounts;
  data.stats = stats;
  data.currentBallCount = currentBallCount;
  return data;
}

void GameSaveManager::SaveGame(const std::vector<BallController*>& activeBalls,
                               const std::vector<BallController*>& shootableBalls, int currentScore,
                               float currentHealth, const PowerupCounts& powerupCounts, bool alreadyContinuedWithAd,
                               const SessionStats& stats, int currentBallCount) {
  const GameSaveData data = PrepareSaveData(activeBalls, shootableBalls, currentScore, currentHealth, powerupCounts,
                                            alreadyContinuedWithAd, stats, currentBallCount);
  if (!engine().files().Write(saveFileName, data.ToText())) {
    engine::Log::Error(std::string("Saved session: could not write ") + saveFileName + "; the previous one is kept");
    return;
  }
  engine::Log::Info("game saved.");
}

void GameSaveManager::ClearSave() {
  if (CheckSavedGame()) engine().files().Delete(saveFileName);
}
