#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>

#include "engine/scene/Engine.h"
#include "engine/storage/Files.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Text.h"
#include "game/GameSaveData.h"
#include "game/GameSaveManager.h"
#include "ui/InputController.h"
#include "tests/support/GameTestUtil.h"

using engine::Vec2;
using gametest::ClearQueue;
using gametest::CountEvent;
using gametest::Pos;
using gametest::Types;
using testsupport::TestGame;

namespace {

std::optional<GameSaveData> ReadSave(TestGame& g) {
  auto text = g.engine().files().Read(GameSaveManager::saveFileName);
  if (!text) return std::nullopt;
  std::string error;
  return GameSaveData::FromText(*text, error);
}

// Restarts the application with this text as its saved session.
void RelaunchWithSave(TestGame& g, const std::string& text) {
  g.Relaunch([&](const std::filesystem::path& dir) {
    ASSERT_TRUE(engine::Files::WriteFileAtomic(dir / GameSaveManager::saveFileName, text));
  });
}

}  // namespace

TEST(GameOver, WaitsForTheLastRollingBallAndComesOncePerGame) {
  TestGame g;
  GameController& gc = g.game();
  ClearQueue(gc);
  BallController* rolling = g.PlaceBoardBall(3, {0.0f, -4.0f}, {0.0f, 6.0f});
  g.Seconds(1.0);
  EXPECT_EQ(gc.state, GameState::Game);
  ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 10.0));
  const Vec2 v = rolling->velocity();
  EXPECT_LE(v.x * v.x + v.y * v.y, gc.ballPool->ballMovingThreshold);
  EXPECT_FALSE(g.input().inputsAllowed);
  g.Seconds(2.0);
  EXPECT_EQ(CountEvent(g, "GameFailed"), 1u);
  // With no rewarded video to offer, the panel closes the game at once; a restart follows.
  EXPECT_EQ(CountEvent(g, "GameEnded"), 1u);
  EXPECT_EQ(gc.state, GameState::GameOver);
  gc.RestartGame();
  EXPECT_EQ(gc.state, GameState::Game);
  EXPECT_EQ(gc.shootableBalls.size(), 3u);
  EXPECT_TRUE(gc.activeBalls.empty());
  g.Seconds(1.0);
  EXPECT_EQ(CountEvent(g, "GameFailed"), 1u);
}

TEST(GameOver, PausingAfterTheGameEndedWritesNothing) {
  TestGame g;
  GameController& gc = g.game();
  ClearQueue(gc);
  ASSERT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 2.0));
  g.Pause(true);
  g.Pause(false);
  EXPECT_FALSE(g.engine().files().Exists(GameSaveManager::saveFileName));
  EXPECT_TRUE(g.log().Contains("game paused."));
}

TEST(LifeMode, EveryRunStartsTurnBasedAndTheSwitchRestarts) {
  TestGame g;
  GameController& gc = g.game();
  const size_t starts = g.log().Count("Start New Game");
  gc.SwithLifeMode();
  EXPECT_EQ(gc.mode(), LifeMode::Timed);
  g.Relaunch();
  EXPECT_EQ(g.game().mode(), LifeMode::TurnBased);
  g.game().SwithLifeMode();
  g.game().SwithLifeMode();
  EXPECT_EQ(g.game().mode(), LifeMode::TurnBased);
  EXPECT_EQ(g.log().Count("Start New Game"), starts + 4);
}

// A game with rolling balls, a queue, points, charge, stocks and statistics.
class SavedSession : public ::testing::Test {
protected:
  SavedSession() {
    g.Seconds(0.5);
    g.PlaceBoardBall(4, {-3.0f, 3.0f}, {1.0f, -0.5f});
    g.PlaceBoardBall(6, {2.0f, 1.0f}, {0.0f, 0.0f});
    g.PlaceBoardBall(15, {3.5f, -2.0f}, {-2.0f, 0.0f});
    gc().shootableBalls[1]->ballType = 0;
    gc().AddShootableBall(2);
    gc().currentScore = 1234;
    gc().currentHealth = 42.5f;
    gc().SetDynamiteCount(2);
    gc().SetMagnetCount(1);
    gc().alreadyContinuedWithAd = true;
    gc().stats.comboCount = 3;
    gc().stats.startingTheme = 0;
    gc().currentBallCount = 7;
  }
  GameController& gc() { return g.game(); }

