/*
 * Pins down the random source: equal seeds replay equal draws, and ranges and percentages treat
 * their ends in a fixed way. ScriptedRandom lets a test queue the next draws, which makes single
 * outcomes exact.
 */
#include <gtest/gtest.h>

#include "engine/base/Random.h"

using engine::Random;
using engine::ScriptedRandom;

TEST(RandomTest, TheSameSeedReplaysTheSameDraws) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const uint32_t x = a.NextU32();
    EXPECT_EQ(x, b.NextU32());
    // The draw from c is taken on every pass, since |= does not short-circuit; one difference in
    // 100 is enough.
    differs |= x != c.NextU32();
  }
  EXPECT_TRUE(differs);
}

TEST(RandomTest, RangesKeepTheirEnds) {
  Random r(7);
  bool sawMin = false, sawMaxMinusOne = false;
  for (int i = 0; i < 2000; ++i) {
    const int v = r.Range(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);  // the upper end is excluded
    sawMin |= v == 0;
    sawMaxMinusOne |= v == 2;
    const float f = r.Range(-4.85f, 4.85f);
    ASSERT_GE(f, -4.85f);
    ASSERT_LE(f, 4.85f);
  }
  EXPECT_TRUE(sawMin && sawMaxMinusOne);
  // An empty or reversed range returns its first argument.
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range(5, 2), 5);
}

TEST(RandomTest, PercentChanceSucceedsWhenThePercentageExceedsTheDraw) {
  struct Case {
    int draw, percent;
    bool expected;
  } cases[] = {{0, 1, true}, {0, 0, false}, {49, 50, true}, {50, 50, false}, {99, 100, true}};
  for (const Case& c : cases) {
    ScriptedRandom r;
    r.PushInt(c.draw);
    // The rule is draw < percent: 49 passes at 50, 50 does not.
    EXPECT_EQ(r.Chance(c.percent), c.expected) << c.draw << " vs " << c.percent;
  }
}

TEST(RandomTest, ScriptedValuesComeFirstThenTheGeneratorAnswers) {
  ScriptedRandom r(1);
  r.PushInt(3);
  r.PushFloat(0.25f);
  EXPECT_EQ(r.Range(0, 100), 3);
  EXPECT_FLOAT_EQ(r.Range(0.0f, 1.0f), 0.25f);
  const int next = r.Range(0, 100);
  EXPECT_GE(next, 0);
  EXPECT_LT(next, 100);
}
