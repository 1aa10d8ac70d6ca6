/*
 * Breaks a text into lines and places them in a rect, in canvas units, while the font is measured
 * in whole pixels. LayOutText has Break split the text at one size, checks the result against the
 * rect and repeats at smaller sizes while best fit allows it. The last attempt is then aligned and
 * moved into the layout, whether it fits or not. The lines are copies, so the layout does not
 * depend on the source text staying alive.
 */
#include "engine/ui/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Text.h"

namespace engine {

namespace {

// Words of one paragraph, split at spaces; runs of spaces collapse.
std::vector<std::string_view> Words(std::string_view paragraph) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < paragraph.size()) {
    while (i < paragraph.size() && paragraph[i] == ' ') ++i;
    const size_t start = i;
    while (i < paragraph.size() && paragraph[i] != ' ') ++i;
    if (i > start) words.push_back(paragraph.substr(start, i - start));
  }
  return words;
}

struct Broken {
  std::vector<std::string> lines;
  float widest = 0.0f;  // canvas units
};

Broken Break(const Text& text, float maxWidth, int px, float ppu, const TextMeasure& measure) {
  Broken out;
  std::string_view rest = text.text;
  for (;;) {
    const size_t nl = rest.find('\n');
    const std::string_view paragraph = rest.substr(0, nl);
    std::string line;
    for (std::string_view word : Words(paragraph)) {
      std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      // A line is only closed when it already holds a word, so a single word wider than the rect
      // stays whole on its own line and overflows.
      if (text.wrap && !line.empty() && measure.Width(candidate, px) / ppu > maxWidth) {
        out.lines.push_back(std::move(line));
        line = std::string(word);
      } else {
        line = std::move(candidate);
      }
    }
    // The line is added even when empty, so blank lines keep their height and there is always at
    // least one line, which the line count minus one below relies on.
    out.lines.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    rest = rest.substr(nl + 1);
  }
  for (const std::string& l : out.lines) out.widest = std::max(out.widest, measure.Width(l, px) / ppu);
  return out;
}

}  // namespace

TextLayout LayOutText(const Text& text, const Rect& rect, float ppu, const TextMeasure& measure) {
  TextLayout layout;
  if (text.text.empty() || ppu <= 0.0f) return layout;
  const int largest = std::max(1, text.fontSize);
  // The minimum is held between 1 and the largest size, so a minimum above fontSize means no
  // shrinking.
  const int smallest = text.bestFit ? std::clamp(text.minFontSize, 1, largest) : largest;
  Broken broken;
  float lineHeight = 0.0f;
  int size = largest;
  // The body takes off size / 24 and the loop header one more: 48 goes to 45, 20 to 19. The body's
  // floor of smallest + 1 leaves room for that last step, so the smallest size is itself tried.
  for (;; --size) {
    // Rounding to whole pixels can make the text slightly larger than asked: size 15 at 0.5 pixels
    // per unit is measured at 8 pixels, not 7.5.
    const int px = std::max(1, int(std::lround(float(size) * ppu)));
    broken = Break(text, rect.width, px, ppu, measure);
    lineHeight = measure.LineHeight(px) / ppu * std::max(0.1f, text.lineSpacing);
    // Line spacing applies between lines only; the last one counts with the font's own height.
    const float height = lineHeight * float(broken.lines.size() - 1) + measure.LineHeight(px) / ppu;
    layout.fits = broken.widest <= rect.width + 0.5f && height <= rect.height + 0.5f;
    if (layout.fits || size <= smallest) break;
    // Big texts shrink in steps of a few percent, small ones one unit at a time.
    size = std::max(smallest + 1, size - std::max(0, size / 24));
  }
  layout.fontSize = size;
  const int px = std::max(1, int(std::lround(float(size) * ppu)));
  const float ownHeight = measure.LineHeight(px) / ppu;
  const float total = lineHeight * float(broken.lines.size() - 1) + ownHeight;
  float ax = 0.5f, ay = 0.5f;  // 0 = left / bottom
  switch (text.alignment) {
    case TextAnchor::UpperLeft: ax = 0.0f; ay = 1.0f; break;
    case TextAnchor::UpperCenter: ay = 1.0f; break;
    case TextAnchor::UpperRight: ax = 1.0f; ay = 1.0f; break;
    case TextAnchor::MiddleLeft: ax = 0.0f; break;
    case TextAnchor::MiddleCenter: break;
    case TextAnchor::MiddleRight: ax = 1.0f; break;
    case TextAnchor::LowerLeft: ax = 0.0f; ay = 0.0f; break;
    case TextAnchor::LowerCenter: ay = 0.0f; break;
    case TextAnchor::LowerRight: ax = 1.0f; ay = 0.0f; break;
  }
  // The top edge of the first line. For a total of 40 in a rect 100 high, middle alignment gives y
  // + 30 + 40. A text taller than the rect spills out below when upper-aligned, above when
  // lower-aligned and equally both ways in the middle.
  float top = rect.y + (rect.height - total) * ay + total;
  for (std::string& line : broken.lines) {
    // The width must be measured before the string is moved into the layout.
    const float w = measure.Width(line, px) / ppu;
    const Rect box{rect.x + (rect.width - w) * ax, top - ownHeight, w, ownHeight};
    layout.lines.push_back({std::move(line), box});
    top -= lineHeight;
  }
  return layout;
}

}  // namespace engine
