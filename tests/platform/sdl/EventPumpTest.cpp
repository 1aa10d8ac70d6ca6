/*
 * Feeds hand-made SDL events to the event pump and checks what reaches the engine's input, its
 * pause callbacks and the pump's own result flags. Each event goes through Feed, which returns the
 * quit and frame-rate flags at once, while pointer and key state is read from the engine's input
 * after a frame has run. Mouse and fingers share one set of pointers, so several tests depend on
 * the order in which presses and releases arrive.
 */
#include <gtest/gtest.h>

#include "engine/scene/Component.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/platform/Input.h"
#include "platform/sdl/SdlEventPump.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Vec2;

class PauseRecorder : public engine::ComponentT<PauseRecorder> {
public:
  // Keeps each call in order, so a repeated pause would show up as an extra entry.
  void OnApplicationPause(bool paused) override { calls.push_back(paused); }
  std::vector<bool> calls;
};

// SDL events made by hand and fed to the pump on a real engine, 100 x 200 logical pixels.
class EventPumpTest : public testsupport::EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    pump = std::make_unique<engine::SdlEventPump>(*engine, 100, 200);
  }
  engine::SdlEventPump::Result Feed(SDL_Event e) {
    // A fresh result for each event, so a flag seen in a test comes from that event alone.
    engine::SdlEventPump::Result r;
    pump->Handle(e, r);
    return r;
  }
  // SDL_Event is a union, so the member filled in has to match the type. Passing SDL_TOUCH_MOUSEID
  // as which marks the event as SDL's mouse copy of a touch.
  static SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.which = which;
    } else {
      e.button.x = x;
      e.button.y = y;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.which = which;
    }
    return e;
  }
  // SDL gives finger positions as fractions of the window, 0 to 1, not as pixels.
  static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }
  static SDL_Event Window(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
  }
  static SDL_Event Key(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    return e;
  }
  engine::Input& input() { return engine->input(); }

  std::unique_ptr<engine::SdlEventPump> pump;
};

TEST_F(EventPumpTest, MouseDragsPointerZeroWithTheOriginAtTheBottomLeft) {
  Feed(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
  Frames(1);
  EXPECT_TRUE(input().GetMouseButtonDown(0));
  // SDL counts y down from the top row, the engine up from the bottom one: 200 - 1 - 20 = 179.
  EXPECT_EQ(input().mousePosition(), Vec2(10.0f, 179.0f));
  // Drags into the letterbox bars stay on the screen's edge.
  Feed(Mouse(SDL_MOUSEMOTION, -40, 500));
  Frames(1);
  // x is held at 0 and y at the last row, 199, which flips to 0.
  EXPECT_EQ(input().mousePosition(), Vec2(0.0f, 0.0f));
  Feed(Mouse(SDL_MOUSEBUTTONUP, 99, 0));
  Frames(1);
  EXPECT_TRUE(input().GetMouseButtonUp(0));
  EXPECT_EQ(input().mousePosition(), Vec2(99.0f, 199.0f));
}

TEST_F(EventPumpTest, HoverAndSdlMouseCopiesOfTouchesPressNothing) {
  Feed(Mouse(SDL_MOUSEMOTION, 50, 50));
  Feed(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50, SDL_TOUCH_MOUSEID));
  Frames(1);
  EXPECT_EQ(input().touchCount(), 0);
  EXPECT_FALSE(input().GetMouseButton(0));
}

