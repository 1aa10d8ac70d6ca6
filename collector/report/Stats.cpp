/*
 * Turns per-device figures into estimates with 95 % intervals and compares groups by them. MeanOf,
 * ProportionOf and RatioOf each give an Estimate; LiftOf takes two of them and needs their
 * variances; HolmAdjust then corrects the lifts of one family together. EqualWeightsPValue stands
 * apart and tests group sizes through the chi-square tail. Missing data travels as NaN instead of
 * as an error.
 */
#include "collector/report/Stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace collector::report {
namespace {

constexpr double kZ = 1.959963984540054;  // the normal 97.5 % quantile

// Twice the normal tail beyond |z|: z = 1.96 gives about 0.05.
double TwoSidedP(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

void Around(Estimate& e) {
  const double half = kZ * std::sqrt(e.variance);
  e.low = e.value - half;
  e.high = e.value + half;
}

// The regularized upper incomplete gamma function Q(a, x): the series below a + 1, Lentz's
// continued fraction above (as in Numerical Recipes).
double UpperGamma(double a, double x) {
  // Also keeps log(x) below away from zero and negative values.
  if (x <= 0) return 1.0;
  // Kept as a logarithm, since x^a and gamma(a) can overflow on their own for large a.
  const double logPrefix = -x + a * std::log(x) - std::lgamma(a);
  if (x < a + 1) {
    double term = 1.0 / a, sum = term;
    for (int n = 1; n < 500 && std::fabs(term) > std::fabs(sum) * 1e-15; ++n) {
      term *= x / (a + n);
      sum += term;
    }
    // The series sums the lower part P(a, x), so the upper one is its complement.
    return std::clamp(1.0 - sum * std::exp(logPrefix), 0.0, 1.0);
  }
  constexpr double tiny = 1e-300;
  double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < 500; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    // A denominator of almost zero is replaced by a tiny one, so the divisions stay finite.
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-15) break;
  }
  return std::clamp(std::exp(logPrefix) * h, 0.0, 1.0);
}

}  // namespace

Estimate MeanOf(const std::vector<double>& values) {
  Estimate e;
  e.units = int64_t(values.size());
  if (values.empty()) return e;
  const double n = double(values.size());
  e.value = std::accumulate(values.begin(), values.end(), 0.0) / n;
  double squares = 0;
  for (double v : values) squares += (v - e.value) * (v - e.value);
  // One division gives the variance of the values, the second that of their mean: {1, 2, 3} gives
  // 2 / 2 / 3 = 0.33. A single value gets 0, so its interval shrinks to the value.
  e.variance = values.size() > 1 ? squares / (n - 1) / n : 0.0;
  Around(e);
  return e;
}

Estimate ProportionOf(int64_t successes, int64_t units) {
  Estimate e;
  e.units = units;
  if (units <= 0) return e;
  const double n = double(units), p = double(successes) / n;
  e.value = p;
  // LiftOf uses this plain variance, while the interval below is Wilson's: 0 of 10 has variance 0,
  // yet its interval runs from 0 to about 0.28.
  e.variance = p * (1 - p) / n;
  const double z2 = kZ * kZ, centre = (p + z2 / (2 * n)) / (1 + z2 / n);
  const double half = kZ / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
  e.low = std::max(0.0, centre - half);
  e.high = std::min(1.0, centre + half);
  return e;
}

// y and x are paired by index and must be equally long. A mean denominator of zero or less leaves
// the estimate NaN, with units still set.
Estimate RatioOf(const std::vector<double>& y, const std::vector<double>& x) {
  Estimate e;
  e.units = int64_t(x.size());
  if (x.empty()) return e;
  const double n = double(x.size());
  const double my = std::accumulate(y.begin(), y.end(), 0.0) / n, mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
  if (mx <= 0) return e;
  e.value = my / mx;
  double vy = 0, vx = 0, cxy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    vy += (y[i] - my) * (y[i] - my);
    vx += (x[i] - mx) * (x[i] - mx);
    cxy += (y[i] - my) * (x[i] - mx);
  }
  if (x.size() > 1) {
    vy /= n - 1;
    vx /= n - 1;
    cxy /= n - 1;
  }
  const double r = e.value;
  // Covariance lowers the variance: y {2, 4} over x {1, 2} is 2 for both devices, and 2 - 4 + 2 =
  // 0. Rounding could take such a sum below zero, hence the max.
  e.variance = std::max(0.0, (vy - 2 * r * cxy + r * r * vx) / (mx * mx * n));
  Around(e);
  return e;
}

Lift LiftOf(const Estimate& t, const Estimate& c) {
  Lift l;
  if (!std::isfinite(t.value) || !std::isfinite(c.value) || !std::isfinite(t.variance) || !std::isfinite(c.variance))
    return l;
  const double spread = std::sqrt(t.variance + c.variance);
  // With no spread at all the z-score would divide by zero, so equal values get p = 1 and
  // different ones p = 0.
  l.p = spread > 0 ? TwoSidedP((t.value - c.value) / spread) : (t.value == c.value ? 1.0 : 0.0);
  l.adjusted = l.p;
  l.significant = l.p < 0.05;
  // A control of zero has no quotient: the p-value stands, while the lift and its interval stay
  // NaN.
  if (c.value == 0) return l;
  const double q = t.value / c.value;
  l.value = q - 1;
  // Delta method on the quotient of two independent estimates.
  const double half = kZ * std::sqrt(t.variance / (c.value * c.value) + q * q * c.variance / (c.value * c.value));
  l.low = l.value - half;
  l.high = l.value + half;
  return l;
}

void HolmAdjust(std::vector<Lift*> lifts) {
  // NaN would break the sort's ordering; those lifts stay as they are and do not count in m.
  std::erase_if(lifts, [](const Lift* l) { return !std::isfinite(l->p); });
  std::sort(lifts.begin(), lifts.end(), [](const Lift* a, const Lift* b) { return a->p < b->p; });
  double running = 0;
  const size_t m = lifts.size();
  for (size_t i = 0; i < m; ++i) {
    // The smallest p is multiplied by m, the next by m - 1, and the running maximum keeps the
    // order: 0.01, 0.03, 0.04 become 0.03, 0.06, 0.06.
    running = std::max(running, std::min(1.0, double(m - i) * lifts[i]->p));
    lifts[i]->adjusted = running;
    lifts[i]->significant = running < 0.05;
  }
}

double ChiSquareUpperTail(double statistic, int degreesOfFreedom) {
  if (degreesOfFreedom <= 0 || !std::isfinite(statistic)) return kNaN;
  return UpperGamma(degreesOfFreedom / 2.0, statistic / 2.0);
}

double EqualWeightsPValue(const std::vector<int64_t>& counts, double* statistic) {
  const double total = double(std::accumulate(counts.begin(), counts.end(), int64_t{0}));
  if (counts.size() < 2 || total <= 0) return kNaN;
  const double expected = total / double(counts.size());
  double x = 0;
  // Counts {60, 40} expect 50 each, so x = 2 + 2 = 4, which with one degree of freedom gives p of
  // about 0.046.
  for (int64_t c : counts) x += (double(c) - expected) * (double(c) - expected) / expected;
  if (statistic) *statistic = x;
  return ChiSquareUpperTail(x, int(counts.size()) - 1);
}

}  // namespace collector::report
