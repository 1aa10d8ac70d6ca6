#pragma once

namespace engine {

enum class Ease { Linear, InSine, OutSine, InOutSine, InExpo, OutElastic, InOutBack, InQuad, OutQuad, InOutQuad, OutBack, Shake };

// Plain curves on 0..1. Shake passes (0,0), (0.25,1), (0.75,-1), (1,0): it peaks at the
// target a quarter in, mirrors it at three quarters and ends back at the start.
namespace eases {
float Linear(float t);
float InSine(float t);
float OutSine(float t);
float InOutSine(float t);
float InExpo(float t);
float OutElastic(float t);
float InOutBack(float t);
float InQuad(float t);
float OutQuad(float t);
float InOutQuad(float t);
float OutBack(float t);
float Shake(float t);
}  // namespace eases

float Evaluate(Ease ease, float t);

}  // namespace engine
