#pragma once
#include <cstdint>
#include <deque>

namespace engine {

// The one random source of a run. Distributions are our own over a fixed generator
// (xoshiro128**), so a seed replays the same values on every standard library.
class Random {
public:
  explicit Random(uint64_t seed = 0x0BF7A9E5ull) { Seed(seed); }
  virtual ~Random() = default;

  void Seed(uint64_t seed);
  uint32_t NextU32();

  // Both ends included.
  virtual float Range(float minInclusive, float maxInclusive);
  // Upper end excluded; returns min when the range is empty.
  virtual int Range(int minInclusive, int maxExclusive);
  // A draw in 0..99 succeeds when percent is greater than it.
  bool Chance(int percent) { return percent > Range(0, 100); }
  // 0..1, both ends included.
  float Value() { return Range(0.0f, 1.0f); }

private:
  uint32_t _s[4];
};

// A generator whose next draws a test lays down in advance; once a queue is empty the
// seeded generator answers again.
class ScriptedRandom : public Random {
public:
  using Random::Random;
  void PushInt(int value) { _ints.push_back(value); }
  void PushFloat(float value) { _floats.push_back(value); }
  float Range(float minInclusive, float maxInclusive) override;
  int Range(int minInclusive, int maxExclusive) override;

private:
  std::deque<int> _ints;
  std::deque<float> _floats;
};

}  // namespace engine
