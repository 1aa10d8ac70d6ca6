#pragma once
#include <cstdint>
#include <limits>
#include <vector>

namespace collector::report {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An estimate with its 95 % interval and the variance of the estimate (not of the units),
// which the lift needs. NaN when there is nothing to estimate from.
struct Estimate {
  double value = kNaN, low = kNaN, high = kNaN, variance = kNaN;
  int64_t units = 0;  // devices behind it
};

// The lift of one group over the first: (treatment / control - 1) with its interval, and the
// two-sided p-value of the difference; adjusted is the p-value after Holm's correction across
// the comparisons of the same metric and test.
struct Lift {
  double value = kNaN, low = kNaN, high = kNaN, p = kNaN, adjusted = kNaN;
  bool significant = false;  // adjusted < 0.05
};

Estimate MeanOf(const std::vector<double>& values);
// Wilson's interval: right at the small counts a young test has, where the normal one leaves [0, 1].
Estimate ProportionOf(int64_t successes, int64_t units);
// sum(numerators) / sum(denominators) over devices, its variance by the delta method, since
// a device's games (or sessions) are not independent of each other.
Estimate RatioOf(const std::vector<double>& numerators, const std::vector<double>& denominators);
Lift LiftOf(const Estimate& treatment, const Estimate& control);
// Sets adjusted and significant on every lift, Holm's step-down over their p-values.
void HolmAdjust(std::vector<Lift*> lifts);

// The upper tail of the chi-square distribution: the p-value of a statistic.
double ChiSquareUpperTail(double statistic, int degreesOfFreedom);
// Against equal weights; NaN with fewer than two groups or no devices.
double EqualWeightsPValue(const std::vector<int64_t>& counts, double* statistic = nullptr);

}  // namespace collector::report
