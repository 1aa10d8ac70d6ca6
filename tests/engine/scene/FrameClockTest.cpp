#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/scene/FrameClock.h"

TEST(FrameClock, GivesTheRealTimeOfEachFrameClampedAgainstStalls) {
  struct Step {
    double now;
    double frame;
  };
  // A first nominal frame, then real gaps: a slow frame, a stall, a clock that went back.
  const Step steps[] = {{100.0, 1.0 / 60.0}, {100.025, 0.025}, {100.05, 0.025},
                        {103.0, 0.1},        {102.9, 0.0},     {102.95, 0.05}};
  engine::FrameClock clock;
  for (const Step& s : steps) EXPECT_NEAR(clock.Tick(s.now), s.frame, 1e-9) << "at " << s.now;
  EXPECT_EQ(clock.Tick(std::numeric_limits<double>::quiet_NaN()), 0.0);
  EXPECT_NEAR(clock.Tick(103.0), 0.05, 1e-9) << "a bad reading is skipped";
}