TEST_F(EventPumpTest, TwoTouchesAreTwoPointersAndIdsAreReused) {
  Feed(Finger(SDL_FINGERDOWN, 71, 0.5f, 0.25f));
  Feed(Finger(SDL_FINGERDOWN, 72, 0.125f, 0.875f));
  Frames(1);
  EXPECT_EQ(input().touchCount(), 2);
  // Fractions are scaled by the size before the flip: 0.5 * 100 = 50 and 199 - 0.25 * 200 = 149.
  EXPECT_EQ(input().PointerPosition(0), Vec2(50.0f, 149.0f));
  EXPECT_EQ(input().PointerPosition(1), Vec2(12.5f, 24.0f));
  Feed(Finger(SDL_FINGERMOTION, 72, 0.25f, 0.875f));
  Feed(Finger(SDL_FINGERUP, 71, 0.5f, 0.25f));
  Frames(1);
  EXPECT_TRUE(input().GetMouseButtonUp(0));
  // Finger 72 stays pointer 1 although pointer 0 was released in the same frame.
  EXPECT_EQ(input().PointerPosition(1), Vec2(25.0f, 24.0f));
  // The freed pointer 0 goes to the next finger down; the mouse waits while a finger has it.
  Feed(Finger(SDL_FINGERDOWN, 73, 0.375f, 0.5f));
  Feed(Mouse(SDL_MOUSEBUTTONDOWN, 1, 1));
  Frames(1);
  // The mouse press would have put pointer 0 at (1, 198); the finger's place, 199 - 0.5 * 200 =
  // 99, shows it was ignored.
  EXPECT_EQ(input().PointerPosition(0), Vec2(37.5f, 99.0f));
  EXPECT_EQ(input().touchCount(), 2);
}

TEST_F(EventPumpTest, FocusAndMinimisingPauseOnceAndResumeWhenBothAreBack) {
  auto& recorder = engine->CreateObject("r").AddComponent<PauseRecorder>();
  Frames(1);
  Feed(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
  Feed(Window(SDL_WINDOWEVENT_FOCUS_LOST));
  // A second reason to pause while already paused, which must not call the components again.
  Feed(Window(SDL_WINDOWEVENT_MINIMIZED));
  EXPECT_TRUE(pump->paused());
  Feed(Window(SDL_WINDOWEVENT_RESTORED));
  EXPECT_TRUE(pump->paused()) << "still without focus";
  Feed(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
  EXPECT_FALSE(pump->paused());
  // Four window events, but one pause and one resume.
  EXPECT_EQ(recorder.calls, (std::vector<bool>{true, false}));
  // The press held when focus went never sends its release; the next press starts afresh.
  Feed(Mouse(SDL_MOUSEBUTTONUP, 10, 10));
  Feed(Mouse(SDL_MOUSEBUTTONDOWN, 30, 30));
  Frames(1);
  EXPECT_TRUE(input().GetMouseButtonDown(0));
}

TEST_F(EventPumpTest, CloseQuitsAndF3TogglesTheCounter) {
  EXPECT_TRUE(Feed(Window(SDL_WINDOWEVENT_CLOSE)).quit);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_TRUE(Feed(quit).quit);
  EXPECT_TRUE(Feed(Key(SDL_KEYDOWN, SDLK_F3)).toggleFrameRate);
  Feed(Key(SDL_KEYDOWN, SDLK_a));
  Feed(Key(SDL_KEYDOWN, SDLK_LEFT));
  Frames(1);
  // F3 sets the result flag and still reaches the game as an ordinary key.
  EXPECT_TRUE(input().GetKeyDown(engine::Key::F3));
  EXPECT_TRUE(input().GetKeyDown(engine::Key::A));
  EXPECT_TRUE(input().GetKeyDown(engine::Key::LeftArrow));
}

TEST(SdlEventPumpKeys, KeyCodesMapOntoTheEngineKeys) {
  EXPECT_EQ(engine::SdlEventPump::KeyCode(SDLK_F1), int(engine::Key::F1));
  EXPECT_EQ(engine::SdlEventPump::KeyCode(SDLK_F12), int(engine::Key::F12));
  EXPECT_EQ(engine::SdlEventPump::KeyCode(SDLK_UP), int(engine::Key::UpArrow));
  EXPECT_EQ(engine::SdlEventPump::KeyCode(SDLK_SPACE), int(engine::Key::Space));
  EXPECT_EQ(engine::SdlEventPump::KeyCode(SDLK_z), int(engine::Key::Z));
  // A key without an engine counterpart gives 0.
  EXPECT_EQ(engine::SdlEventPump::KeyCode(SDLK_CAPSLOCK), 0);
}

}  // namespace
