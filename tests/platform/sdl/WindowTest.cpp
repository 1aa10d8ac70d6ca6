#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/BallController.h"
#include "core/GameTypes.h"
#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "engine/platform/Graphics.h"
#include "engine/platform/Input.h"
#include "engine/scene/Transform.h"
#include "platform/sdl/SdlPlatform.h"
#include "game/GameController.h"
#include "ui/InputController.h"
#include "effects/LineRenderer.h"
#include "app/GameWindow.h"
#include "render/GameRenderer.h"
#include "render/Looks.h"
#include "tests/support/TestGame.h"

// D-Bus (which SDL's video uses) keeps a buffer it never frees; not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using engine::Vec2;

// A virtual X server for one test: started on the first free display, stopped at the end.
class Xvfb {
public:
  static bool Installed() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
      const size_t end = dirs.find(':', start);
      const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return false;
  }

  // The display name (":N"), or empty when the server did not come up within a few seconds.
  std::string Start() {
    int fds[2];
    if (pipe(fds) != 0) return "";
    _pid = fork();
    if (_pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
  }

  ~Xvfb() {
    if (_pid > 0) {
      kill(_pid, SIGTERM);
      waitpid(_pid, nullptr, 0);
    }
  }

private:
  pid_t _pid = -1;
};

// Pushes a left-button mouse event at a window point, as the windowing system would.
void PushMouse(SDL_Window* window, Uint32 type, Vec2 at) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = int(at.x);
    e.motion.y = int(at.y);
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.windowID = SDL_GetWindowID(window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = int(at.x);
    e.button.y = int(at.y);
  }
  SDL_PushEvent(&e);
}

// One virtual X server for the whole run, SDL's video on it: video stays up to the process's
// exit (below), on the display it started with. False when the server did not come up.
bool UseSharedDisplay() {
  static Xvfb server;
  static const std::string display = server.Start();
  if (display.empty()) return false;
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  return true;
}

// The real game in a real window on the shared virtual display, drawn with the software
// renderer as on a machine without a GPU (the same drawing as the screenshots).
class GameInWindow {
public:
  // False (with the test failed) when no window could be opened.
  bool Open(int width, int height) {
    if (!UseSharedDisplay()) {
      ADD_FAILURE() << "Xvfb did not start";
      return false;
    }
    setenv("SDL_RENDER_DRIVER", "software", 1);
    // SDL loads D-Bus for its video and unloads it when video stops, leaving D-Bus's buffers
    // behind with no owner; holding video up to the process's exit keeps the leak checker on
    // our own memory.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      ADD_FAILURE() << SDL_GetError();
      return false;
    }
    GameWindowOptions o;
    o.width = width;
    o.height = height;
    o.sound = false;
    if (!window.Open(game.engine(), testsupport::TestGame::BaseScene(), o)) return false;
    sdl = static_cast<engine::SdlPlatform*>(window.platform())->window();
    return sdl != nullptr;
  }
  void Frame() {
    EXPECT_FALSE(window.PumpEvents());
    game.engine().Frame(1.0 / 60.0);
    window.EndFrame(1.0 / 60.0);
  }

  testsupport::TestGame game;
  GameWindow window;
  SDL_Window* sdl = nullptr;
};

TEST(Window, ADragWithTheMouseShootsTheBallOffTheLauncher) {
  if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
  GameInWindow gw;
  // Wider than the screen's shape, so the picture is pillarboxed and the mapping is tested.
  ASSERT_TRUE(gw.Open(700, 900));
  testsupport::TestGame& game = gw.game;
  engine::Engine& e = game.engine();
  GameWindow& window = gw.window;
  SDL_Window* sdlWindow = gw.sdl;
  auto frame = [&] { gw.Frame(); };
  auto toWindow = [&](Vec2 screen) {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    const float scale = std::min(float(w) / float(e.screenWidth), float(h) / float(e.screenHeight));
    const Vec2 offset((float(w) - float(e.screenWidth) * scale) * 0.5f, (float(h) - float(e.screenHeight) * scale) * 0.5f);
    return offset + Vec2(screen.x, float(e.screenHeight - 1) - screen.y) * scale;
  };

  GameController& gc = game.game();
  for (int i = 0; i < 120 && !game.input().inputsAllowed; ++i) frame();
  ASSERT_TRUE(game.input().inputsAllowed);
  BallController* ball = gc.activeBall;
  ASSERT_NE(ball, nullptr);
  const float launcherY = ball->transform().position().y;

  const Vec2 start = game.LauncherScreen() - Vec2(0.0f, 10.0f);
  const Vec2 end = game.PullFor({0.0f, 1.0f}, 15.0f);
  PushMouse(sdlWindow, SDL_MOUSEBUTTONDOWN, toWindow(start));
  frame();
  for (int i = 1; i <= 5; ++i) {
    PushMouse(sdlWindow, SDL_MOUSEMOTION, toWindow(start + (end - start) * (float(i) / 5.0f)));
    frame();
  }
  EXPECT_TRUE(gc.aimLine && gc.aimLine->gameObject().activeInHierarchy()) << "the drag shows the aim line";
  PushMouse(sdlWindow, SDL_MOUSEBUTTONUP, toWindow(end));
  for (int i = 0; i < 30; ++i) frame();

  EXPECT_FALSE(ball->shootable);
  EXPECT_NE(std::find(gc.activeBalls.begin(), gc.activeBalls.end(), ball), gc.activeBalls.end());
  EXPECT_GT(ball->transform().position().y, launcherY + 1.0f) << "the ball left the launcher upwards";
  EXPECT_TRUE(window.Close());
}