  TestGame g;
};

TEST_F(SavedSession, PauseThenRelaunchBringsTheGameBack) {
  g.Frames(2);
  const GameSaveData before = GameSaveManager::PrepareSaveData(
      gc().activeBalls, gc().shootableBalls, gc().currentScore, gc().currentHealth, gc().PowerupStocks(),
      gc().alreadyContinuedWithAd, gc().stats, gc().currentBallCount);
  g.Pause(true);
  EXPECT_TRUE(g.log().Contains("game saved."));
  ASSERT_EQ(ReadSave(g), before);

  g.engine().Pause(false);
  g.Relaunch();  // the quit saves once more, from the same moment
  GameController& after = gc();
  EXPECT_EQ(after.saveData.balls.size(), before.balls.size());
  EXPECT_EQ(Types(after.activeBalls), (std::vector<int>{4, 6, 15}));
  for (size_t i = 0; i < after.activeBalls.size(); ++i) {
    const BallData& b = before.balls[i];
    EXPECT_NEAR(Pos(after.activeBalls[i]).x, b.position.x, 0.1f);
    EXPECT_NEAR(Pos(after.activeBalls[i]).y, b.position.y, 0.1f);
    EXPECT_NEAR(after.activeBalls[i]->velocity().x, b.currentVelocity.x, 0.1f);
  }
  EXPECT_EQ(Types(after.shootableBalls), (std::vector<int>{0, 0, 0, 2}));
  EXPECT_EQ(after.currentScore, 1234);
  EXPECT_FLOAT_EQ(after.currentHealth, 42.5f);
  EXPECT_EQ(after.dynamiteCount(), 2);
  EXPECT_EQ(after.magnetCount(), 1);
  EXPECT_TRUE(after.alreadyContinuedWithAd);
  EXPECT_EQ(after.stats, before.stats);
  EXPECT_EQ(after.currentBallCount, 7);
  EXPECT_EQ(after.ballCountTxt->text, "x7");
  EXPECT_EQ(after.currentHighestMerge, 7) << "type 6 is the highest ordinary ball; the rainbow ball does not count";
  EXPECT_EQ(after.currentCombo, 0);
  EXPECT_EQ(CountEvent(g, "GameContinue"), 1u);

  // Its first shot does not report a new game: the statistics already hold a start.
  g.Seconds(0.5);
  after.OnShoot({0.0f, 1.0f}, 5.0f);
  EXPECT_EQ(CountEvent(g, "GameStarted"), 0u);
}

TEST_F(SavedSession, AKillDuringASaveLeavesThePreviousSessionWhole) {
  g.Pause(true);
  const auto first = ReadSave(g);
  ASSERT_TRUE(first);
  gc().currentScore = 99999;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    engine::Files::SetWriteChunkHookForTest([](size_t) { ::raise(SIGKILL); });
    gc().SaveGame();
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadSave(g), first);
}

