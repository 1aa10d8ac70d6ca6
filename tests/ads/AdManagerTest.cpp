#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Canvas.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "ui/UIController.h"
#include "services/ConfigManager.h"
#include "tests/support/AdTestUtil.h"
#include "tests/support/GameTestUtil.h"

using adtest::AdGame;
using testsupport::TestGame;

namespace {

struct Outcomes {
  std::vector<bool> values;
  std::vector<bool> onMain;
};

Outcomes& Watch(TestGame& g, Outcomes& out) {
  engine::Engine* e = &g.engine();
  AdManager::SetRewardedVideoHandler([&out, e](bool rewarded) {
    out.values.push_back(rewarded);
    out.onMain.push_back(e->dispatcher().IsMainThread());
  });
  return out;
}

bool Loaded(TestGame& g) {
  return g.RunUntil([] { return AdManager::instance->isRewardBasedVideoLoaded() && AdManager::instance->isInterstitialLoaded(); },
                    3.0);
}

}  // namespace

TEST(AdManager, LoadsBothFormatsAtStartWithProductionUnitsAndReportsNoFill) {
  {
    TestGame g(AdGame());
    AdManager& ads = *AdManager::instance;
    EXPECT_EQ(ads.rewardedUnitInUse(), "unit/rewarded");
    EXPECT_EQ(ads.interstitialUnitInUse(), "unit/interstitial");
    EXPECT_EQ(gametest::CountEvent(g, "AdRequested"), 2u);
    EXPECT_FALSE(ads.isRewardBasedVideoLoaded());  // the network takes its time
    ASSERT_TRUE(Loaded(g));
    EXPECT_TRUE(g.log().Contains("HandleRewardBasedVideoLoaded event received"));
    EXPECT_TRUE(g.log().Contains("HandleAdLoaded event received"));
    ads.EnableTestAds();
    EXPECT_EQ(ads.rewardedUnitInUse(), "unit/test-rewarded");
    EXPECT_EQ(ads.bannerUnitInUse(), "unit/test-banner");
  }
  TestGame g(AdGame({{"ads.fill", "0"}}));
  Outcomes out;
  Watch(g, out);
  g.Seconds(1.0);
  EXPECT_TRUE(g.log().Contains("HandleRewardBasedVideoFailedToLoad event received with message: No fill"));
  EXPECT_TRUE(g.log().Contains("HandleFailedToReceiveAd event received with message: No fill"));
  const size_t requests = gametest::CountEvent(g, "AdRequested");
  AdManager::instance->ShowRewardBasedVideo();  // none ready: a new request, nothing shown
  EXPECT_EQ(gametest::CountEvent(g, "AdRequested"), requests + 1);
  EXPECT_EQ(adtest::Sdk().currentOverlay(), nullptr);
  g.Seconds(3.0);
  EXPECT_TRUE(out.values.empty());
}

TEST(AdManager, InterstitialsAreSpacedByTheRemoteIntervalCountingFromTheLastAd) {
  TestGame g(AdGame());
  AdManager& ads = *AdManager::instance;
  ConfigManager::instance->config.interstitialMinInterval = 120.0f;
  ASSERT_TRUE(Loaded(g));
  ads.ShowInterstitial();  // the first one may show at once
  ASSERT_NE(adtest::Sdk().currentOverlay(), nullptr);
  EXPECT_FLOAT_EQ(ads.lastAdShowTime, g.engine().time().realtimeSinceStartup());
  ASSERT_TRUE(g.RunUntil([&] { return !ads.isAdOnScreen() && ads.isInterstitialLoaded(); }, 5.0));
  EXPECT_TRUE(g.log().Contains("HandleAdClosed event received"));

  // Exactly the interval after the last ad is still too soon; a frame later it is not.
  ConfigManager::instance->config.interstitialMinInterval = g.engine().time().realtimeSinceStartup() - ads.lastAdShowTime;
  ads.ShowInterstitial();
  EXPECT_EQ(adtest::Sdk().currentOverlay(), nullptr);
  g.Frames(1);
  ads.ShowInterstitial();
  EXPECT_NE(adtest::Sdk().currentOverlay(), nullptr);
}

TEST(AdManager, ContinuePressedShowsTheVideoAndHoldsBackTheEndOfGameInterstitial) {
  TestGame g(AdGame());
  AdManager& ads = *AdManager::instance;
  ConfigManager::instance->config.interstitialMinInterval = 60.0f;
  ASSERT_TRUE(Loaded(g));
  GameController& gc = g.game();
  gc.GameOver();
  ASSERT_FALSE(UIController::instance->gameOver.adSkipped);  // the continue offer stands
  UIController::instance->gameOver.OnContinueClicked();
  AdOverlay* overlay = adtest::Sdk().currentOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->rewarded);
  EXPECT_FLOAT_EQ(ads.lastAdShowTime, g.engine().time().realtimeSinceStartup());
  EXPECT_TRUE(ads.isInterstitialLoaded());  // asked for by the game over, held back
  EXPECT_EQ(gametest::CountEvent(g, "GameEnded"), 1u);
  EXPECT_TRUE(g.RunUntil([&] { return gc.state == GameState::Game; }, 5.0));
  EXPECT_TRUE(gc.alreadyContinuedWithAd);
}

