#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ads/AdManager.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "core/GameTypes.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/platform/Graphics.h"
#include "game/GameController.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"
#include "render/BallArt.h"
#include "render/GameRenderer.h"
#include "render/Looks.h"
#include "render/UiArt.h"
#include "tests/support/AdTestUtil.h"
#include "tests/support/Scenarios.h"
#include "tests/support/TestGame.h"

namespace {

using engine::Color;
using engine::Vec2;
using testsupport::TestGame;

// Everything a player can reach, each built by driving the real game.
struct State {
  const char* name;
  // The game's options before it starts (the theme is set by the test).
  std::function<testsupport::TestGameOptions()> options;
  std::function<void(TestGame&)> reach;
  // Drawn as a window wider than tall shows it: the screen asking for the phone upright.
  bool sideways = false;
};

testsupport::TestGameOptions Plain() { return {}; }
testsupport::TestGameOptions WithAds() { return adtest::AdGame(); }
// A 19.5:9 phone, the shape most phones sold have.
testsupport::TestGameOptions Tall(testsupport::TestGameOptions o) {
  o.beforeBuild = [](engine::Engine& e) { e.screenHeight = 2340; };
  return o;
}

bool RewardedLoaded() { return AdManager::instance && AdManager::instance->isRewardBasedVideoLoaded(); }

// An ad game past its head-start offer, declined, with a rewarded video ready again.
void PastHeadStart(TestGame& g) {
  ASSERT_TRUE(g.RunUntil([] { return UIController::instance->headstart.panel->gameObject().activeSelf(); }, 5.0));
  g.Seconds(1.0);
  ASSERT_TRUE(g.TapWidget("HeadstartDeclineButton"));
  g.Seconds(1.0);
  ASSERT_TRUE(g.RunUntil(RewardedLoaded, 5.0));
}

// A game that beat the best score it started with, then ended with a continue on offer.
void GameOverWithOffer(TestGame& g) {
  PastHeadStart(g);
  UIController& ui = *UIController::instance;
  g.game().SetBestScore(300);
  ui.SetCurrentScore(0);
  g.game().currentScore = 480;
  ui.SetCurrentScore(480);
  g.game().SetBestScore(480);
  ui.SetBestScore(480);
  g.game().GameOver();
  g.Seconds(1.5);
}

const std::vector<State>& States() {
  static const std::vector<State> states = {
      {"loading", [] { auto o = Plain(); o.theme = -1; return o; }, [](TestGame& g) { g.Seconds(1.0); }},
      {"intro_tutorial", [] { auto o = Plain(); o.tutorialsPassed = false; return o; },
       [](TestGame& g) { g.Seconds(1.6); }},
      {"powerup_tutorial", Plain,
       [](TestGame& g) {
         g.engine().prefs().SetInt("PowerupTutorialPassed", 0);
         g.game().ShowPowerupTutorialIfEligible();
         g.Seconds(1.0);
       }},
      {"hud", Plain, [](TestGame& g) { g.Seconds(1.0); }},
      {"new_best", Plain,
       [](TestGame& g) {
         g.game().SetBestScore(300);
         UIController::instance->SetCurrentScore(0);
         g.game().currentScore = 480;
         UIController::instance->SetCurrentScore(480);
         UIController::instance->SetBestScore(480);
         g.Seconds(0.5);
       }},
      {"drawer", Plain,
       [](TestGame& g) {
         g.Seconds(0.5);
         ASSERT_TRUE(g.TapWidget("SettingsButton"));
         g.Seconds(0.6);
       }},
      {"pause_menu", Plain,
       [](TestGame& g) {
         g.Seconds(0.5);
         ASSERT_TRUE(g.TapWidget("PauseButton"));
         g.Frames(60);
       }},
      {"restart_confirm", Plain,
       [](TestGame& g) {
         g.Seconds(0.5);
         ASSERT_TRUE(g.TapWidget("PauseButton"));
         g.Frames(20);
         ASSERT_TRUE(g.TapWidget("RestartButton"));
         g.Frames(30);
       }},
      {"help", Plain,
       [](TestGame& g) {
         g.Seconds(0.5);
         UIController::instance->ShowHelpPanel();
         g.Seconds(1.2);
       }},
      {"headstart_offer", WithAds,
       [](TestGame& g) {
         ASSERT_TRUE(g.RunUntil([] { return UIController::instance->headstart.panel->gameObject().activeSelf(); }, 5.0));
         g.Seconds(1.0);
       }},
      {"next_ball_offer", WithAds,
       [](TestGame& g) {
         PastHeadStart(g);
         g.game().currentHighestMerge = 8;
         g.game().ShowRewardedNextBall();
         g.Seconds(1.2);
       }},
      {"aim", Plain,
       [](TestGame& g) {
         g.Seconds(1.0);
         // Held at a strong pull up and to the left: the line, the arrow and the ghost show.
         g.Press(g.LauncherScreen());
         g.Frames(2);
         g.MoveTo(g.PullFor(engine::Vec2(-0.35f, 1.0f), 22.0f));
         g.Frames(3);
       }},
      {"score_popup", Plain,
       [](TestGame& g) {
         g.Seconds(0.5);
         g.game().HealthAnnounce(engine::Vec3(0.0f, 0.0f, 0.0f), "+64");
         // Half way through its fade.
         g.Seconds(0.75);
       }},
      {"dynamite", Plain,
       [](TestGame& g) {
         g.Seconds(0.5);
         g.game().SetDynamiteCount(1);
         UIController::instance->powerups.OnClicked(PowerupType::Dynamite);
         // The stick flies for 1.5 s, then the blast.
         g.Seconds(1.6);
       }},
      // The benchmarks' crowded board: sixty balls of every type rolling, shields up.
      {"crowded_board", [] { auto o = Plain(); o.sceneOverrides = scenarios::RoomFor(60, 15); return o; },
       [](TestGame& g) {
         g.Seconds(0.5);
         scenarios::CrowdedBoard(g.game(), 60, 15);
         g.Seconds(0.5);
       }},
      {"combo", Plain,
       [](TestGame& g) {
         g.Seconds(0.5);
         g.game().ComboAnnounce("COMBO x3!");
         g.Seconds(0.4);
       }},
      // As shipped, the stripe rises from the words over the meter.
      {"rainbow_ready", [] { auto o = Plain(); o.sceneOverrides = {{"game", {{"rainbowStripeFrom", 500}, {"rainbowStripeTo", 1100}}}}; return o; },
       [](TestGame& g) {
         g.Seconds(0.5);
         g.game().currentHealth = 100.0f;
         UIController::instance->SetHealthBarPercentage(1.0f);
         g.Seconds(0.8);
       }},
      // The queue ran out with a dynamite held and balls to blast: its button pulses, the hint asks.
      {"last_chance", [] { auto o = Plain(); o.sceneOverrides = {{"game", {{"lastChanceSeconds", 4}, {"bankExtraBalls", true}}}}; return o; },
       [](TestGame& g) {
         g.Seconds(0.5);
         g.game().SetDynamiteCount(1);
         g.PlaceBoardBall(3, {-1.0f, 2.0f});
         g.PlaceBoardBall(5, {1.5f, -1.0f});
         for (BallController* b : g.game().shootableBalls) g.game().ballPool->DestroyBall(b);
         g.game().shootableBalls.clear();
         g.game().activeBall = nullptr;
         g.game().UpdateCurrentBallCountTxt();
         g.Seconds(0.9);
       }},
      {"tall_board", [] { auto o = Tall(Plain()); o.sceneOverrides = scenarios::RoomFor(24, 9); return o; },
       [](TestGame& g) {
         g.Seconds(0.5);
         scenarios::CrowdedBoard(g.game(), 24, 9);
         g.Seconds(0.5);
       }},
      {"tall_intro_tutorial", [] { auto o = Tall(Plain()); o.tutorialsPassed = false; return o; },
       [](TestGame& g) { g.Seconds(1.6); }},
      {"upright", Plain,
       [](TestGame& g) {
         g.Seconds(0.5);
         g.engine().SetSideways(true);
         g.Frames(2);
       },
       true},
      {"game_over_continue", WithAds, GameOverWithOffer},
      {"game_over_declined", WithAds,
       [](TestGame& g) {
         GameOverWithOffer(g);
         ASSERT_TRUE(g.TapWidget("TapToStartBtn"));
         // The interstitial that the end of a game asks for comes and goes first.
         g.Seconds(3.0);
       }},
      {"ad_rewarded", WithAds,
       [](TestGame& g) {
         PastHeadStart(g);
         AdManager::instance->ShowRewardBasedVideo();
         g.Seconds(0.5);
       }},
      {"ad_interstitial", WithAds,
       [](TestGame& g) {
         PastHeadStart(g);
         ASSERT_TRUE(g.RunUntil([] { return AdManager::instance->isInterstitialLoaded(); }, 5.0));
         AdManager::instance->ShowInterstitial();
         g.Seconds(0.6);
       }},
  };
  return states;
}


// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
float Luminance(Color c) {
  auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
float Contrast(Color a, Color b) {
  const float la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// UTF-8 to code points; a malformed byte stands for itself, so it cannot pass unseen.
std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = uint8_t(text[i]);
    const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = extra ? char32_t(b & (0x3F >> extra)) : char32_t(b);
    size_t j = 1;
    for (; j <= size_t(extra) && i + j < text.size() && (uint8_t(text[i + j]) & 0xC0) == 0x80; ++j)
      c = (c << 6) | char32_t(uint8_t(text[i + j]) & 0x3F);
    if (j != size_t(extra) + 1) {
      c = b;
      j = 1;
    }
    out.push_back(c);
    i += j;
  }
  return out;
}

// The glyphs the page's fonts keep (they are cut down to platform/web/fonts/glyphs.txt at build time).
const std::u32string& PageGlyphs() {
  static const std::u32string glyphs = [] {
    std::ifstream in(std::filesystem::path(ORBVANE_SOURCE_DIR) / "platform" / "web" / "fonts" / "glyphs.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return CodePoints(text.str());
  }();
  return glyphs;
}

// The characters of `text` the page's fonts lack, as "U+XXXX" each.
std::string MissingGlyphs(std::string_view text) {
  std::string missing;
  for (char32_t c : CodePoints(text)) {
    if (c == U'\n' || PageGlyphs().find(c) != std::u32string::npos) continue;
    char hex[16];
    std::snprintf(hex, sizeof(hex), " U+%04X", unsigned(c));
    missing += hex;
  }
  return missing;
}

bool Shown(const engine::GameObject& o) {
  return o.activeInHierarchy() && !o.isDestroyed() && engine::CanvasGroup::GroupAlpha(o) > 0.05f;
}

std::string Describe(const engine::GameObject& o) {
  std::string path = o.name;
  for (const engine::GameObject* p = o.parent(); p; p = p->parent()) path = p->name + "/" + path;
  return path;
}

class UiCheck : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
  int theme() const { return std::get<0>(GetParam()); }
  const State& state() const { return States()[size_t(std::get<1>(GetParam()))]; }
};

TEST_P(UiCheck, TextsFitAndReadButtonsTakeTheirTapsAndEverySpriteHasArt) {
  testsupport::TestGameOptions options = state().options();
  if (options.theme >= 0) options.theme = theme();
  TestGame game(options);
  state().reach(game);
  if (HasFatalFailure()) return;
  engine::Engine& e = game.engine();

  engine::Offscreen target = state().sideways ? engine::CreateOffscreen(e.screenHeight, e.screenWidth)
                                              : engine::CreateOffscreen(e.screenWidth, e.screenHeight);
  ASSERT_TRUE(target);
  engine::Graphics* graphics = target.graphics.get();
  GameRenderer renderer(*graphics, *target.fonts, Looks::FromScene(TestGame::BaseScene()));
  // A first frame lets the renderer see what is already under way (a blast, a pop) as a
  // player's screen would have, rather than as starting now.
  renderer.Render(e);
  game.Frames(3);
  renderer.SetRecordTexts(true);
  renderer.Render(e);
  std::vector<uint32_t> frame;
  int w = 0, h = 0;
  ASSERT_TRUE(graphics->ReadPixels(frame, w, h));
  if (const char* dir = std::getenv("ORBVANE_SCREENS_DIR")) {
    std::filesystem::create_directories(dir);
    graphics->SavePng(std::filesystem::path(dir) / (std::string(state().name) + "-" + scenarios::ThemeFileName(ThemeType(theme())) + ".png"));
  }
  const std::vector<GameRenderer::DrawnText> texts = renderer.drawnTexts();
  if (state().sideways) {
    // Nothing of the game shows through: the message and its phone, in white on the backdrop.
    EXPECT_TRUE(texts.empty()) << "the HUD is drawn behind the upright screen";
    size_t white = 0;
    for (uint32_t p : frame) white += (p & 0xFFFFFFu) == 0xFFFFFFu;
    EXPECT_GT(white, frame.size() / 100) << "the message is missing";
    return;
  }
  renderer.SetTextsHidden(true);
  renderer.Render(e);
  std::vector<uint32_t> behind;
  ASSERT_TRUE(graphics->ReadPixels(behind, w, h));

  // Buttons: a shown button takes a tap at its centre. A full-screen widget that catches the
  // pointer is modal: what lies under it is not shown. A full-screen button itself must take
  // a tap somewhere.
  auto* canvas = UIController::instance->gameObject().GetComponent<engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  const engine::Rect screen = canvas->rect();
  struct Seen {
    engine::Graphic* graphic;
    engine::Rect rect;
  };
  std::vector<Seen> drawn;
  canvas->VisitGraphics([&](engine::Graphic& g, const engine::Rect& r, float) { drawn.push_back({&g, r}); });
  size_t modal = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const engine::Rect& r = drawn[i].rect;
    if (drawn[i].graphic->raycastTarget && engine::CanvasGroup::GroupsBlockRaycasts(drawn[i].graphic->gameObject()) &&
        r.x <= 1.0f && r.y <= 1.0f && r.x + r.width >= screen.width - 1.0f && r.y + r.height >= screen.height - 1.0f)
      modal = i;
  }
  // What a modal covers is not shown: its texts are not read.
  std::vector<const engine::Graphic*> covered;
  for (size_t i = 0; i < modal; ++i) covered.push_back(drawn[i].graphic);