TEST_F(SavedSession, AGameWithoutPointsIsNotContinued) {
  gc().currentScore = 0;
  g.Relaunch();
  EXPECT_EQ(Types(gc().shootableBalls), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(gc().activeBalls.empty());
  EXPECT_EQ(CountEvent(g, "GameContinue"), 1u);
  EXPECT_TRUE(g.engine().files().Exists(GameSaveManager::saveFileName));
}

TEST_F(SavedSession, GivingUpTheFinishedGameMakesTheRestartANewGame) {
  g.Pause(true);
  gc().RestartGame();
  EXPECT_EQ(gc().currentScore, 1234) << "a restart continues a saved session";
  GameSaveManager::instance->ClearSave();
  gc().ReallyGameOver();
  gc().RestartGame();
  EXPECT_EQ(gc().currentScore, 0);
  EXPECT_EQ(Types(gc().shootableBalls), (std::vector<int>{0, 0, 0}));
}

// Sessions stored by earlier versions are read by this one and the other way round: the text
// is pinned member for member (declaration order, two spaces, whole floats with ".0").
TEST(SavedSessionFile, IsWrittenInTheStoredLayout) {
  GameSaveData d;
  d.currentScore = 120;
  d.currentHealth = 37.5f;
  d.powerupCounts[PowerupType::Dynamite] = 2;
  d.powerupCounts[PowerupType::Magnet] = 1;
  d.alreadyContinuedWithAd = true;
  d.balls.push_back({3, {1.5f, -2.0f, 0.0f}, {90.0f, 0.0f, 0.0f}, false, {0.25f, 0.0f, 0.0f}});
  d.stats.usedBombs = 1;
  d.stats.collectedMagnets = 4;
  d.stats.startingTheme = 2;
  EXPECT_EQ(d.ToText(), R"({
  "currentScore": 120,
  "currentHealth": 37.5,
  "currentBallCount": 0,
  "dynamiteCount": 2,
  "magnetCount": 1,
  "alreadyContinuedWithAd": true,
  "balls": [
    {
      "type": 3,
      "position": {
        "x": 1.5,
        "y": -2.0,
        "z": 0.0
      },
      "rotation": {
        "x": 90.0,
        "y": 0.0,
        "z": 0.0
      },
      "shootable": false,
      "currentVelocity": {
        "x": 0.25,
        "y": 0.0,
        "z": 0.0
      }
    }
  ],
  "stats": {
    "currentHighestMerge": 0,
    "bestMerge": 0,
    "occuredPowerups": 0,
    "collectedBombs": 0,
    "collectedMagnets": 4,
    "occuredExtraBalls": 0,
    "collectedExtraBalls": 0,
    "usedBombs": 1,
    "usedMagnets": 0,
    "comboCount": 0,
    "maxComboReached": 0,
    "filledRainbows": 0,
    "usedRainbows": 0,
    "startingTheme": 2,
    "endingTheme": 0,
    "ballLevelUpPromptCount": 0,
    "ballLevelUpPromptClick": 0,
    "ballLevelUpCount": 0,
    "isHeadStartPrompted": 0,
    "isHeadStartUsed": 0,
    "score": 0,
    "bestScore": 0
  }
})");
}

TEST(SavedSessionFile, AnUnusableFileStartsANewGameAndTheNextSaveReplacesIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"currentScore\": 50, \"balls\": [", "is not a saved game"},
      {"[1, 2, 3]", "is not a saved game"},
      {"{\"currentScore\": 50, \"balls\": [{\"type\": 16, \"shootable\": false}]}", "ball type 16 is not in"},
      {"{\"currentScore\": 50, \"balls\": [{\"type\": -3, \"shootable\": true}]}", "ball type -3 is not in"},
  };
  for (const auto& [text, line] : cases) {
    SCOPED_TRACE(text);
    TestGame g;
    RelaunchWithSave(g, text);
    GameController& gc = g.game();
    EXPECT_TRUE(g.log().Contains(line));
    EXPECT_EQ(gc.state, GameState::Game);
    EXPECT_EQ(gc.currentScore, 0);
    EXPECT_EQ(Types(gc.shootableBalls), (std::vector<int>{0, 0, 0}));
    g.Pause(true);
    ASSERT_TRUE(ReadSave(g));
    EXPECT_EQ(ReadSave(g)->balls.size(), 3u);
  }
}

TEST(SavedSessionFile, ASessionWithAnEmptyQueueRestoresWithInputOnAndEndsAtRest) {
  TestGame g;
  RelaunchWithSave(g, R"({"currentScore": 10, "currentBallCount": 0, "balls": [
      {"type": 3, "position": {"x": 1.0, "y": 2.0, "z": 0.0}, "shootable": false,
       "currentVelocity": {"x": 0.0, "y": 1.0, "z": 0.0}}]})");
  GameController& gc = g.game();
  EXPECT_TRUE(gc.shootableBalls.empty());
  EXPECT_TRUE(g.input().inputsAllowed);
  EXPECT_EQ(Types(gc.activeBalls), std::vector<int>{3});
  EXPECT_TRUE(g.RunUntil([&] { return gc.state == GameState::GameOver; }, 5.0));
}

TEST(SavedSessionFile, ABallSavedOutsideTheBoardIsPutBackOnIt) {
  TestGame g;
  RelaunchWithSave(g, R"({"currentScore": 10, "balls": [
      {"type": 3, "position": {"x": 80.0, "y": -40.0, "z": 0.0}, "shootable": false,
       "currentVelocity": {"x": 1e30, "y": 0.0, "z": 0.0}}]})");
  GameController& gc = g.game();
  ASSERT_EQ(gc.activeBalls.size(), 1u);
  g.Seconds(3.0);
  const Vec2 p = Pos(gc.activeBalls[0]);
  EXPECT_LE(std::abs(p.x), gc.boardMax.x + 0.01f);
  EXPECT_GE(p.y, gc.boardMin.y - 0.01f);
  EXPECT_TRUE(g.log().Contains("lies outside the board"));
}

