/*
 * Computes easing curves as pure functions of progress t, with Evaluate choosing the curve by its
 * enum value. Results may leave 0..1: the back, elastic and shake curves overshoot on purpose.
 */
#include "engine/scene/Ease.h"

#include <cmath>

#include "engine/base/Math.h"

namespace engine {
namespace eases {

float Linear(float t) { return t; }
float InSine(float t) { return 1.0f - std::cos(t * kPi * 0.5f); }
float OutSine(float t) { return std::sin(t * kPi * 0.5f); }
float InOutSine(float t) { return -0.5f * (std::cos(kPi * t) - 1.0f); }
// Without the guard the curve would start at 2^-10, about 0.001, instead of 0.
float InExpo(float t) { return t <= 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f)); }
float OutElastic(float t) {
  if (t <= 0.0f) return 0.0f;
  // At 1 the formula still gives about 1.0005, so the end is pinned to land exactly on the target.
  if (t >= 1.0f) return 1.0f;
  const float p = 0.3f;
  return std::pow(2.0f, -10.0f * t) * std::sin((t - p / 4.0f) * (2.0f * kPi) / p) + 1.0f;
}
// Dips to about -0.1 at t = 0.25 and rises to about 1.1 at t = 0.75.
float InOutBack(float t) {
  const float s = 1.70158f * 1.525f;
  float u = t * 2.0f;
  if (u < 1.0f) return 0.5f * (u * u * ((s + 1.0f) * u - s));
  u -= 2.0f;
  return 0.5f * (u * u * ((s + 1.0f) * u + s) + 2.0f);
}
float InQuad(float t) { return t * t; }
float OutQuad(float t) { return t * (2.0f - t); }
float InOutQuad(float t) { return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t; }
float OutBack(float t) {
  const float s = 1.70158f;
  const float u = t - 1.0f;
  return u * u * ((s + 1.0f) * u + s) + 1.0f;
}
float Shake(float t) { return std::sin(2.0f * kPi * t); }

}  // namespace eases

float Evaluate(Ease ease, float t) {
  switch (ease) {
    case Ease::Linear: return eases::Linear(t);
    case Ease::InSine: return eases::InSine(t);
    case Ease::OutSine: return eases::OutSine(t);
    case Ease::InOutSine: return eases::InOutSine(t);
    case Ease::InExpo: return eases::InExpo(t);
    case Ease::OutElastic: return eases::OutElastic(t);
    case Ease::InOutBack: return eases::InOutBack(t);
    case Ease::InQuad: return eases::InQuad(t);
    case Ease::OutQuad: return eases::OutQuad(t);
    case Ease::InOutQuad: return eases::InOutQuad(t);
    case Ease::OutBack: return eases::OutBack(t);
    case Ease::Shake: return eases::Shake(t);
  }
  // Reached only by a value outside the enum, which then behaves as Linear.
  return t;
}

}  // namespace engine
