/*
 * These tests build small widget trees under one canvas and check layout, transparency, hit
 * testing and clicks. Positions are in canvas units with the origin at the lower left, and on the
 * 1080x1920 screen they start from, these match screen points. Layout and raycast checks call the
 * widgets directly and see a change at once, without running a frame. Pointer presses go through
 * the engine's input instead and are acted on when a frame runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/base/Color.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Image.h"
#include "engine/platform/Input.h"
#include "engine/base/Log.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

// Compares with a small tolerance because the rects come from chains of float multiplications and
// additions.
void ExpectRect(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.width, expected.width, 1e-3f);
  EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

// Gives each test a root object named "HUD" with a canvas on it; the name appears in the log lines
// that some tests look for. The base SetUp has to run first, since the engine is used right after
// it.
class UiTest : public testsupport::EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    root = &engine->CreateObject("HUD");
    canvas = &root->AddComponent<Canvas>();
  }

  // The anchors are fractions of the parent's rect, sizeDelta is added to the span between them,
  // and position moves the pivot away from the anchor point. With equal anchors the span is zero,
  // so sizeDelta is simply the size.
  GameObject& Widget(const std::string& name, GameObject& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                     Vec2 sizeDelta, Vec2 position = Vec2(0.0f)) {
    GameObject& o = engine->CreateObject(name, &parent);
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.pivot = pivot;
    rt.sizeDelta = sizeDelta;
    rt.SetAnchoredPosition(position);
    return o;
  }
  // A centred square image at a canvas point.
  GameObject& ImageAt(const std::string& name, GameObject& parent, Vec2 centre, float side) {
    GameObject& o = Widget(name, parent, Vec2(0.0f), Vec2(0.0f), Vec2(0.5f), Vec2(side), centre);
    o.AddComponent<Image>();
    return o;
  }
  // The image is what a raycast hits and the button on the same object takes the click. The
  // listener keeps the clicks pointer, so the counter must outlive any click on the button.
  Button& ButtonAt(const std::string& name, GameObject& parent, Vec2 centre, float side, int* clicks) {
    GameObject& o = ImageAt(name, parent, centre, side);
    auto& b = o.AddComponent<Button>();
    b.onClick.AddListener([clicks] { ++*clicks; });
    return b;
  }
  std::vector<std::string> Names(const std::vector<GameObject*>& objects) {
    std::vector<std::string> names;
    for (const GameObject* o : objects) names.push_back(o->name);
    return names;
  }

  GameObject* root = nullptr;
  Canvas* canvas = nullptr;
};

// The scale is height / 1920, and with keepsWidth it is the smaller of that and width / 1080. For
// 1125x2436 the first gives 1.26875 and a canvas 886.7 wide; the second gives 1.041667, so the
// canvas is 1080 wide and 2436 / 1.041667 = 2338.56 tall. For 1536x2048 the height still gives the
// smaller value, so the flag changes nothing.
TEST_F(UiTest, CanvasIs1920UnitsTallWithTheWidthFollowingTheScreenOr1080WideWhereATallScreenKeepsIt) {
  struct Case {
    int width, height;
    bool keepsWidth;
    float scale, canvasWidth, canvasHeight;
  };
  for (const Case& c : {Case{1080, 1920, false, 1.0f, 1080.0f, 1920.0f}, Case{720, 1280, false, 0.666667f, 1080.0f, 1920.0f},
                        Case{1125, 2436, false, 1.26875f, 886.6995f, 1920.0f},
                        Case{1920, 1080, false, 0.5625f, 3413.333f, 1920.0f},
                        // A tall phone keeps the HUD's size and width: the canvas grows taller.
                        Case{1080, 2340, true, 1.0f, 1080.0f, 2340.0f}, Case{1125, 2436, true, 1.041667f, 1080.0f, 2338.56f},
                        // Not taller than 9:16: the same as without.
                        Case{720, 1280, true, 0.666667f, 1080.0f, 1920.0f}, Case{1536, 2048, true, 1.066667f, 1440.0f, 1920.0f},
                        Case{1920, 1080, true, 0.5625f, 3413.333f, 1920.0f}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.keepsWidth ? " keeping the width" : ""));
    engine->screenWidth = c.width;
    engine->screenHeight = c.height;
    engine->canvasKeepsWidth = c.keepsWidth;
    EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-4f);
    EXPECT_NEAR(canvas->size().x, c.canvasWidth, 1e-2f);
    EXPECT_NEAR(canvas->size().y, c.canvasHeight, 1e-2f);
    // The canvas's far corner has to land on the screen's far corner, so the canvas covers the
    // screen exactly.
    const Vec2 corner = canvas->CanvasToScreen(canvas->size());
    EXPECT_NEAR(corner.x, float(c.width), 1e-2f);
    EXPECT_NEAR(corner.y, float(c.height), 1e-2f);
    const Vec2 back = canvas->ScreenToCanvas(canvas->CanvasToScreen({123.0f, 456.0f}));
    EXPECT_NEAR(back.x, 123.0f, 1e-3f);
    EXPECT_NEAR(back.y, 456.0f, 1e-3f);
  }
}

TEST_F(UiTest, RectsFollowAnchorsPivotAndSizeThroughTheirParent) {
  // A panel inset 40 units from every edge, a badge pinned to its top-right corner and a
  // bar stretched along its bottom.
  GameObject& panel = Widget("panel", *root, Vec2(0.0f), Vec2(1.0f), Vec2(0.5f), Vec2(-80.0f));
  // The panel's top-right corner is at (1040, 1880). The offset puts the badge's pivot, its own
  // top-right corner, at (1030, 1860), so its lower-left corner is at (830, 1760).
  GameObject& badge = Widget("badge", panel, Vec2(1.0f), Vec2(1.0f), Vec2(1.0f), Vec2(200, 100), Vec2(-10, -20));
  // The horizontal anchors span the panel's 1000 units, so a delta of -20 leaves 980. The vertical
  // anchors coincide, so the height is the delta itself, 50.
  GameObject& bar = Widget("bar", panel, Vec2(0, 0), Vec2(1, 0), Vec2(0.5f, 0.0f), Vec2(-20, 50), Vec2(0, 10));
  auto& panelRt = *panel.GetComponent<RectTransform>();
  auto& badgeRt = *badge.GetComponent<RectTransform>();
  auto& barRt = *bar.GetComponent<RectTransform>();

  ExpectRect(panelRt.WorldRect(), {40, 40, 1000, 1840});
  ExpectRect(badgeRt.WorldRect(), {830, 1760, 200, 100});
  ExpectRect(barRt.WorldRect(), {50, 50, 980, 50});
  EXPECT_FLOAT_EQ(barRt.width(), 980.0f);
  EXPECT_FLOAT_EQ(barRt.height(), 50.0f);

  // A wider screen widens the canvas; the badge keeps to the right edge, the bar stretches.
  engine->screenWidth = 1440;
  // The panel is now 1360 wide with its right edge at 1400, so the badge ends at 1390 and begins
  // at 1190.
  ExpectRect(badgeRt.WorldRect(), {1190, 1760, 200, 100});
  ExpectRect(barRt.WorldRect(), {50, 50, 1340, 50});

  // The Transform's local position is the anchored position, so moving it moves the widget.
  badge.transform().SetLocalPosition({-110.0f, -20.0f, 0.0f});
  EXPECT_EQ(badgeRt.anchoredPosition(), Vec2(-110.0f, -20.0f));
  ExpectRect(badgeRt.WorldRect(), {1090, 1760, 200, 100});

  // Setting a width keeps the anchors and works out the size delta.
  barRt.SetWidth(500.0f);
  EXPECT_FLOAT_EQ(barRt.width(), 500.0f);
  // What is stored is a difference from the anchored span, here -860. Once the panel is 1000 wide
  // again, the same delta gives 140: SetWidth holds only for the parent's width at the time of the
  // call.
  EXPECT_FLOAT_EQ(barRt.sizeDelta.x, 500.0f - 1360.0f);
  engine->screenWidth = 1080;
  EXPECT_FLOAT_EQ(barRt.width(), 140.0f);
}

TEST_F(UiTest, ScaleShrinksAWidgetAndItsChildrenAboutItsPivot) {
  GameObject& popup = Widget("popup", *root, Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(600, 400));
  GameObject& close = Widget("close", popup, Vec2(1.0f), Vec2(1.0f), Vec2(1.0f), Vec2(100, 100));
  // A plain object (no RectTransform) passes its parent's rect through, moved and scaled.
  GameObject& group = engine->CreateObject("group", &popup);
  group.transform().SetLocalPosition({10.0f, 0.0f, 0.0f});
  GameObject& label = Widget("label", group, Vec2(0.0f), Vec2(1.0f), Vec2(0.5f), Vec2(0.0f));

  popup.transform().SetLocalScale(Vec3(0.5f));
  // The pivot stays at the canvas centre (540, 960) and the 600 x 400 rect shrinks around it to
  // 300 x 200.
  ExpectRect(RectTransform::WorldRectOf(popup), {390, 860, 300, 200});
  // The corner lies (300, 200) from the popup's pivot, which halves to (150, 100), so it is at
  // (690, 1060); the 100-unit button is drawn 50 units wide.
  ExpectRect(RectTransform::WorldRectOf(close), {640, 1010, 50, 50});
  // The group's offset of 10 is scaled by its parent as well, so the label sits 5 units to the
  // right of the popup's rect.
  ExpectRect(RectTransform::WorldRectOf(label), {395, 860, 300, 200});
  // width() is the size before scaling, unlike the world rect.
  EXPECT_FLOAT_EQ(popup.GetComponent<RectTransform>()->width(), 600.0f);
}

TEST_F(UiTest, EffectiveAlphaMultipliesEveryEnabledGroupUpToTheCanvas) {
  root->AddComponent<CanvasGroup>().alpha = 0.5f;
  GameObject& panel = Widget("panel", *root, Vec2(0.0f), Vec2(1.0f), Vec2(0.5f), Vec2(0.0f));
  auto& panelGroup = panel.AddComponent<CanvasGroup>();
  panelGroup.alpha = 0.5f;
  GameObject& icon = ImageAt("icon", panel, {100, 100}, 50);
  auto& iconGroup = icon.AddComponent<CanvasGroup>();
  iconGroup.alpha = 0.8f;
  auto& image = *icon.GetComponent<Image>();
  image.color = Color(1.0f, 0.0f, 0.0f, 0.5f);

  // The last factor, 0.5, is the alpha of the image's own colour; the other three come from the
  // groups on the root, the panel and the icon.
  EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(icon), 0.5f * 0.5f * 0.8f * 0.5f);
  EXPECT_FLOAT_EQ(image.EffectiveAlpha(), 0.1f);
  EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(panel), 0.25f);

  panelGroup.SetEnabled(false);
  // A disabled group drops out of the product, leaving 0.5 * 0.8 * 0.5 = 0.2.
  EXPECT_FLOAT_EQ(image.EffectiveAlpha(), 0.2f);
  iconGroup.alpha = 0.0f;
  EXPECT_FLOAT_EQ(image.EffectiveAlpha(), 0.0f);
}

// Later siblings lie above earlier ones and a child lies above its parent, so the overlay comes
// before the button and the button before the board. The label is on top of them all but is not a
// raycast target, so it is left out of the list.
TEST_F(UiTest, RaycastReportsTopmostFirstAndSkipsWhatCannotTakeThePointer) {
  GameObject& board = ImageAt("board", *root, {540, 960}, 1000);
  GameObject& button = ImageAt("button", board, {500, 500}, 200);  // at canvas (540, 960)
  GameObject& overlay = ImageAt("overlay", *root, {540, 960}, 300);
  GameObject& label = ImageAt("label", *root, {540, 960}, 100);
  label.GetComponent<Image>()->raycastTarget = false;
  const Vec2 centre{540, 960};

  EXPECT_EQ(Names(canvas->RaycastAll(centre)), (std::vector<std::string>{"overlay", "button", "board"}));
  EXPECT_TRUE(canvas->IsPointerOverUI(centre));
  EXPECT_FALSE(canvas->IsPointerOverUI({5, 5}));

  // An invisible overlay still blocks; a group that lets raycasts through does not.
  overlay.GetComponent<Image>()->color.a = 0.0f;
  EXPECT_EQ(Names(canvas->RaycastAll(centre)).front(), "overlay");
  auto& group = overlay.AddComponent<CanvasGroup>();
  group.blocksRaycasts = false;
  EXPECT_EQ(Names(canvas->RaycastAll(centre)), (std::vector<std::string>{"button", "board"}));

  button.SetActive(false);
  // An inactive object is skipped, and the pointer reaches what lies beneath it.
  EXPECT_EQ(Names(canvas->RaycastAll(centre)), (std::vector<std::string>{"board"}));
  board.GetComponent<Image>()->SetEnabled(false);
  EXPECT_FALSE(canvas->IsPointerOverUI(centre));

  // A pop-up scaled to nothing can't be hit.
  board.GetComponent<Image>()->SetEnabled(true);
  board.transform().SetLocalScale(Vec3(0.0f));
  EXPECT_FALSE(canvas->IsPointerOverUI(centre));

  // Screen points are converted: on a 720x1280 screen the centre is at (360, 640).
  board.transform().SetLocalScale(Vec3(1.0f));
  engine->screenWidth = 720;
  engine->screenHeight = 1280;
  const Vec2 boardOnScreen = board.GetComponent<RectTransform>()->ScreenPosition();
  EXPECT_NEAR(boardOnScreen.x, 360.0f, 1e-3f);
  EXPECT_NEAR(boardOnScreen.y, 640.0f, 1e-3f);
  // The board covers 40 to 1040 across and 460 to 1460 up the canvas. Screen point (360, 640)
  // divided by the scale of 2/3 is (540, 960), inside it, while (2, 2) becomes (3, 3), outside.
  EXPECT_TRUE(canvas->IsPointerOverUI({360, 640}));
  EXPECT_FALSE(canvas->IsPointerOverUI({2, 2}));
}

// A tap by name is refused when the button itself is not interactable, when a group above it is
// not, and when no active button has that name. Each refusal returns false without running the
// listener, so the count stays at 1 to the end.
TEST_F(UiTest, TapByNameReachesTheHandlerOnlyWhenTheButtonCanTakeIt) {
  int plays = 0;
  Button& play = ButtonAt("Play", *root, {540, 960}, 200, &plays);
  Log::Capture log;

  EXPECT_TRUE(canvas->TapByName("Play"));
  EXPECT_EQ(plays, 1);

  play.interactable = false;
  EXPECT_FALSE(canvas->TapByName("Play"));
  EXPECT_TRUE(log.Contains("Canvas \"HUD\": button \"Play\" is not interactable"));
  play.interactable = true;

  auto& group = root->AddComponent<CanvasGroup>();
  group.interactable = false;
  EXPECT_FALSE(canvas->TapByName("Play"));
  group.interactable = true;

  play.gameObject().SetActive(false);
  EXPECT_FALSE(canvas->TapByName("Play"));
  EXPECT_FALSE(canvas->TapByName("Missing"));
  EXPECT_TRUE(log.Contains("Canvas \"HUD\": no active button \"Missing\""));
  // Only the tap on the inactive button logs this; the earlier refusals found the button and
  // failed for another reason.
  EXPECT_EQ(log.Count("no active button \"Play\""), 1u);
  EXPECT_EQ(plays, 1);
}

TEST_F(UiTest, TapAtGoesToTheTopmostWidgetsButton) {
  int backs = 0, fronts = 0;
  ButtonAt("back", *root, {540, 960}, 400, &backs);
  Button& front = ButtonAt("front", *root, {540, 960}, 200, &fronts);
  // A tap on a button's child graphic reaches the button.
  ImageAt("icon", front.gameObject(), {100, 100}, 50);

  EXPECT_TRUE(canvas->TapAt({540, 960}));
  // The front button covers x from 440 to 640 and the back one from 340 to 740, so only the back
  // one is under 700.
  EXPECT_TRUE(canvas->TapAt({700, 960}));
  EXPECT_FALSE(canvas->TapAt({10, 10}));
  EXPECT_EQ(fronts, 1);
  EXPECT_EQ(backs, 1);

  // A disabled button on top swallows the tap rather than passing it down.
  front.interactable = false;
  EXPECT_FALSE(canvas->TapAt({540, 960}));
  EXPECT_EQ(backs, 1);
  // ButtonAt tells which button is under the point whether or not it can be clicked, which is how
  // the front one hides the back one.
  EXPECT_EQ(canvas->ButtonAt({540, 960}), &front);
}

TEST_F(UiTest, PressAndReleaseOnTheSameButtonClickIt) {
  int clicks = 0;
  ButtonAt("ok", *root, {540, 960}, 200, &clicks);
  Input& input = engine->input();
  Frames(1);

  // Both events arrive before the frame runs, so a quick tap within one frame must still count.
  // The release is off the pressed point but inside the button, and that is enough.
  input.PointerDown({540, 960});
  input.PointerUp({560, 970});
  Frames(1);
  EXPECT_EQ(clicks, 1);

  // Released away from the button: no click.
  input.PointerDown({540, 960});
  // The frame between press and release makes the button remember its press; the release elsewhere
  // must then cancel it.
  Frames(1);
  input.PointerUp({10, 10});
  Frames(1);
  EXPECT_EQ(clicks, 1);

  // A canvas drawn above that has UI under the press takes it.
  GameObject& popupRoot = engine->CreateObject("Popup");
  popupRoot.AddComponent<Canvas>().sortingOrder = 1;
  // The shade has no button, yet being the topmost graphic under the pointer it keeps the press
  // from the canvas below.
  ImageAt("shade", popupRoot, {540, 960}, 1000);
  Frames(1);
  input.PointerDown({540, 960});
  input.PointerUp({540, 960});
  Frames(1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, HandlersThatChangeTheListenersTakeEffectFromTheNextClick) {
  GameObject& o = ImageAt("once", *root, {540, 960}, 100);
  auto& button = o.AddComponent<Button>();
  int firsts = 0, seconds = 0, replacements = 0;
  // This handler empties the list that holds it while it is still running, and then goes on using
  // its captures. The click therefore has to work from listeners that outlive the removal, and
  // adding 16 more must not disturb the run in progress.
  button.onClick.AddListener([&] {
    ++firsts;
    button.onClick.RemoveAllListeners();
    // Enough new handlers to move the list's storage.
    for (int i = 0; i < 16; ++i) button.onClick.AddListener([&] { ++replacements; });
  });
  button.onClick.AddListener([&] { ++seconds; });
  EXPECT_TRUE(button.Click());
  EXPECT_EQ(firsts, 1);
  // The second listener was removed before its turn but still runs, because a click calls the
  // listeners that were there when it began.
  EXPECT_EQ(seconds, 1);
  EXPECT_EQ(replacements, 0);
  EXPECT_TRUE(button.Click());
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(replacements, 16);
}

TEST_F(UiTest, FillAmountIsClampedAndIgnoresNonFiniteValues) {
  auto& image = *ImageAt("bar", *root, {540, 960}, 100).GetComponent<Image>();
  Log::Capture log;
  struct Case {
    float in, out;
  };
  // The order matters: NaN and infinity must leave the value as it was, and the case before them
  // has set it to 1.
  for (const Case& c : {Case{0.3f, 0.3f}, Case{-0.5f, 0.0f}, Case{2.0f, 1.0f}, Case{1.0f, 1.0f},
                        Case{std::numeric_limits<float>::quiet_NaN(), 1.0f},
                        Case{std::numeric_limits<float>::infinity(), 1.0f}}) {
    image.SetFillAmount(c.in);
    EXPECT_FLOAT_EQ(image.fillAmount(), c.out) << c.in;
  }
  // Only the two values that are not finite are logged; clamping -0.5 and 2.0 is silent.
  EXPECT_EQ(log.Count("Image \"bar\": fill amount"), 2u);
}

TEST_F(UiTest, PreserveAspectFitsTheSpriteInsideTheRectByThePivot) {
  GameObject& o = Widget("pic", *root, Vec2(0.0f), Vec2(0.0f), Vec2(0.0f), Vec2(200, 200), Vec2(100, 100));
  auto& image = o.AddComponent<Image>();
  image.spriteSize = {400, 100};
  ExpectRect(image.DrawRect(), {100, 100, 200, 200});
  image.preserveAspect = true;
  // A 400 x 100 sprite fits a 200 x 200 rect at half size, 200 x 50. The pivot at the lower left
  // keeps it on the rect's bottom edge.
  ExpectRect(image.DrawRect(), {100, 100, 200, 50});
  o.GetComponent<RectTransform>()->pivot = Vec2(0.5f);
  image.spriteSize = {100, 400};
  // Moving the pivot to the middle shifts the rect itself to start at (0, 0). The sprite becomes
  // 50 x 200 and is centred, so it begins at 100 - 25 = 75.
  ExpectRect(image.DrawRect(), {0 + 75, 0, 50, 200});
}

TEST_F(UiTest, GraphicsAreVisitedInDrawOrderWithTheirAlpha) {
  GameObject& panel = ImageAt("panel", *root, {540, 960}, 800);
  panel.AddComponent<CanvasGroup>().alpha = 0.5f;
  ImageAt("icon", panel, {400, 400}, 50);
  GameObject& caption = engine->CreateObject("caption", root);
  // The caption has no RectTransform and is still visited. It is outside the panel, so the panel's
  // alpha does not reach it.
  caption.AddComponent<Text>().text = "Score";
  ImageAt("hidden", *root, {0, 0}, 10).SetActive(false);

  std::vector<std::string> order;
  std::vector<float> alphas;
  canvas->VisitGraphics([&](Graphic& g, const Rect&, float alpha) {
    order.push_back(g.gameObject().name);
    alphas.push_back(alpha);
  });
  // A parent comes before its children, and the inactive object is missing.
  EXPECT_EQ(order, (std::vector<std::string>{"panel", "icon", "caption"}));
  EXPECT_EQ(alphas, (std::vector<float>{0.5f, 0.5f, 1.0f}));
}

TEST(ColorTest, HexParsesSceneColoursAndRejectsTheRest) {
  // Six digits mean full alpha, and eight carry the alpha in the last pair. The leading "#" may be
  // left out, and 0x80 is 128, hence 128 / 255.
  EXPECT_EQ(Color::FromHex("#FF8000"), Color(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));
  EXPECT_EQ(Color::FromHex("00000080"), Color(0.0f, 0.0f, 0.0f, 128.0f / 255.0f));
  // The last two have seven digits, and eight with one bad digit at the very end, so both the
  // length and each digit have to be checked.
  for (const char* bad : {"", "#", "#FFF", "#GG0000", "#FF00001", "#ff00ff0g"})
    EXPECT_FALSE(Color::FromHex(bad).has_value()) << bad;
}

}  // namespace
