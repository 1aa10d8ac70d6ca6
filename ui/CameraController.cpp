/*
 * Sets the camera's orthographic size once, in Start, and can then lower the camera by the growth
 * over the 9:16 size.
 */
#include "ui/CameraController.h"

#include <algorithm>

#include "engine/scene/Camera.h"
#include "engine/scene/GameObject.h"

float CameraController::SizeFor(float aspect, float multiplier, float max) {
  // With multiplier 5.75 and max 1, aspect 0.5 gives 11.5, while aspect 2 is capped and gives
  // 5.75.
  const float a = std::min(aspect, max);
  return a > 0.0f ? multiplier / a : multiplier;
}

void CameraController::Start() {
  cam = gameObject().GetComponent<engine::Camera>();
  if (!cam) return;
  cam->orthographicSize = SizeFor(cam->aspect(), sizeMultiplier, sizeMax);
  const float reference = SizeFor(kReferenceAspect, sizeMultiplier, sizeMax);
  if (keepTop && cam->orthographicSize > reference) {
    engine::Vec3 p = transform().position();
    p.y -= cam->orthographicSize - reference;
    transform().SetPosition(p);
  }
}
