#pragma once
#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

// Where a text sits in its rect.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

// A label: a string drawn in its rect with the named font (empty: the default font). It
// breaks into lines at "\n" and, when it wraps, between words that would leave the rect;
// with bestFit it shrinks (not below minFontSize) until it fits the rect.
class Text : public ComponentT<Text, Graphic> {
public:
  std::string text;
  std::string font;
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;
  bool bestFit = false;
  int minFontSize = 10;
  // Distance between lines as a share of the font's own line height.
  float lineSpacing = 1.0f;
  // A ring of this width (canvas units) in outlineColor around the glyphs; 0 = none.
  float outlineWidth = 0.0f;
  Color outlineColor = Color::Black();
};

}  // namespace engine