// A window of another shape than the screen shows the bands around it in the board's backdrop
// gradient, so the window reads as one picture; a sideways window shows the game's request
// to turn it upright and holds the game behind it.
TEST(Window, BandsAroundTheScreenTakeTheBackdropAndASidewaysWindowHoldsTheGame) {
  if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
  GameInWindow gw;
  ASSERT_TRUE(gw.Open(900, 900));
  engine::Engine& e = gw.game.engine();
  EXPECT_EQ(e.screenHeight, 1920) << "a window wider than 9:16 keeps the screen's shape";
  SDL_Window* sdlWindow = gw.sdl;
  auto frame = [&] { gw.Frame(); };
  for (int i = 0; i < 3; ++i) frame();

  // The window's own pixels, bands included.
  SDL_Renderer* r = SDL_GetRenderer(sdlWindow);
  ASSERT_NE(r, nullptr);
  int lw = 0, lh = 0, w = 0, h = 0;
  SDL_RenderGetLogicalSize(r, &lw, &lh);
  SDL_RenderSetLogicalSize(r, 0, 0);
  ASSERT_EQ(SDL_GetRendererOutputSize(r, &w, &h), 0);
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4), 0) << SDL_GetError();
  SDL_RenderSetLogicalSize(r, lw, lh);
  const Looks looks = Looks::FromScene(testsupport::TestGame::BaseScene());
  const ThemeLook& look = looks.Theme(ThemeType::Abstract);
  auto near = [](uint32_t argb, engine::Color c) {
    const engine::Color p = engine::UnpackArgb(argb);
    return std::abs(p.r - c.r) < 0.03f && std::abs(p.g - c.g) < 0.03f && std::abs(p.b - c.b) < 0.03f;
  };
  for (const int x : {0, w / 10, w - 1}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(near(pixels[size_t(x)], look.backgroundTop)) << std::hex << pixels[size_t(x)];
    EXPECT_TRUE(near(pixels[size_t(h - 1) * size_t(w) + size_t(x)], look.backgroundBottom))
        << std::hex << pixels[size_t(h - 1) * size_t(w) + size_t(x)];
  }

  SDL_SetWindowSize(sdlWindow, 960, 540);
  frame();
  EXPECT_TRUE(e.sideways());
  const double held = e.time().timeAsDouble();
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_DOUBLE_EQ(e.time().timeAsDouble(), held);
  SDL_SetWindowSize(sdlWindow, 540, 960);
  frame();
  EXPECT_FALSE(e.sideways());
  EXPECT_TRUE(gw.window.Close());
}

// A page whose WebGL draws on the CPU shows the frame it drew offscreen: what goes out is the
// finished frame (the queued band drawing included) at the engine's screen size, and presses on
// the letterboxed window still land where they are on that screen.
TEST(Window, AWindowShownAsOnePictureHandsOverTheFinishedFrameAndMapsPresses) {
  if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
  ASSERT_TRUE(UseSharedDisplay()) << "Xvfb did not start";
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();

  testsupport::TestGame game;
  engine::Engine& e = game.engine();
  // The page sizes the screen after its canvas once the scene is built.
  e.screenWidth = 540;
  e.screenHeight = 960;
  std::vector<uint32_t> shown;
  int shownWidth = 0, shownHeight = 0;
  engine::PlatformOptions o;
  o.windowWidth = 700;
  o.windowHeight = 900;
  o.sound = false;
  o.showFrame = [&](const uint32_t* argb, int w, int h) {
    shown.assign(argb, argb + size_t(w) * size_t(h));
    shownWidth = w;
    shownHeight = h;
  };
  engine::SdlPlatform platform;
  ASSERT_TRUE(platform.Open(e, o));
  EXPECT_STREQ(platform.graphics().rendererName(), "software, shown as one picture");
  const Looks looks = Looks::FromScene(testsupport::TestGame::BaseScene());
  GameRenderer renderer(platform.graphics(), platform.fonts(), looks);
  e.Frame(1.0 / 60.0);
  renderer.Render(e);
  platform.Present(1.0 / 60.0);
  ASSERT_EQ(shownWidth, 540);
  ASSERT_EQ(shownHeight, 960);

  engine::Offscreen reference = engine::CreateOffscreen(540, 960);
  ASSERT_TRUE(reference);
  GameRenderer referenceRenderer(*reference.graphics, *reference.fonts, looks);
  referenceRenderer.Render(e);
  std::vector<uint32_t> expected;
  int w = 0, h = 0;
  ASSERT_TRUE(reference.graphics->ReadPixels(expected, w, h));
  ASSERT_EQ(expected.size(), shown.size());
  size_t differ = 0;
  for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != expected[i];
  // The same picture but for what moves with the wall clock between the two drawings.
  EXPECT_LT(differ, shown.size() / 100) << differ << " of " << shown.size() << " pixels differ";

  // 700x900 shows 540x960 pillarboxed at 0.9375: the window's centre is the screen's.
  SDL_Window* window = platform.window();
  ASSERT_NE(window, nullptr);
  PushMouse(window, SDL_MOUSEBUTTONDOWN, Vec2(350.0f, 450.0f));
  EXPECT_FALSE(platform.PumpEvents());
  e.Frame(1.0 / 60.0);
  const Vec2 at = e.input().PointerDownPosition(0);
  EXPECT_NEAR(at.x, 270.0f, 1.5f);
  EXPECT_NEAR(at.y, 479.0f, 1.5f);
}

}  // namespace
