#pragma once
#include <vector>

#include "engine/scene/Component.h"

namespace engine {
class GameObject;
}
class BallController;

// The display of one ball of each ordinary type in the current theme, one per slot.
class BallGridController : public engine::ComponentT<BallGridController> {
public:
  std::vector<engine::GameObject*> slots;  // scene; 15 expected

  // Puts balls[i] into slot i; a missing ball leaves its slot empty.
  void FillWithBalls(const std::vector<BallController*>& balls);
};
