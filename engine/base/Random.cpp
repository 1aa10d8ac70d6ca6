/*
 * Expands one 64-bit seed into four 32-bit state words and maps the generator's output onto float
 * and int ranges. The scripted variant answers from its queues first; a queued value is returned
 * as it stands, without fitting it to the range, and leaves the generator's state unadvanced.
 */
#include "engine/base/Random.h"

namespace engine {
namespace {

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

}  // namespace

void Random::Seed(uint64_t seed) {
  uint64_t x = seed;
  uint64_t a = SplitMix(x), b = SplitMix(x);
  _s[0] = uint32_t(a);
  _s[1] = uint32_t(a >> 32);
  _s[2] = uint32_t(b);
  _s[3] = uint32_t(b >> 32);
}

uint32_t Random::NextU32() {
  const uint32_t result = Rotl(_s[1] * 5, 7) * 9;
  const uint32_t t = _s[1] << 9;
  _s[2] ^= _s[0];
  _s[3] ^= _s[1];
  _s[1] ^= _s[2];
  _s[0] ^= _s[3];
  _s[2] ^= t;
  _s[3] = Rotl(_s[3], 11);
  return result;
}

float Random::Range(float minInclusive, float maxInclusive) {
  // 24 bits over [0, 2^24] inclusive so both ends can come up.
  const uint32_t r = NextU32() % ((1u << 24) + 1);
  // r is at most 2^24, which a float holds exactly, so the top draw gives t = 1.
  const float t = float(r) / float(1u << 24);
  return minInclusive + (maxInclusive - minInclusive) * t;
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened first, because the distance from INT_MIN to INT_MAX does not fit an int.
  const uint64_t span = uint64_t(int64_t(maxExclusive) - int64_t(minInclusive));
  // Multiply-shift keeps the draw unbiased enough for game use without a loop.
  const uint64_t r = (uint64_t(NextU32()) * span) >> 32;
  // With a span of 100, a draw of 2^31 lands on 50 and the largest draw on 99.
  return int(int64_t(minInclusive) + int64_t(r));
}

float ScriptedRandom::Range(float minInclusive, float maxInclusive) {
  if (_floats.empty()) return Random::Range(minInclusive, maxInclusive);
  const float v = _floats.front();
  _floats.pop_front();
  return v;
}

int ScriptedRandom::Range(int minInclusive, int maxExclusive) {
  if (_ints.empty()) return Random::Range(minInclusive, maxExclusive);
  const int v = _ints.front();
  _ints.pop_front();
  return v;
}

}  // namespace engine
