/*
 * Checks that nothing from an old game leaks into the one that follows a restart. Two tables are
 * crossed: kLiveWork holds things that take time to finish, each with a check for its leftovers,
 * and kRestarts holds the ways into a new game. The parameterised test plays each pair in its own
 * TestGame: it starts the work, restarts two frames later, takes a snapshot of the new game and
 * compares against it twice. Two separate tests cover a deep link during the continue countdown
 * and the order in which starting balls and pickups are laid.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <iterator>
#include <string>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "core/Powerups.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "pickups/CollectableController.h"
#include "pickups/CollectablePool.h"
#include "ui/UIController.h"
#include "tests/support/GameTestUtil.h"
#include "tests/support/TestGame.h"

using gametest::CountEvent;
using gametest::WithVideo;
using testsupport::TestGame;
using testsupport::TestGameOptions;

namespace {

// What the new game holds the moment it has started; nothing of the old game may change it.
struct Fresh {
  int score = 0;
  PowerupCounts stocks;
  SessionStats stats;
};

// start runs in the old game and check in the new one. check runs twice, so it must leave the game
// as it found it. A failed ASSERT in a lambda leaves only that lambda: the failure is recorded,
// but the test goes on.
struct LiveWork {
  const char* name;
  std::function<void(TestGame&)> start;
  std::function<void(TestGame&, const Fresh&)> check;
};

// run must have the new game in GameState::Game when it returns, as the caller asserts this before
// it steps a frame.
struct Restart {
  const char* name;
  std::function<void(TestGame&)> run;
};

const LiveWork kLiveWork[] = {
    {"a magnet activating",
     [](TestGame& g) {
       g.game().SetMagnetCount(1);
       g.game().UseMagnet();
     },
     [](TestGame& g, const Fresh& f) {
       EXPECT_EQ(g.game().magnetCount(), f.stocks[PowerupType::Magnet]);
       for (const BallController* b : g.game().shootableBalls) EXPECT_FALSE(b->isMagnet);
       EXPECT_FALSE(g.game().magnetAnimation->activeSelf());
     }},
    {"a rainbow in flight",
     [](TestGame& g) {
       g.game().currentHealth = 100.0f;
       g.game().PlaceRainbow();
       // The rainbow counts as in flight from the call on, although its ball reaches the board
       // only a second later. The restart therefore falls into that wait.
       ASSERT_EQ(g.game().RainbowsInFlight(), 1);
     },
     [](TestGame& g, const Fresh& f) {
       EXPECT_EQ(g.game().currentScore, f.score);
       for (const BallController* b : g.game().activeBalls) EXPECT_FALSE(b->isRainbow || b->ballType == g.pool().rainbowBallType);
       EXPECT_EQ(g.game().RainbowsInFlight(), 0);
     }},
    {"a thrown dynamite",
     [](TestGame& g) {
       g.game().SetDynamiteCount(1);
       g.game().UseDynamite();
     },
     [](TestGame& g, const Fresh& f) {
       // Without this a bare board would pass, as the loop below would have no ball to look at.
       ASSERT_FALSE(g.game().activeBalls.empty());
       for (const BallController* b : g.game().activeBalls) EXPECT_LT(glm::length(b->velocity()), 0.01f);
       EXPECT_EQ(g.game().dynamiteCount(), f.stocks[PowerupType::Dynamite]);
       EXPECT_FALSE(g.game().dynamiteInUse);
       EXPECT_FALSE(g.game().dynamiteSprite->activeSelf());
     }},
    {"a collected power-up on its way to its counter",
     [](TestGame& g) {
       CollectableController* pickup = g.game().powerupPool->GetCollectable(0);
       ASSERT_NE(pickup, nullptr);
       pickup->Init();
       g.game().OnPowerupPicked(pickup);
     },
     [](TestGame& g, const Fresh& f) {
       // All kinds are compared, so it does not matter which one the pool handed out. p.collected
       // is a pointer to member that selects the kind's counter in the session stats.
       for (const PowerupInfo& p : kPowerups) {
         EXPECT_EQ(g.game().PowerupCount(p.type), f.stocks[p.type]) << p.name;
         EXPECT_EQ(g.game().stats.*p.collected, f.stats.*p.collected) << p.name;
       }
     }},
    {"a next-ball offer",
     [](TestGame& g) {
       g.game().currentHighestMerge = 8;
       g.game().ShowRewardedNextBall();
       ASSERT_TRUE(g.game().rewardedNextBall->activeSelf());
     },
     [](TestGame& g, const Fresh&) {
       GameController& gc = g.game();
       EXPECT_FALSE(gc.rewardedNextBall->activeSelf());
       EXPECT_FALSE(UIController::instance->nextBallOffer.button->gameObject().activeSelf());
       // A video closing now rewards no offer of this game.
       const int launcherType = gc.shootableBalls.front()->ballType;
       gc.OnNextBallVideoFinished(true);
       EXPECT_EQ(gc.shootableBalls.front()->ballType, launcherType);
       EXPECT_EQ(gc.stats.ballLevelUpCount, 0);
     }},
};

const Restart kRestarts[] = {
    {"the pause menu's restart",
     [](TestGame&) {
       UIController::instance->OnPauseClicked();
       UIController::instance->pause.OnRestartClicked();
       UIController::instance->pause.confirm.OnConfirmed();
     }},
    {"the game-over panel's restart",
     [](TestGame& g) {
       g.game().GameOver();
       UIController& ui = *UIController::instance;
       // While the continue offer is open, the first tap only skips the offer and the second
       // leaves the panel. If adSkipped is already set, one tap is enough.
       if (!ui.gameOver.adSkipped) ui.gameOver.OnTapToSkipClicked();
       ui.gameOver.OnTapToSkipClicked();
     }},
    {"a deep link's re-initialisation", [](TestGame& g) { g.game().UserAcquiredThroughCampaign("orbvane://play?theme=1"); }},
    {"a restore of the saved session",
     [](TestGame& g) {
       // The restored game starts with this score instead of zero, which is why checks compare
       // with the snapshot and not with fixed numbers.
       g.game().currentScore = 50;
       g.game().SaveGame();
       g.game().RestartGame();
     }},
};

}  // namespace

// One case per kind of live work (so they run side by side), each through every restart.
class RestartEndsLiveWork : public ::testing::TestWithParam<size_t> {};

TEST_P(RestartEndsLiveWork, NothingTheOldGameSetGoingReachesTheNewOne) {
  const LiveWork& work = kLiveWork[GetParam()];
  for (const Restart& restart : kRestarts) {
    SCOPED_TRACE(std::string(work.name) + ", then " + restart.name);
    TestGameOptions options = WithVideo();
    options.shippedTuning = true;  // a starting board for the dynamite to find
    TestGame g(options);
    g.Seconds(1.5);  // past the head-start offer's moment
    UIController::instance->HideHeadstartOfferPanel();
    g.Frames(1);
    work.start(g);
    g.Frames(2);
    restart.run(g);
    ASSERT_EQ(g.game().state, GameState::Game);
    // Taken before the new game has run a frame, so that a leftover striking in its very first
    // frame already shows as a difference.
    Fresh fresh{g.game().currentScore, g.game().PowerupStocks(), g.game().stats};
    g.Frames(1);
    work.check(g, fresh);
    // Long enough for slow work to surface: a surviving rainbow, for example, would appear after 1
    // s and be released at 1.75 s.
    g.Seconds(2.5);
    work.check(g, fresh);
  }
}

INSTANTIATE_TEST_SUITE_P(EachKind, RestartEndsLiveWork, ::testing::Range(size_t(0), std::size(kLiveWork)),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the rest is dropped: "a next-ball offer" becomes
                           // "anextballoffer". Names in the table must still differ after that.
                           // The cast is needed because isalnum is undefined for negative char
                           // values.
                           for (const char* c = kLiveWork[p.param].name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

TEST(Restart, ADeepLinkUnderTheGameOverPanelClosesItAndItsCountdown) {
  TestGame g(WithVideo());
  g.Seconds(1.5);
  UIController& ui = *UIController::instance;
  ui.HideHeadstartOfferPanel();
  g.game().GameOver();
  ASSERT_FALSE(ui.gameOver.adSkipped) << "the continue offer counts down";
  g.game().UserAcquiredThroughCampaign("orbvane://play?theme=1");
  // A countdown that outlived the restart would end the game during this wait and log GameEnded.
  g.Seconds(6.0);
  EXPECT_EQ(g.game().state, GameState::Game);
  EXPECT_FALSE(ui.gameOver.panel->gameObject().activeSelf());
  EXPECT_EQ(CountEvent(g, "GameEnded"), 0u) << "the old offer ran out in the new game";
}

TEST(Restart, TheStartingBoardIsLaidBeforeThePickupsItsBallsRoll) {
  // Positions depend on the seed, so several are tried; a single one could pass by luck.
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TestGameOptions options;
    options.seed = seed;
    options.shippedTuning = true;
    options.sceneOverrides = {{"game", {{"powerupPercentagePerSpawn", 100.0}}}};
    TestGame g(options);
    g.Seconds(0.5);
    GameController& gc = g.game();
    gc.OnShoot(engine::Vec2(0.0f, 1.0f), 0.01f);  // a shot: the next game's starting balls roll pickups
    g.Seconds(0.5);
    // With no saved session to restore, RestartGame has to lay a new starting board.
    gc.ClearSavedSession();
    gc.RestartGame();
    std::vector<CollectableController*> pickups;
    gc.powerupPool->ActiveCollectables(pickups);
    ASSERT_FALSE(pickups.empty());
    // Each starting ball must have found its place; the loop below then checks that pickups keep
    // one unit from the ball centres.
    ASSERT_EQ(gc.startingBoardBallsPlaced(), int(gc.startingBoardBalls.size()));
    for (const CollectableController* p : pickups)
      for (const BallController* b : gc.activeBalls)
        EXPECT_GE(glm::distance(engine::Vec2(p->transform().position()), gametest::Pos(b)), 1.0f);
  }
}