TEST(SavedSessionFile, NumbersBeyondWhatTheirFieldsHoldAreSaturatedWithALine) {
  constexpr int kIntMax = std::numeric_limits<int>::max();
  struct Case {
    std::string members;
    int score, dynamite, magnets, ballCount;
    std::string line;
  };
  const std::vector<Case> cases = {
      {R"("currentScore": 1e10)", kIntMax, 0, 0, 0, "currentScore: "},
      {R"("currentScore": 9223372036854775807)", kIntMax, 0, 0, 0, "currentScore: "},
      {R"("currentScore": 50, "dynamiteCount": -5, "magnetCount": 1e9)", 50, 0, GameSaveData::kMaxStock, 0,
       "dynamiteCount: -5 is outside 0..9999; read as 0"},
      {R"("currentScore": 50, "magnetCount": 18446744073709551615)", 50, 0, GameSaveData::kMaxStock, 0,
       "magnetCount: "},
      {R"("currentScore": 50, "currentBallCount": -2147483649)", 50, 0, 0, -GameSaveData::kMaxCounter,
       "currentBallCount: "},
      {R"("currentScore": 50, "currentBallCount": 4294967296)", 50, 0, 0, GameSaveData::kMaxCounter,
       "currentBallCount: "},
      {R"("currentScore": 50, "dynamiteCount": "lots")", 50, 0, 0, 0, "dynamiteCount: \"lots\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    TestGame g;
    RelaunchWithSave(g, "{" + c.members + R"(, "balls": [{"type": 2, "shootable": true}]})");
    GameController& gc = g.game();
    EXPECT_EQ(gc.currentScore, c.score);
    EXPECT_EQ(gc.dynamiteCount(), c.dynamite);
    EXPECT_EQ(gc.magnetCount(), c.magnets);
    EXPECT_EQ(gc.currentBallCount, c.ballCount);
    EXPECT_TRUE(g.log().Contains("SessionData.json: " + c.line)) << "no line naming the file and field";
  }
}

TEST(SavedSessionFile, StatisticsAndBallFieldsAreRangeCheckedAndDamagedTypesRefused) {
  TestGame g;
  RelaunchWithSave(g, R"({"currentScore": 50, "balls": [{"type": 2, "shootable": true}],
      "stats": {"comboCount": -1, "maxComboReached": 3e9, "startingTheme": 7, "isHeadStartUsed": 2,
                "bestScore": -4}})");
  const SessionStats& s = g.game().stats;
  EXPECT_EQ(s.comboCount, 0);
  EXPECT_EQ(s.maxComboReached, GameSaveData::kMaxCounter);
  EXPECT_EQ(s.startingTheme, 3);
  EXPECT_EQ(s.isHeadStartUsed, 1);
  EXPECT_EQ(s.bestScore, 0);
  EXPECT_TRUE(g.log().Contains("stats.maxComboReached: "));

  // A type of 1e20 is no ball of any theme: the session is not continued.
  RelaunchWithSave(g, R"({"currentScore": 50, "balls": [{"type": 1e20, "shootable": false}]})");
  EXPECT_EQ(g.game().currentScore, 0);
  EXPECT_TRUE(g.log().Contains("ball type 2147483647 is not in"));
}

TEST(Score, AMergeAtTheTopOfTheIntRangeHoldsTheScoreThere) {
  TestGame g;
  GameController& gc = g.game();
  gc.currentScore = std::numeric_limits<int>::max() - 1;
  g.PlaceBoardBall(3, {-1.5f, 1.0f}, {4.0f, 0.0f});
  g.PlaceBoardBall(3, {1.5f, 1.0f}, {-4.0f, 0.0f});
  ASSERT_TRUE(g.RunUntil([&] { return gc.mergeCount == 1; }, 2.0));
  EXPECT_EQ(gc.currentScore, std::numeric_limits<int>::max());
  EXPECT_EQ(gc.bestScore(), std::numeric_limits<int>::max());
}

