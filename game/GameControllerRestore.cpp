// The saved session's members of GameController: a game continued from the file, its balls put
// back where they fit.
#include "game/GameController.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/base/Log.h"
#include "engine/scene/Transform.h"
#include "game/BoardLayout.h"
#include "game/GameSaveManager.h"
#include "services/AnalyticsController.h"
#include "ui/InputController.h"
#include "ui/UIController.h"

using engine::Log;
using engine::Vec2;
using engine::Vec3;

namespace {
// A restored velocity beyond any shot the game can make is a damaged file, not a shot.
constexpr float kMaxRestoredSpeed = 100.0f;
}  // namespace

void GameController::ContinueSavedGame() {
  AnalyticsController::instance->LogGameContinued();
  std::optional<GameSaveData> loaded = GameSaveManager::instance->LoadGame();
  if (!loaded) {
    StartNewGame();
    return;
  }
  const int types = ballPool->typeCount();
  for (const BallData& b : loaded->balls)
    if (b.type < 0 || b.type >= types) {
      Log::Error(std::string("Saved session: ball type ") + std::to_string(b.type) + " is not in the " +
                 std::string(ThemeName(activeTheme())) + " theme; starting a new game");
      saveData = GameSaveData{};
      StartNewGame();
      return;
    }
  saveData = std::move(*loaded);
  if (saveData.currentScore == 0) {
    StartNewGame();
    return;
  }
  ApplySaveData(saveData);
}

void GameController::ApplySaveData(const GameSaveData& data) {
  currentHealth = std::isfinite(data.currentHealth) ? std::clamp(data.currentHealth, 0.0f, 100.0f) : 0.0f;
  RestorePowerupStocks(data.powerupCounts);
  currentScore = std::max(data.currentScore, 0);
  alreadyContinuedWithAd = data.alreadyContinuedWithAd;
  stats = data.stats;
  RestoreBalls(data.balls);
  UIController::instance->SetCurrentScore(currentScore);
  UIController::instance->SetBestScore(bestScore());
  InputController::instance->EnableInputs();
  // A full meter brought back was celebrated when it filled; it shows full, quietly.
  UIController::instance->SetHealthBarPercentage(currentHealth / 100.0f, false);
  currentBallCount = std::clamp(data.currentBallCount, -GameSaveData::kMaxCounter, GameSaveData::kMaxCounter);
  // A banked game saved the queue plus the bank as its counter.
  if (bankExtraBalls) {
    SetBank(std::min(currentBallCount - int(shootableBalls.size()), bankCapacity));
    TakeBankedBalls();
  }
  UpdateCurrentBallCountTxt();
}

void GameController::RestoreBalls(const std::vector<BallData>& balls) {
  BallPool& pool = *ballPool;
  // A restore takes what the game can hold: the queue's places, and on the board what the pool
  // can hand out (less one of each type, which the display grid shows) and what fits on the
  // board without overlaps. The rest is left out and told in one line, however much it is.
  const int types = pool.typeCount();
  std::vector<int> room(size_t(std::max(types, 0)));
  for (int t = 0; t < types; ++t) room[size_t(t)] = std::max(0, pool.AvailableCount(t) - (t < kGridTypes ? 1 : 0));
  std::vector<int> queue;
  std::vector<BallData> board;
  size_t beyondQueue = 0, beyondPool = 0, noRoom = 0;
  // The queue first: its balls are the player's next shots.
  for (bool shootable : {true, false})
    for (const BallData& b : balls) {
      if (b.shootable != shootable) continue;
      if (b.type < 0 || b.type >= types) {
        ++beyondPool;
        continue;
      }
      int& left = room[size_t(b.type)];
      if (b.shootable && int(queue.size()) >= maxBallCount) {
        ++beyondQueue;
        continue;
      }
      if (left <= 0) {
        ++beyondPool;
        continue;
      }
      --left;
      if (b.shootable) queue.push_back(b.type);
      else board.push_back(b);
    }
  std::vector<Vec2> centres;
  centres.reserve(board.size());
  for (const BallData& b : board) centres.emplace_back(b.position.x, b.position.y);
  const std::vector<Vec2> saved = centres;
  const std::vector<bool> placed = boardlayout::Separate(centres, kBallRadius, boardMin, boardMax);
  size_t moved = 0;
  int highest = -1;
  // The queue's arrangement may make the next-ball offer, which reads the highest type: the
  // restored game's, not the one that ended.
  currentHighestMerge = 0;
  for (int type : queue) AddShootableBall(type);
  for (size_t i = 0; i < board.size(); ++i) {
    if (!placed[i]) {
      ++noRoom;
      continue;
    }
    BallData b = board[i];
    if (!(glm::distance(saved[i], centres[i]) <= boardlayout::kOverlapTolerance)) ++moved;
    b.position.x = centres[i].x;
    b.position.y = centres[i].y;
    if (b.type != pool.rainbowBallType) highest = std::max(highest, b.type);
    PlaceBallFromSaveGame(b);
  }
  currentHighestMerge = highest + 1;
  if (moved > 0)
    Log::Warning("Saved session: " + std::to_string(moved) +
                 (moved == 1 ? " ball lies outside the board or overlaps another" : " balls lie outside the board or overlap others") +
                 "; moved to free places on it");
  const size_t refused = beyondQueue + beyondPool + noRoom;
  if (refused > 0)
    Log::Warning("Saved session: " + std::to_string(balls.size() - refused) + " of " + std::to_string(balls.size()) +
                 " balls restored; left out " + std::to_string(beyondQueue) + " beyond the launcher queue's " +
                 std::to_string(maxBallCount) + " places, " + std::to_string(beyondPool) +
                 " beyond what the ball pool holds and " + std::to_string(noRoom) + " with no room left on the board");
}

bool GameController::PlaceBallFromSaveGame(const BallData& b) {
  BallController* ball = ballPool->GetBall(b.type);
  if (!ball) return false;
  Vec2 at(b.position.x, b.position.y);
  const Vec2 inside = glm::clamp(at, boardMin, boardMax);
  if (inside != at) {
    Log::Warning("Saved session: a ball at (" + std::to_string(at.x) + ", " + std::to_string(at.y) +
                 ") lies outside the board; placed at its edge");
    at = inside;
  }
  ball->transform().SetPosition(Vec3(at.x, at.y, spawnLocation->position().z));
  ball->Init();
  ball->BeRigid();
  Vec3 v(b.currentVelocity.x, b.currentVelocity.y, 0.0f);
  const float speed = glm::length(v);
  if (speed > kMaxRestoredSpeed) v *= kMaxRestoredSpeed / speed;
  ball->Shoot(v);
  ball->shootable = false;
  activeBalls.push_back(ball);
  return true;
}

void GameController::ClearSavedSession() { GameSaveManager::instance->ClearSave(); }
