#pragma once
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/base/Math.h"

namespace engine {

enum class ImageType { Simple, Filled };
// Horizontal fills from the left, vertical from the bottom, radial from the top.
enum class FillMethod { Horizontal, Vertical, Radial360 };

// A sprite drawn in its rect; a filled image shows only the fillAmount share of it.
class Image : public ComponentT<Image, Graphic> {
public:
  std::string sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  bool fillClockwise = true;
  // Draw the sprite at its own aspect ratio, as large as fits in the rect.
  bool preserveAspect = false;
  // The sprite's size in pixels when known (set by whoever loads it); 0 = unknown.
  Vec2 spriteSize{0.0f};

  float fillAmount() const { return _fillAmount; }
  // Clamped to 0..1; a non-finite value is logged and ignored.
  void SetFillAmount(float amount);

  // The rect the sprite covers on the canvas: the widget's rect, narrowed to the sprite's
  // aspect (placed by the pivot) when preserveAspect is on and the sprite size is known.
  Rect DrawRect() const;

private:
  float _fillAmount = 1.0f;
};

}  // namespace engine
