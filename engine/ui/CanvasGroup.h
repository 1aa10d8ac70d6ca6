#pragma once
#include "engine/scene/Component.h"

namespace engine {

class GameObject;

// Fades, disables or lets pointers through a whole subtree of UI at once. Every enabled
// group from a widget up to the root counts; a widget's own object counts too.
class CanvasGroup : public ComponentT<CanvasGroup> {
public:
  float alpha = 1.0f;
  // Off: buttons below refuse clicks, though their graphics still catch the pointer.
  bool interactable = true;
  // Off: raycasts pass through everything below, as if it were not there.
  bool blocksRaycasts = true;

  // The product of the groups' alphas (each clamped to 0..1) from the object up.
  static float GroupAlpha(const GameObject& object);
  // GroupAlpha times the alpha of the object's own Graphic, if it has one.
  static float EffectiveAlpha(const GameObject& object);
  static bool GroupsAllowInteraction(const GameObject& object);
  static bool GroupsBlockRaycasts(const GameObject& object);
};

}  // namespace engine
