#include <gtest/gtest.h>

#include <cmath>

#include "collector/report/Stats.h"

namespace collector::report {
namespace {

TEST(ReportStats, ChiSquareTailMatchesTables) {
  struct Case {
    double statistic;
    int df;
    double p;
  };
  // Critical values from the chi-square table, and a statistic of 0 (nothing unusual).
  for (const Case& c : {Case{3.841, 1, 0.05}, Case{10.828, 1, 0.001}, Case{7.815, 3, 0.05}, Case{16.266, 3, 0.001},
                        Case{0.0, 3, 1.0}, Case{0.584, 3, 0.9}, Case{60.0, 3, 5.878e-13}}) {
    SCOPED_TRACE(testing::Message() << c.statistic << " df " << c.df);
    EXPECT_NEAR(ChiSquareUpperTail(c.statistic, c.df) / c.p, 1.0, 0.005);
  }
  EXPECT_TRUE(std::isnan(EqualWeightsPValue({10})));
  EXPECT_NEAR(EqualWeightsPValue({50, 50, 50, 50}), 1.0, 1e-12);
}

TEST(ReportStats, HolmStepsDownAndKeepsOrder) {
  Lift a, b, c, missing;
  a.p = 0.01;
  b.p = 0.04;
  c.p = 0.03;
  HolmAdjust({&a, &b, &c, &missing});
  EXPECT_DOUBLE_EQ(a.adjusted, 0.03);
  EXPECT_DOUBLE_EQ(c.adjusted, 0.06);
  EXPECT_DOUBLE_EQ(b.adjusted, 0.06);  // never below an earlier step's
  EXPECT_TRUE(a.significant);
  EXPECT_FALSE(b.significant || c.significant || missing.significant);
}

TEST(ReportStats, RatioVarianceCountsTheDeviceAsTheUnit) {
  // Every device has the same ratio: no uncertainty in the ratio, whatever the games vary.
  const Estimate same = RatioOf({10, 20, 30, 40}, {1, 2, 3, 4});
  EXPECT_DOUBLE_EQ(same.value, 10);
  EXPECT_NEAR(same.variance, 0, 1e-12);
  // Two devices, one big player: the delta-method variance by hand.
  const Estimate e = RatioOf({100, 0}, {10, 2});
  const double mx = 6, r = 100.0 / 12, vy = 5000, vx = 32, cxy = 400;
  EXPECT_NEAR(e.variance, (vy - 2 * r * cxy + r * r * vx) / (mx * mx * 2), 1e-9);
  EXPECT_TRUE(std::isnan(RatioOf({}, {}).value));
  EXPECT_TRUE(std::isnan(RatioOf({0, 0}, {0, 0}).value));  // nobody was shown an offer
}

TEST(ReportStats, ProportionIntervalStaysInsideZeroAndOne) {
  for (auto [k, n] : {std::pair<int64_t, int64_t>{0, 5}, {5, 5}, {1, 1000}, {500, 1000}}) {
    const Estimate e = ProportionOf(k, n);
    EXPECT_GE(e.low, 0);
    EXPECT_LE(e.high, 1);
    EXPECT_LE(e.low, e.value);
    EXPECT_GE(e.high, e.value);
  }
  const Estimate half = ProportionOf(500, 1000);
  EXPECT_NEAR(half.high - half.low, 2 * 1.96 * std::sqrt(0.25 / 1000), 1e-3);
}

}  // namespace
}  // namespace collector::report
