#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/RectTransform.h"

namespace engine {

class Text;

// How wide a string is at a pixel size, and how far apart its lines are: the font's answer,
// given by whoever draws text. Layout asks it at the size the text is drawn at.
class TextMeasure {
public:
  virtual ~TextMeasure() = default;
  virtual float Width(std::string_view text, int pixelSize) const = 0;
  virtual float LineHeight(int pixelSize) const = 0;
};

// A text laid out in its rect: the lines it breaks into, each with the rect it covers (canvas
// units, origin bottom-left), and the font size used. `fits` is false when even the smallest
// allowed size leaves lines outside the rect.
struct TextLayout {
  struct Line {
    std::string text;
    Rect rect;
  };
  std::vector<Line> lines;
  int fontSize = 0;
  bool fits = true;
};

// Breaks the text into lines inside `rect` (at explicit line breaks, and between words when
// the text wraps), shrinking the size step by step down to the text's minimum when it shrinks
// to fit, and places the lines by the text's alignment. `pixelsPerUnit` turns canvas units
// into the pixels the measure works in.
TextLayout LayOutText(const Text& text, const Rect& rect, float pixelsPerUnit, const TextMeasure& measure);

}  // namespace engine
