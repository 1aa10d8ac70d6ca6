/*
 * Combines the enabled groups on an object and its ancestors: alphas multiply, while each yes/no
 * flag must be on in all of them. One walk, which runs to the top of the hierarchy and does not
 * stop at a canvas, serves the three group queries. Where no group is found, the answers are 1 and
 * true.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"

namespace engine {
namespace {

template <class F>
void ForEachGroup(const GameObject& object, F&& f) {
  for (const GameObject* o = &object; o; o = o->parent())
    if (const auto* group = o->GetComponent<CanvasGroup>(); group && group->enabled()) f(*group);
}

}  // namespace

float CanvasGroup::GroupAlpha(const GameObject& object) {
  float alpha = 1.0f;
  // Clamping comes before multiplying, so a group at 2.0 cannot brighten a parent at 0.5; two
  // groups at 0.5 give 0.25.
  ForEachGroup(object, [&](const CanvasGroup& g) { alpha *= std::clamp(g.alpha, 0.0f, 1.0f); });
  return alpha;
}

float CanvasGroup::EffectiveAlpha(const GameObject& object) {
  const auto* graphic = object.GetComponent<Graphic>();
  return GroupAlpha(object) * (graphic ? std::clamp(graphic->alpha(), 0.0f, 1.0f) : 1.0f);
}

bool CanvasGroup::GroupsAllowInteraction(const GameObject& object) {
  bool allowed = true;
  ForEachGroup(object, [&](const CanvasGroup& g) { allowed = allowed && g.interactable; });
  return allowed;
}

bool CanvasGroup::GroupsBlockRaycasts(const GameObject& object) {
  bool blocks = true;
  ForEachGroup(object, [&](const CanvasGroup& g) { blocks = blocks && g.blocksRaycasts; });
  return blocks;
}

}  // namespace engine