  // Texts: every line inside its rect and on the screen, and readable against what lies
  // behind it (the frame drawn without texts), judged on its lowest-contrast tenth. Texts
  // faded nearly out are not read.
  for (const GameRenderer::DrawnText& t : texts) {
    const std::string who = Describe(t.text->gameObject()) + " \"" + t.text->text + "\"";
    EXPECT_EQ(MissingGlyphs(t.text->text), "") << who << ": drawn with glyphs the page's fonts lack";
    const float slack = 2.0f;
    for (const engine::FRect& l : t.lines) {
      EXPECT_TRUE(l.x >= -slack && l.y >= -slack && l.x + l.w <= float(w) + slack && l.y + l.h <= float(h) + slack)
          << who << ": a line leaves the screen";
      if (t.onCanvas) {
        EXPECT_TRUE(l.x >= t.rect.x - slack && l.x + l.w <= t.rect.x + t.rect.w + slack && l.y >= t.rect.y - slack &&
                    l.y + l.h <= t.rect.y + t.rect.h + slack)
            << who << ": a line leaves its rect";
      }
    }
    const bool underModal = modal > 0 && (!t.onCanvas || std::find(covered.begin(), covered.end(), t.text) != covered.end());
    if (t.color.a < 0.3f || underModal) continue;
    // Numbers (scores, counts, the ball counter) are read at a glance: at least 12 CSS px on a
    // phone 390 px wide, which shows this 1080-wide screen at 390/1080.
    const bool number = !t.text->text.empty() && t.text->text.find_first_not_of("x0123456789+") == std::string::npos;
    if (number) {
      EXPECT_GE(float(t.pixelSize) * 390.0f / float(w), 12.0f) << who << ": a number " << t.pixelSize << " px tall";
    }
    std::vector<float> ratios;
    for (const engine::FRect& l : t.lines) {
      for (int y = std::max(0, int(l.y + l.h * 0.2f)); y < std::min(h, int(l.y + l.h * 0.8f)); y += 2)
        for (int x = std::max(0, int(l.x)); x < std::min(w, int(l.x + l.w)); x += 2) {
          // An outlined text is read against its own outline.
          const Color bg = t.outline.a > 0.5f ? t.outline : engine::UnpackArgb(behind[size_t(y * w + x)]);
          // A text is judged as it reads fully shown: a fade in or out is a passing moment.
          const Color ink = t.color.WithAlpha(1.0f);
          ratios.push_back(Contrast(ink, bg));
        }
    }
    if (ratios.empty()) continue;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 10, ratios.end());
    const float ratio = ratios[ratios.size() / 10];
    const float needed = t.pixelSize >= 24 ? 3.0f : 4.5f;
    EXPECT_GE(ratio, needed) << who << ": contrast " << ratio << ":1 at " << t.pixelSize << " px";
  }

  for (size_t i = modal; i < drawn.size(); ++i) {
    engine::GameObject& o = drawn[i].graphic->gameObject();
    auto* button = o.GetComponent<engine::Button>();
    if (!button || !button->enabled() || !Shown(o) || !drawn[i].graphic->raycastTarget) continue;
    if (!engine::CanvasGroup::GroupsBlockRaycasts(o)) continue;
    const engine::Rect& r = drawn[i].rect;
    const bool fullScreen = r.width >= screen.width - 1.0f && r.height >= screen.height - 1.0f;
    bool reached = false;
    if (fullScreen) {
      for (int gy = 1; gy < 8 && !reached; ++gy)
        for (int gx = 1; gx < 8 && !reached; ++gx)
          reached = canvas->ButtonAt(canvas->CanvasToScreen(Vec2(screen.width * gx / 8, screen.height * gy / 8))) == button;
    } else {
      reached = canvas->ButtonAt(canvas->CanvasToScreen(r.center())) == button;
    }
    EXPECT_TRUE(reached) << Describe(o) << ": shown, but a tap at its centre goes elsewhere";
  }

  // Sprites: every picture the scene names is one the art draws.
  for (const Seen& s : drawn) {
    auto* image = dynamic_cast<engine::Image*>(s.graphic);
    if (!image || image->sprite.empty() || !Shown(image->gameObject())) continue;
    EXPECT_TRUE(UiArt::Knows(image->sprite)) << Describe(image->gameObject()) << ": no art for \"" << image->sprite << "\"";
  }
}

