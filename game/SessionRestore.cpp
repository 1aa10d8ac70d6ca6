#include "game/SessionRestore.h"

#include "game/GameControllerShared.h"

using namespace gamecontroller;

void SessionRestore::ContinueSavedGame() {
  GameController& g = _game;
  AnalyticsController::instance->LogGameContinued();
  std::optional<GameSaveData> loaded = GameSaveManager::instance->LoadGame();
  if (!loaded) {
    g.StartNewGame();
    return;
  }
  const int types = g.ballPool->typeCount();
  for (const BallData& b : loaded->balls)
    if (b.type < 0 || b.type >= types) {
      Log::Error(std::string("Saved session: ball type ") + std::to_string(b.type) + " is not in the " +
                 std::string(ThemeName(g.activeTheme())) + " theme; starting a new game");
      g.saveData = GameSaveData{};
      g.StartNewGame();
      return;
    }
  g.saveData = std::move(*loaded);
  if (g.saveData.currentScore == 0) {
    g.StartNewGame();
    return;
  }
  ApplySaveData(g.saveData);
}

void SessionRestore::ApplySaveData(const GameSaveData& data) {
  GameController& g = _game;
  g.currentHealth = std::isfinite(data.currentHealth) ? std::clamp(data.currentHealth, 0.0f, 100.0f) : 0.0f;
  g.powerups.RestoreStocks(data.powerupCounts);
  g.currentScore = std::max(data.currentScore, 0);
  g.alreadyContinuedWithAd = data.alreadyContinuedWithAd;
  g.stats = data.stats;
  RestoreBalls(data.balls);
  UIController::instance->SetCurrentScore(g.currentScore);
  UIController::instance->SetBestScore(g.bestScore());
  InputController::instance->EnableInputs();
  // A full meter brought back was celebrated when it filled; it shows full, quietly.
  UIController::instance->SetHealthBarPercentage(g.currentHealth / 100.0f, false);
  g.currentBallCount = std::clamp(data.currentBallCount, -GameSaveData::kMaxCounter, GameSaveData::kMaxCounter);
  // A banked game saved the queue plus the bank as its counter.
  if (g.bankExtraBalls) {
    g.SetBank(std::min(g.currentBallCount - int(g.shootableBalls.size()), g.bankCapacity));
    g.TakeBankedBalls();
  }
  g.UpdateCurrentBallCountTxt();
}

void SessionRestore::RestoreBalls(const std::vector<BallData>& balls) {
  GameController& g = _game;
  BallPool& pool = *g.ballPool;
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
      if (b.shootable && int(queue.size()) >= g.maxBallCount) {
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
  const std::vector<bool> placed = boardlayout::Separate(centres, kBallRadius, g.boardMin, g.boardMax);
  size_t moved = 0;
  int highest = -1;
  // The queue's arrangement may make the next-ball offer, which reads the highest type: the
  // restored game's, not the one that ended.
  g.currentHighestMerge = 0;
  for (int type : queue) g.AddShootableBall(type);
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
  g.currentHighestMerge = highest + 1;
  if (moved > 0)
    Log::Warning("Saved session: " + std::to_string(moved) +
                 (moved == 1 ? " ball lies outside the board or overlaps another" : " balls lie outside the board or overlap others") +
                 "; moved to free places on it");
  const size_t refused = beyondQueue + beyondPool + noRoom;
  if (refused > 0)
    Log::Warning("Saved session: " + std::to_string(balls.size() - refused) + " of " + std::to_string(balls.size()) +
                 " balls restored; left out " + std::to_string(beyondQueue) + " beyond the launcher queue's " +
                 std::to_string(g.maxBallCount) + " places, " + std::to_string(beyondPool) +
                 " beyond what the ball pool holds and " + std::to_string(noRoom) + " with no room left on the board");
}

bool SessionRestore::PlaceBallFromSaveGame(const BallData& b) {
  GameController& g = _game;
  BallController* ball = g.ballPool->GetBall(b.type);
  if (!ball) return false;
  Vec2 at(b.position.x, b.position.y);
  const Vec2 inside = glm::clamp(at, g.boardMin, g.boardMax);
  if (inside != at) {
    Log::Warning("Saved session: a ball at (" + std::to_string(at.x) + ", " + std::to_string(at.y) +
                 ") lies outside the board; placed at its edge");
    at = inside;
  }
  ball->transform().SetPosition(Vec3(at.x, at.y, g.spawnLocation->position().z));
  ball->Init();
  ball->BeRigid();
  Vec3 v(b.currentVelocity.x, b.currentVelocity.y, 0.0f);
  const float speed = glm::length(v);
  if (speed > kMaxRestoredSpeed) v *= kMaxRestoredSpeed / speed;
  ball->Shoot(v);
  ball->shootable = false;
  g.activeBalls.push_back(ball);
  return true;
}

void SessionRestore::ClearSavedSession() { GameSaveManager::instance->ClearSave(); }
