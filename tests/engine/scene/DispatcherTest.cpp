/*
 * Checks that work queued from another thread runs on the main thread during its next frame, in
 * queue order, and that an action that throws doesn't stop those behind it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

class DispatcherTest : public testsupport::EngineFixture {};

TEST_F(DispatcherTest, WorkFromAnotherThreadRunsOnTheMainThreadAtTheNextFrameInOrder) {
  const auto mainId = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> wrongThread{false};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      engine->dispatcher().Enqueue([&, i] {
        // Runs on the main thread if the dispatcher works, so the vector needs no lock.
        if (std::this_thread::get_id() != mainId) wrongThread = true;
        order.push_back(i);
      });
    engine->dispatcher().EnqueueRoutine([&]() -> Routine {
      co_await NextFrame{};
      order.push_back(1000);
    });
  });
  // Joined before the frame so that all 100 actions are queued when it begins.
  worker.join();
  EXPECT_TRUE(order.empty());  // nothing runs until the main thread's frame
  Frames(1);
  // The routine has started too, but waits a frame before adding its 1000.
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  Frames(1);
  EXPECT_EQ(order.back(), 1000);
  EXPECT_FALSE(wrongThread);
}

TEST_F(DispatcherTest, AFailingActionIsLoggedAndTheRestStillRun) {
  int ran = 0;
  engine->dispatcher().Enqueue([] { throw std::runtime_error("boom"); });
  engine->dispatcher().Enqueue([&] { ++ran; });
  Log::Capture log;
  Frames(1);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(log.Contains("Dispatcher: queued action failed: boom"));
}
