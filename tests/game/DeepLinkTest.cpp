#include <gtest/gtest.h>

#include <string>

#include "engine/scene/GameObject.h"
#include "engine/storage/Preferences.h"
#include "game/GameController.h"
#include "services/AttributionHandler.h"
#include "tests/support/AdTestUtil.h"
#include "tests/support/GameTestUtil.h"

using adtest::AdGame;
using testsupport::TestGame;

namespace {

void Open(TestGame& g, const std::string& url) {
  AttributionHandler::OpenDeepLink(g.engine(), url);
  g.Frames(1);
}

int Pref(TestGame& g, const char* key) { return g.engine().prefs().GetInt(key, -1); }

}  // namespace

TEST(DeepLink, DuringTheFirstLaunchWaitItStartsTheGameInItsTheme) {
  TestGame g(AdGame({}, -1));
  GameController& gc = g.game();
  g.Seconds(2.0);
  Open(g, "orbvane://play?theme=2");
  EXPECT_EQ(gc.activeTheme(), ThemeType::Billiards);
  EXPECT_EQ(Pref(g, "isThemeAppliedByCampaign"), 1);
  EXPECT_EQ(gc.state, GameState::Game);
  const auto received = adtest::Records("DeepLinkReceived");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["theme"], "2");
  g.Seconds(4.0);  // the first-launch wait was stopped
  EXPECT_FALSE(g.log().Contains("theme set by default"));
  EXPECT_EQ(gc.activeTheme(), ThemeType::Billiards);

  g.log().Clear();
  Open(g, "orbvane://play?theme=3");  // one campaign per install
  EXPECT_EQ(gc.activeTheme(), ThemeType::Billiards);
  EXPECT_EQ(adtest::Records("DeepLinkReceived").size(), 1u);
  EXPECT_TRUE(g.log().Contains("orbvane://play?theme=3"));
}

TEST(DeepLink, AfterTheDefaultThemeWasChosenItWaitsForTheNextGame) {
  auto options = AdGame({}, -1);
  auto base = options.beforeBuild;
  options.beforeBuild = [base](engine::Engine& e) {
    base(e);
    e.prefs().SetFloat("abr_defaultTheme", 0.1f);  // group 1: Abstract
  };
  TestGame g(options);
  GameController& gc = g.game();
  g.Seconds(5.5);
  ASSERT_TRUE(g.log().Contains("theme set by default"));
  ASSERT_EQ(gc.activeTheme(), ThemeType::Abstract);
  Open(g, "orbvane://play?theme=2");
  EXPECT_EQ(gc.activeTheme(), ThemeType::Abstract);
  EXPECT_EQ(Pref(g, "campaignTheme"), 2);
  gc.RestartGame();
  g.Frames(1);
  EXPECT_EQ(gc.activeTheme(), ThemeType::Billiards);
  EXPECT_TRUE(g.log().Contains("campaign theme set later"));
}

TEST(DeepLink, ThemeMinusOnePicksOneOfTheFour) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    auto options = AdGame({}, -1);
    options.seed = seed;
    TestGame g(options);
    Open(g, "orbvane://play?theme=-1");
    const int theme = int(g.game().activeTheme());
    EXPECT_GE(theme, 0);
    EXPECT_LE(theme, 3);
    EXPECT_EQ(Pref(g, "campaignTheme"), theme);
    EXPECT_EQ(Pref(g, "isThemeAppliedByCampaign"), 1);
  }
}

TEST(DeepLink, AHugeLinkIsReadOnlyAsFarAsItsLimitsAndStillAppliesItsTheme) {
  TestGame g(AdGame({}, -1));
  std::string link = "orbvane://play?theme=1";
  for (int i = 0; i < 10000; ++i) link += "&m" + std::to_string(i) + "=v";
  g.Seconds(1.0);
  Open(g, link);
  EXPECT_EQ(g.game().activeTheme(), ThemeType::Fruits);
  const auto received = adtest::Records("DeepLinkReceived");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["theme"], "1");
  EXPECT_TRUE(received[0].contains("m62"));
  EXPECT_FALSE(received[0].contains("m63"));  // the 65th member
  EXPECT_EQ(g.log().Count("query members within 8192 bytes are read"), 1u);
}

TEST(DeepLink, MalformedLinksApplyNothing) {
  struct Case {
    const char* link;
    bool reported;  // "DeepLinkReceived" comes before the theme is read
  };
  for (const Case c : {Case{"orbvane://play?campaign=x", true}, Case{"orbvane://play?theme=abc", true},
                       Case{"orbvane://play?theme=7", true}, Case{"orbvane://play?theme=-2", true},
                       Case{"orbvane://play?theme=1&theme=2", true}, Case{"not a link", false}}) {
    SCOPED_TRACE(c.link);
    TestGame g(AdGame({}, 1));
    g.log().Clear();
    Open(g, c.link);
    const auto texts = g.log().Texts();
    EXPECT_EQ(texts.empty() ? "" : texts.back(), "Deep link error");
    EXPECT_EQ(adtest::Records("DeepLinkReceived").size(), c.reported ? 1u : 0u);
    EXPECT_EQ(g.game().activeTheme(), ThemeType::Fruits);
    EXPECT_EQ(Pref(g, "campaignTheme"), -1);
    EXPECT_EQ(g.game().isThemeAppliedByCampaign(), 0);
  }
}

TEST(Attribution, StandInReportsItsRecordAndDeferredLinkFromAnotherThreadThroughTheDispatcher) {
  TestGame g(AdGame({{"attribution.network", "Organic Search"},
                     {"attribution.campaign", "spring"},
                     {"attribution.deeplink", "orbvane://play?theme=3"},
                     {"attribution.delay", "0.5"}},
                    -1));
  // The scene's own handler, started on the first frame.
  AttributionHandler& handler = *g.engine().Find("Attribution")->GetComponent<AttributionHandler>();
  g.Frames(1);
  EXPECT_TRUE(g.log().Contains("Starting the attribution SDK"));
  EXPECT_TRUE(adtest::Records("AttributionChanged").empty());
  g.Seconds(1.0);
  const auto records = adtest::Records("AttributionChanged");
  ASSERT_EQ(records.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : records[0].items())
    for (const char* field : {"adid", "network", "adgroup", "campaign", "creative", "clickLabel", "trackerName",
                              "trackerToken"})
      if (key == field) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"network", "campaign"}));
  EXPECT_EQ(records[0]["network"], "Organic Search");
  EXPECT_EQ(handler.deeplink, "orbvane://play?theme=3");
  EXPECT_EQ(g.game().activeTheme(), ThemeType::Hockey);
}

TEST(Attribution, BadAppTokenLeavesAttributionOff) {
  TestGame g(AdGame({{"attribution.appToken", "Not-A-Token"}, {"attribution.deeplink", "orbvane://play?theme=3"}}, -1));
  g.Seconds(2.0);
  EXPECT_TRUE(g.log().Contains("Attribution: app token \"Not-A-Token\" is not 12 lowercase letters or digits"));
  EXPECT_EQ(g.game().activeTheme(), ThemeType::None);
}