// The scene's texts reach the screen in states the check above may not pass through: every
// string of the scene (its explanations, "_" members, aside) is drawn in the page's glyphs.
TEST(PageFonts, HoldEveryGlyphOfTheScenesTexts) {
  ASSERT_GT(PageGlyphs().size(), 95u) << "platform/web/fonts/glyphs.txt is missing or short";
  std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& v,
                                                                            const std::string& where) {
    if (v.is_string()) {
      EXPECT_EQ(MissingGlyphs(v.get<std::string>()), "") << where << " \"" << v.get<std::string>() << "\"";
    } else if (v.is_object()) {
      for (auto& [key, value] : v.items())
        if (key.empty() || key[0] != '_') walk(value, where + "/" + key);
    } else if (v.is_array()) {
      for (size_t i = 0; i < v.size(); ++i) walk(v[i], where + "/" + std::to_string(i));
    }
  };
  walk(scenarios::ShippedScene(), "scene.json");
  // And what the game writes itself: scores, counts, the "+N" and "xN" texts.
  EXPECT_EQ(MissingGlyphs("0123456789 +-x%:.,!?/()"), "");
  // And what the renderer writes on the balls: their numbers and the rainbow ball's star.
  for (int type = 0; type < BallArt::kTypes; ++type)
    EXPECT_EQ(MissingGlyphs(BallArt::Label(type)), "") << "the label of ball type " << type;
}

std::string Name(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  return std::string(States()[size_t(std::get<1>(info.param))].name) + "_" + scenarios::ThemeFileName(ThemeType(std::get<0>(info.param)));
}

INSTANTIATE_TEST_SUITE_P(EveryPanelInEveryTheme, UiCheck,
                         ::testing::Combine(::testing::Range(0, kThemeCount), ::testing::Range(0, int(States().size()))), Name);

}  // namespace
