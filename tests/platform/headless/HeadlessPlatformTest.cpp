#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/Platform.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/EngineFixture.h"

namespace {

using HeadlessPlatform = testsupport::EngineFixture;

// The platform owns the loop: headless, it runs fixed frames (even when asked for real-time
// ones) until the application's frame function says stop, then finishes once; paced, it keeps
// to the wall clock. Its clock is the game time run, not the machine's.
TEST_F(HeadlessPlatform, RunsFixedFramesOnAVirtualClockUntilTheFrameStopsThenFinishesOnce) {
  for (const bool paced : {false, true}) {
    std::unique_ptr<engine::Platform> platform = std::make_unique<engine::HeadlessPlatform>();
    engine::PlatformOptions po;
    po.window = false;
    ASSERT_TRUE(platform->Open(*engine, po));
    EXPECT_FALSE(platform->windowed());
    engine::LoopOptions loop;
    loop.fixedStep = paced;
    loop.paced = paced;
    std::vector<double> frames;
    int finished = 0;
    const auto start = std::chrono::steady_clock::now();
    platform->Run(
        loop,
        [&](double seconds) {
          EXPECT_EQ(finished, 0) << "a frame after the loop finished";
          frames.push_back(seconds);
          EXPECT_DOUBLE_EQ(platform->Seconds(), double(frames.size()) / 60.0);
          return frames.size() < 6;
        },
        [&] { ++finished; });
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(frames, std::vector<double>(6, 1.0 / 60.0)) << "paced " << paced;
    EXPECT_EQ(finished, 1);
    if (paced) {
      EXPECT_GE(took, 5.0 / 60.0) << "paced frames ran ahead of the wall clock";
    }
    platform->Close();
  }
}

// A window asked of the headless backend is refused, not silently missing.
TEST_F(HeadlessPlatform, RefusesAWindow) {
  engine::Log::Capture log;
  engine::HeadlessPlatform platform;
  EXPECT_FALSE(platform.Open(*engine, engine::PlatformOptions{}));
  EXPECT_EQ(log.Count("no window to open"), 1u);
}

}  // namespace
