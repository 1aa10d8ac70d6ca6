#pragma once
#include "engine/base/Color.h"
#include "engine/scene/Component.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Canvas;

// Base of the widgets a canvas draws. Its rect is its object's RectTransform (or its
// parent's rect when it has none).
class Graphic : public Component {
public:
  Color color = Color::White();
  // Whether the pointer can hit this widget (and so be kept from what lies below).
  bool raycastTarget = true;

  float alpha() const { return color.a; }
  void SetAlpha(float alpha) { color.a = alpha; }

  // Its own alpha times that of every canvas group above it.
  float EffectiveAlpha() const;
  Rect WorldRect() const;
  RectTransform* rectTransform() const;
  Canvas* canvas() const;

protected:
  // Only Image and Text are attached; a bare Graphic could not be copied from a template.
  Graphic() = default;
  Graphic(const Graphic&) = default;
};

}  // namespace engine