TEST(AdManager, RewardedVideoReportsOnceOnTheMainThreadWhetherItPlayedToTheEnd) {
  struct Case {
    const char* name;
    bool closeEarly;
    bool rewarded;
  };
  for (const Case c : {Case{"played", false, true}, Case{"closed early", true, false}}) {
    SCOPED_TRACE(c.name);
    TestGame g(AdGame());
    ASSERT_TRUE(Loaded(g));
    Outcomes out;
    AdManager::instance->ShowRewardBasedVideo();
    Watch(g, out);
    g.Seconds(0.5);
    if (c.closeEarly) {
      ASSERT_TRUE(adtest::Sdk().currentOverlay()->closeButton->Click());
    }
    ASSERT_TRUE(g.RunUntil([&] { return !out.values.empty(); }, 5.0));
    g.Seconds(1.0);
    EXPECT_EQ(out.values, std::vector<bool>{c.rewarded});
    EXPECT_EQ(out.onMain, std::vector<bool>{true});
    EXPECT_EQ(g.log().Contains("HandleRewardBasedVideoRewarded event received for 1 coins"), c.rewarded);
    EXPECT_TRUE(g.log().Contains("HandleRewardBasedVideoClosed event received"));
    EXPECT_TRUE(AdManager::instance->isRewardBasedVideoLoaded());  // the next one was asked for
  }
}

TEST(AdManager, NetworkEventsArriveOnAWorkerThread) {
  TestGame g(AdGame());
  LocalAdsSdk& sdk = adtest::Sdk();
  std::optional<std::thread::id> loadedOn;
  auto ad = sdk.CreateInterstitial("unit/x");
  ad->events.onAdLoaded = [&loadedOn] { loadedOn = std::this_thread::get_id(); };
  ad->LoadAd(AdRequest{});
  ASSERT_TRUE(g.RunUntil([&] { return loadedOn.has_value(); }, 2.0));
  EXPECT_NE(*loadedOn, std::this_thread::get_id());
  EXPECT_EQ(*loadedOn, sdk.eventThread());
}

TEST(AdManager, OverlayKeepsPressesFromTheBoard) {
  TestGame g(AdGame());
  ASSERT_TRUE(Loaded(g));
  AdManager::instance->ShowInterstitial();
  g.Frames(1);
  const size_t shots = size_t(g.game().shotCount);
  g.DragShoot(engine::Vec2(0.0f, 1.0f), 10.0f);
  g.Frames(5);
  EXPECT_EQ(size_t(g.game().shotCount), shots);
}

TEST(AdManager, BannerLiftsTheHudUnlessItArrivesAfterTheGameEnded) {
  TestGame g(AdGame());
  UIController& ui = *UIController::instance;
  ASSERT_NE(ui.settings.group, nullptr);
  const engine::Vec3 rest = ui.settings.initPos;
  g.Seconds(1.0);  // the banner asked for at the game's start has come
  EXPECT_EQ(AdManager::instance->GetBannerSize(), engine::Vec2(960.0f, 150.0f));
  EXPECT_GT(ui.settings.group->transform().localPosition().y, rest.y);
  EXPECT_NE(g.engine().Find("Canvas")->FindInChildren("AdBanner"), nullptr);

  g.game().RestartGame();  // a new banner is on its way
  g.game().GameOver();     // ...and the game ends before it comes
  EXPECT_EQ(ui.settings.group->transform().localPosition(), rest);
  g.log().Clear();
  g.Seconds(1.0);
  EXPECT_TRUE(g.log().Contains("HandleAdLoaded event received"));
  EXPECT_EQ(ui.settings.group->transform().localPosition(), rest);
  EXPECT_TRUE(AdManager::instance->destroyedBeforeLoad);
  EXPECT_EQ(g.engine().Find("Canvas")->FindInChildren("AdBanner"), nullptr);
}

TEST(AdManager, AFailedRewardedLoadIsTriedAgainAfterWaitsThatDoubleUntilOneLoads) {
  // Latency 0.5: the first request fails at 0.5 s, the next is made 2 s later and fails at
  // 3.0 s, the next 4 s later (7.0 s), then 8 s later (15.5 s).
  TestGame g(AdGame({{"ads.fill", "0"}}));
  auto requests = [] {
    size_t n = 0;
    for (const auto& r : adtest::Records("AdRequested")) n += r["AdType"] == "Rewarded" ? 1 : 0;
    return n;
  };
  struct Check {
    double at;
    size_t requests;
  };
  for (const Check c : {Check{2.4, 1}, Check{2.6, 2}, Check{6.9, 2}, Check{7.1, 3}, Check{15.4, 3}, Check{15.6, 4}}) {
    g.Seconds(c.at - g.engine().time().realtimeAsDouble());
    EXPECT_EQ(requests(), c.requests) << "at " << c.at << " s";
  }
  EXPECT_TRUE(g.log().Contains("Rewarded video: loading again in 8 s"));
  adtest::Sdk().fill = 1.0f;
  EXPECT_TRUE(g.RunUntil([] { return AdManager::instance->isRewardBasedVideoLoaded(); }, 17.0));
}

TEST(AdManager, ARewardedVideoWithoutAUnitIdIsNotTriedAgain) {
  // No unit ID can never fill: one request, one line, no retries that log telemetry forever.
  TestGame g(AdGame({{"ads.rewardedId", ""}}));
  g.Seconds(40.0);
  size_t requests = 0;
  for (const auto& r : adtest::Records("AdRequested")) requests += r["AdType"] == "Rewarded" ? 1 : 0;
  EXPECT_EQ(requests, 1u);
  EXPECT_TRUE(g.log().Contains("Rewarded video: no ad unit ID set; not loading again"));
}

TEST(AdManager, TheShippedSettingsLoadAVideoInTimeForTheFirstGamesHeadStart) {
  testsupport::TestGameOptions o;
  o.beforeBuild = [](engine::Engine& e) {
    ASSERT_TRUE(e.settings().LoadFile(std::string(ORBVANE_SOURCE_DIR) + "/assets/settings.json"));
  };
  TestGame g(o);
  EXPECT_TRUE(g.RunUntil([] { return UIController::instance->headstart.panel->gameObject().activeSelf(); }, 1.1));
}
