/*
 * Feeds pointer and key events to the engine's Input by hand and checks what game code reads back.
 * Events are queued as they are fed and become visible when the next frame runs, so the tests
 * feed, call Frames and then read the down, held and up states. An observer, by contrast, sees
 * accepted events at once, without a frame. Rejected events leave a log line and change nothing.
 */
#include <gtest/gtest.h>

#include <limits>
#include <tuple>
#include <vector>

#include "engine/scene/Engine.h"
#include "engine/platform/Input.h"
#include "engine/base/Log.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

class InputTest : public testsupport::EngineFixture {
protected:
  Input& input() { return engine->input(); }
  // Down, held, up of a pointer in the frame just run.
  void ExpectPointer(bool down, bool held, bool up, int id = 0) {
    EXPECT_EQ(input().GetMouseButtonDown(id), down);
    EXPECT_EQ(input().GetMouseButton(id), held);
    EXPECT_EQ(input().GetMouseButtonUp(id), up);
  }
};

TEST_F(InputTest, APressAndReleaseWithinOneFrameBothShowInThatFrame) {
  input().PointerDown({100, 200});
  input().PointerUp({110, 190});
  Frames(1);
  // Held is true as well, although the pointer is already up when the frame runs. Otherwise a tap
  // shorter than a frame would be missed by code that looks only at the held state.
  ExpectPointer(true, true, true);
  EXPECT_EQ(input().touchCount(), 1);
  // The current position follows the last event, while the press position stays where the pointer
  // went down.
  EXPECT_EQ(input().mousePosition(), Vec2(110, 190));
  EXPECT_EQ(input().PointerDownPosition(0), Vec2(100, 200));

  Frames(1);
  ExpectPointer(false, false, false);
  EXPECT_EQ(input().touchCount(), 0);
}

TEST_F(InputTest, AHeldPointerStaysHeldAcrossFramesUntilReleased) {
  input().PointerDown({500, 300});
  Frames(1);
  ExpectPointer(true, true, false);

  input().PointerMove({520, 250});
  // Fed events wait for the next frame: this one keeps what it sampled.
  EXPECT_EQ(input().mousePosition(), Vec2(500, 300));
  Frames(1);
  ExpectPointer(false, true, false);
  EXPECT_EQ(input().mousePosition(), Vec2(520, 250));
  // No events are fed here; a press lasts until something releases it.
  Frames(3);
  ExpectPointer(false, true, false);
  EXPECT_EQ(input().touchCount(), 1);

  input().PointerUp({530, 240});
  Frames(1);
  ExpectPointer(false, false, true);
  EXPECT_EQ(input().mousePosition(), Vec2(530, 240));
  // A pointer still counts as a touch in the frame that reports its release and drops out in the
  // frame after.
  EXPECT_EQ(input().touchCount(), 1);
  Frames(1);
  ExpectPointer(false, false, false);
}

TEST_F(InputTest, PointersAreTrackedApartAndCounted) {
  input().PointerDown({100, 100}, 0);
  input().PointerDown({900, 100}, 1);
  Frames(1);
  EXPECT_EQ(input().touchCount(), 2);
  input().PointerUp({900, 100}, 1);
  Frames(1);
  ExpectPointer(false, true, false, 0);
  ExpectPointer(false, false, true, 1);
  Frames(1);
  EXPECT_EQ(input().touchCount(), 1);
  // The last position can still be read after the pointer is gone.
  EXPECT_EQ(input().PointerPosition(1), Vec2(900, 100));
}

TEST_F(InputTest, KeysReportPressHoldAndReleaseOncePerPress) {
  input().KeyDown(Key::Escape);
  Frames(1);
  EXPECT_TRUE(input().GetKeyDown(Key::Escape));
  EXPECT_TRUE(input().GetKey(int(Key::Escape)));
  EXPECT_FALSE(input().GetKey(Key::Space));

  // A key down for a key already held is no new press, so GetKeyDown stays false while the key
  // remains held.
  input().KeyDown(Key::Escape);  // auto-repeat
  Frames(1);
  EXPECT_FALSE(input().GetKeyDown(Key::Escape));
  EXPECT_TRUE(input().GetKey(Key::Escape));

  input().KeyUp(Key::Escape);
  // The character code 'r' and Key::R name the same key. As with pointers, a press and release in
  // one frame both show.
  input().KeyDown('r');
  input().KeyUp('r');
  Frames(1);
  EXPECT_TRUE(input().GetKeyUp(Key::Escape));
  EXPECT_FALSE(input().GetKey(Key::Escape));
  EXPECT_TRUE(input().GetKeyDown(Key::R));
  EXPECT_TRUE(input().GetKeyUp(Key::R));
}

