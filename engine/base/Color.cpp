/*
 * Clamps each colour channel to 0..1 and rounds it, so 0.5 becomes 128.
 */
#include "engine/base/Color.h"

#include <algorithm>

namespace engine {

Rgba8 ToRgba8(Color c) {
  auto channel = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

}  // namespace engine
