#include "ui/CameraController.h"

#include <algorithm>

#include "engine/scene/Camera.h"
#include "engine/scene/GameObject.h"

float CameraController::SizeFor(float aspect, float multiplier, float max) {
  const float a = std::min(aspect, max);
  return a > 0.0f ? multiplier / a : multiplier;
}

void CameraController::Start() {
  cam = gameObject().GetComponent<engine::Camera>();
  if (cam) cam->orthographicSize = SizeFor(cam->aspect(), sizeMultiplier, sizeMax);
}
