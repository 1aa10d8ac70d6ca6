/*
 * Keeps an image's fill share within 0..1 and fits its sprite into the widget's rect without
 * distortion.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"

namespace engine {

void Image::SetFillAmount(float amount) {
  if (!std::isfinite(amount)) {
    Log::Warning("Image \"" + gameObject().name + "\": fill amount " + std::to_string(amount) + " ignored");
    return;
  }
  _fillAmount = std::clamp(amount, 0.0f, 1.0f);
}

Rect Image::DrawRect() const {
  Rect r = WorldRect();
  // Beyond skipping unknown sizes, this keeps zero heights out of the two aspect divisions below.
  if (!preserveAspect || spriteSize.x <= 0.0f || spriteSize.y <= 0.0f || r.width <= 0.0f || r.height <= 0.0f)
    return r;
  const RectTransform* rt = rectTransform();
  const Vec2 pivot = rt ? rt->pivot : Vec2(0.5f);
  const float spriteAspect = spriteSize.x / spriteSize.y;
  // A sprite wider than the rect keeps the full width: 200x100 in a 100x100 rect becomes 100x50,
  // and a pivot.y of 0.5 raises it by 25.
  if (spriteAspect > r.width / r.height) {
    const float height = r.width / spriteAspect;
    r.y += (r.height - height) * pivot.y;
    r.height = height;
  } else {
    const float width = r.height * spriteAspect;
    r.x += (r.width - width) * pivot.x;
    r.width = width;
  }
  return r;
}

}  // namespace engine
