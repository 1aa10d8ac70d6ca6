#pragma once
// Figures that hold on a busy machine. Two things compared run interleaved, A B A B ..., so a
// burst of load from elsewhere lands on both sides of a pair alike; the figure is the median
// of the per-pair ratios, with its p25-p75 spread. Figures of one thing are the median of
// interleaved samples too. Header-only, so any benchmark program can include it.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

enum class Clock {
  // CPU time of this thread: what the computation costs, without the time another process
  // held the core.
  ThreadCpu,
  // Wall time: for work that waits (disk, display).
  Wall,
  // CPU time of every thread of the process: work shared out to helper threads, and their
  // spinning, counted in full.
  ProcessCpu,
};

inline double Now(Clock clock) {
  timespec ts{};
  clock_gettime(clock == Clock::ThreadCpu    ? CLOCK_THREAD_CPUTIME_ID
                : clock == Clock::ProcessCpu ? CLOCK_PROCESS_CPUTIME_ID
                                             : CLOCK_MONOTONIC,
                &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Spread {
  double median = 0.0;
  double p25 = 0.0;
  double p75 = 0.0;
  int count = 0;
};

// Quantiles by linear interpolation between the sorted values.
inline Spread SpreadOf(std::vector<double> values) {
  Spread s;
  s.count = int(values.size());
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  auto at = [&](double q) {
    const double pos = q * double(values.size() - 1);
    const size_t i = size_t(pos);
    const double f = pos - double(i);
    return i + 1 < values.size() ? values[i] * (1.0 - f) + values[i + 1] * f : values[i];
  };
  s.median = at(0.5);
  s.p25 = at(0.25);
  s.p75 = at(0.75);
  return s;
}

// Seconds per call of f, timed over `calls` calls.
template <class F>
double TimeCalls(F& f, int calls, Clock clock) {
  const double start = Now(clock);
  for (int i = 0; i < calls; ++i) f();
  return (Now(clock) - start) / double(calls);
}

// How many calls make one sample last about `sampleSeconds` (at least one).
template <class F>
int CallsPerSample(F& f, double sampleSeconds, Clock clock) {
  int calls = 1;
  for (;;) {
    const double t = TimeCalls(f, calls, clock) * calls;
    if (t >= sampleSeconds * 0.25 || calls >= (1 << 24)) {
      const double perCall = t / double(calls);
      return std::max(1, int(sampleSeconds / std::max(perCall, 1e-12)));
    }
    calls *= 4;
  }
}

struct PairResult {
  Spread ratio;    // seconds per call of A over seconds per call of B, pair by pair
  Spread secondsA;
  Spread secondsB;
};

// Runs a and b alternately, `pairs` times, with fixed call counts per sample, and reports
// per-pair ratios a / b. Fixed counts keep both sides in step with a cycle their calls follow
// (a board kicked every n frames): given whole cycles, every sample covers the same stretch.
template <class A, class B>
PairResult InterleaveCalls(A&& a, B&& b, int callsA, int callsB, int pairs, Clock clock = Clock::ThreadCpu) {
  std::vector<double> ratios, ta, tb;
  for (int i = 0; i < pairs; ++i) {
    // Which side goes first alternates too, so neither always follows the other's cache state.
    double sa, sb;
    if (i % 2 == 0) {
      sa = TimeCalls(a, callsA, clock);
      sb = TimeCalls(b, callsB, clock);
    } else {
      sb = TimeCalls(b, callsB, clock);
      sa = TimeCalls(a, callsA, clock);
    }
    ta.push_back(sa);
    tb.push_back(sb);
    ratios.push_back(sa / sb);
  }
  return {SpreadOf(ratios), SpreadOf(ta), SpreadOf(tb)};
}

// The same, each sample about `sampleSeconds` long (the call counts are fixed once, after a
// warm-up of both).
template <class A, class B>
PairResult Interleave(A&& a, B&& b, int pairs = 21, double sampleSeconds = 0.02, Clock clock = Clock::ThreadCpu) {
  const int callsA = CallsPerSample(a, sampleSeconds, clock);
  const int callsB = CallsPerSample(b, sampleSeconds, clock);
  return InterleaveCalls(a, b, callsA, callsB, pairs, clock);
}

// `samples` timings of f (seconds per call), each about `sampleSeconds` long.
template <class F>
Spread Sample(F&& f, int samples = 21, double sampleSeconds = 0.05, Clock clock = Clock::ThreadCpu) {
  const int calls = CallsPerSample(f, sampleSeconds, clock);
  std::vector<double> t;
  for (int i = 0; i < samples; ++i) t.push_back(TimeCalls(f, calls, clock));
  return SpreadOf(t);
}

// One figure line: "name: <median><unit> (p25-p75 <a>-<b><unit>, N pairs) (target ...) ok".
// The verdict is the median's.
inline void PrintFigure(const char* name, const Spread& s, const char* unit, const char* what, const char* target,
                        bool ok, int precision = 2) {
  std::printf("%s: %.*f%s (p25-p75 %.*f-%.*f%s, %d %s) (target %s) %s\n", name, precision, s.median, unit, precision,
              s.p25, precision, s.p75, unit, s.count, what, target, ok ? "ok" : "MISSED");
  std::fflush(stdout);
}

// A spread scaled by k (seconds to milliseconds, a share of a budget, ...).
inline Spread Scaled(Spread s, double k) {
  s.median *= k;
  s.p25 *= k;
  s.p75 *= k;
  return s;
}

// The inverse of each value (a / b read as b / a); the quartiles swap sides.
inline Spread Inverted(const Spread& s) {
  Spread r = s;
  r.median = 1.0 / s.median;
  r.p25 = 1.0 / s.p75;
  r.p75 = 1.0 / s.p25;
  return r;
}

}  // namespace bench