namespace {

std::string BoardBall(int type, float x, float y) {
  return R"({"type": )" + std::to_string(type) + R"(, "position": {"x": )" + std::to_string(x) + R"(, "y": )" +
         std::to_string(y) + R"(, "z": 0.0}, "shootable": false})";
}

std::string SaveWith(const std::vector<std::string>& balls) {
  std::string text = R"({"currentScore": 10, "balls": [)";
  for (size_t i = 0; i < balls.size(); ++i) text += (i ? "," : "") + balls[i];
  return text + "]}";
}

}  // namespace

TEST(SavedSessionFile, OverlappingBallsAreRestoredApartAndInsideTheBoard) {
  const struct {
    const char* name;
    engine::Vec2 at;
  } stacks[] = {{"in the middle", {0.0f, 0.0f}}, {"at the right wall", {4.85f, 0.0f}},
                {"in a corner", {-4.85f, 5.6f}}, {"beyond the wall", {9.0f, -20.0f}}};
  for (const auto& stack : stacks) {
    SCOPED_TRACE(stack.name);
    TestGame g;
    std::vector<std::string> balls;
    for (int i = 0; i < 8; ++i) balls.push_back(BoardBall(i, stack.at.x, stack.at.y));
    RelaunchWithSave(g, SaveWith(balls));
    GameController& gc = g.game();
    ASSERT_EQ(gc.activeBalls.size(), 8u);
    auto checkApartAndInside = [&](float slack) {
      for (size_t i = 0; i < gc.activeBalls.size(); ++i) {
        const Vec2 p = Pos(gc.activeBalls[i]);
        EXPECT_GE(p.x, gc.boardMin.x - slack);
        EXPECT_LE(p.x, gc.boardMax.x + slack);
        EXPECT_GE(p.y, gc.boardMin.y - slack);
        EXPECT_LE(p.y, gc.boardMax.y + slack);
        for (size_t j = 0; j < i; ++j) EXPECT_GE(glm::distance(p, Pos(gc.activeBalls[j])), 1.0f - slack);
      }
    };
    checkApartAndInside(0.01f);
    g.Seconds(3.0);
    checkApartAndInside(0.05f);
    EXPECT_EQ(g.log().Count("overlap"), 1u) << "one line for the whole stack";
  }
}

TEST(SavedSessionFile, AHugeSaveIsCutToWhatThePoolAndBoardHoldInOneLine) {
  TestGame g;
  std::vector<std::string> balls;
  for (int i = 0; i < 40000; ++i) balls.push_back(BoardBall(i % 15, float(i % 9) - 4.0f, float(i % 11) - 5.0f));
  for (int i = 0; i < 10; ++i) balls.push_back(R"({"type": 1, "shootable": true})");
  RelaunchWithSave(g, SaveWith(balls));
  GameController& gc = g.game();
  EXPECT_EQ(gc.shootableBalls.size(), size_t(gc.maxBallCount));
  const int perType = gc.ballPool->maxObjectCount - 1;
  EXPECT_LE(gc.activeBalls.size(), size_t(15 * perType));
  EXPECT_GT(gc.activeBalls.size(), 100u) << "the board is filled as far as it holds";
  for (int t = 0; t < 15; ++t)
    EXPECT_LE(std::count_if(gc.activeBalls.begin(), gc.activeBalls.end(),
                            [&](const BallController* b) { return b->ballType == t; }),
              perType);
  EXPECT_EQ(g.log().Count("balls restored; left out"), 1u);
  EXPECT_EQ(g.log().Count("No avilable object"), 0u);
  EXPECT_LT(g.log().Lines().size(), 400u) << "a damaged save never floods the log";
  g.Seconds(0.5);
  EXPECT_EQ(g.log().Count("No avilable object"), 0u) << "the display grid still gets its balls";
}

TEST(SavedSessionFile, AFileFarLargerThanAnyBoardIsNotReadAtAll) {
  TestGame g;
  g.Relaunch([&](const std::filesystem::path& dir) {
    ASSERT_TRUE(engine::Files::WriteFileAtomic(dir / GameSaveManager::saveFileName, "{\"currentScore\": 50}"));
    std::filesystem::resize_file(dir / GameSaveManager::saveFileName, 65ull << 20);  // sparse: no disk used
  });
  EXPECT_TRUE(g.log().Contains("more than a saved game can; starting a new game"));
  EXPECT_EQ(g.game().currentScore, 0);
  EXPECT_EQ(g.game().state, GameState::Game);
}
