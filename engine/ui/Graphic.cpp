/*
 * Answers a widget's alpha, rect and canvas queries from its object's place in the hierarchy,
 * caching nothing, so a change higher up shows on the next call.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/GameObject.h"

namespace engine {

float Graphic::EffectiveAlpha() const {
  return CanvasGroup::GroupAlpha(gameObject()) * std::clamp(color.a, 0.0f, 1.0f);
}

Rect Graphic::WorldRect() const { return RectTransform::WorldRectOf(gameObject()); }

RectTransform* Graphic::rectTransform() const { return gameObject().GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const { return Canvas::FindCanvas(gameObject()); }

}  // namespace engine
