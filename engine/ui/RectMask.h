#pragma once
#include "engine/scene/Component.h"

namespace engine {

// Clips the drawing of everything below its object to the object's rect (a strip that slides
// inside a button shows only through the button). Raycasts are not clipped.
class RectMask : public ComponentT<RectMask> {};

}  // namespace engine