TEST_F(InputTest, ReleaseAllLetsGoOfEverythingHeld) {
  input().PointerDown({10, 10});
  input().KeyDown(Key::F1);
  Frames(1);
  // Works like fed releases: the up states appear in the next frame, so code waiting for a release
  // still gets one.
  input().ReleaseAll();
  Frames(1);
  ExpectPointer(false, false, true);
  EXPECT_TRUE(input().GetKeyUp(Key::F1));
  EXPECT_FALSE(input().GetKey(Key::F1));
}

TEST_F(InputTest, AnObserverSeesEveryAcceptedEventAsItIsFed) {
  struct Recorder : InputObserver {
    void OnInputEvent(const InputEvent& e) override { events.push_back(e); }
    std::vector<InputEvent> events;
  } recorder;
  // No frame runs in this test, so whatever the recorder holds was passed on while it was being
  // fed.
  input().SetObserver(&recorder);
  input().PointerDown({1, 2}, 1);
  input().PointerMove({3, 4}, 1);
  input().PointerUp({5, 6}, 7);  // never pressed: rejected
  input().KeyDown(Key::Space);
  // Produces ordinary events, the pointer first and then the key. The pointer is released at its
  // last known position, (3, 4).
  input().ReleaseAll();
  // The recorder is a local, so Input must not keep its address beyond the test. The press of A
  // below must go unrecorded.
  input().SetObserver(nullptr);
  input().KeyDown(Key::A);

  using T = InputEvent::Type;
  const std::vector<std::tuple<T, Vec2, int, int>> expected{
      {T::PointerDown, {1, 2}, 1, 0}, {T::PointerMove, {3, 4}, 1, 0}, {T::KeyDown, {0, 0}, 0, int(Key::Space)},
      {T::PointerUp, {3, 4}, 1, 0},   {T::KeyUp, {0, 0}, 0, int(Key::Space)}};
  std::vector<std::tuple<T, Vec2, int, int>> seen;
  for (const InputEvent& e : recorder.events) seen.emplace_back(e.type, e.position, e.id, e.key);
  EXPECT_EQ(seen, expected);
}

TEST_F(InputTest, BadEventsAreLoggedAndLeaveTheStateAlone) {
  Log::Capture log;
  input().PointerUp({1, 1});
  // The first id past the end: valid ids run from 0 to kMaxPointers - 1, which is 9.
  input().PointerDown({1, 1}, Input::kMaxPointers);
  input().PointerDown({1, 1}, -1);
  input().PointerDown({std::numeric_limits<float>::quiet_NaN(), 1});
  input().KeyDown(9999);
  input().KeyUp(-3);
  Frames(1);
  // Five of the bad events concern keys or pointers other than a valid press, and none may leave a
  // trace in pointer 0.
  ExpectPointer(false, false, false);
  EXPECT_EQ(input().touchCount(), 0);
  EXPECT_TRUE(log.Contains("Input: pointer 0 released without a press; ignored"));
  EXPECT_TRUE(log.Contains("Input: press of pointer 10 ignored (ids are 0..9)"));
  EXPECT_TRUE(log.Contains("Input: press of pointer -1 ignored"));
  EXPECT_TRUE(log.Contains("Input: press of pointer 0 at a non-finite position ignored"));
  EXPECT_TRUE(log.Contains("Input: key code 9999 out of range; ignored"));
  EXPECT_TRUE(log.Contains("Input: key code -3 out of range; ignored"));
  // Asking about a code out of range is answered with false, just like a key that is not pressed.
  EXPECT_FALSE(input().GetKey(9999));

  // A second press of a held pointer is only a move.
  input().PointerDown({5, 5});
  Frames(1);
  input().PointerDown({50, 50});
  Frames(1);
  ExpectPointer(false, true, false);
  EXPECT_EQ(input().mousePosition(), Vec2(50, 50));
  // Only the current position moves. A drag measured from the press position keeps its starting
  // point.
  EXPECT_EQ(input().PointerDownPosition(0), Vec2(5, 5));
}

}  // namespace
