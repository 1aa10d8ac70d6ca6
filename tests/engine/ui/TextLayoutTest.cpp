#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"

namespace {

using engine::Rect;
using engine::Text;
using engine::TextAnchor;

// Every character is half the pixel size wide; a line is the pixel size tall.
class HalfWidthFont : public engine::TextMeasure {
public:
  float Width(std::string_view text, int px) const override { return float(text.size()) * float(px) * 0.5f; }
  float LineHeight(int px) const override { return float(px); }
};

std::vector<std::string> Lines(const engine::TextLayout& layout) {
  std::vector<std::string> out;
  for (const auto& line : layout.lines) out.push_back(line.text);
  return out;
}

Text Make(std::string words, int size, bool bestFit = false, int minSize = 10) {
  Text t;
  t.text = std::move(words);
  t.fontSize = size;
  t.bestFit = bestFit;
  t.minFontSize = minSize;
  t.alignment = TextAnchor::MiddleCenter;
  return t;
}

TEST(TextLayout, WrapsBetweenWordsAtExplicitBreaksAndKeepsEveryLineInsideTheRect) {
  const HalfWidthFont font;
  struct Case {
    const char* text;
    float width;
    std::vector<std::string> lines;
  };
  // At size 20 a character is 10 units wide.
  const Case cases[] = {
      {"ONE TWO THREE", 130.0f, {"ONE TWO THREE"}},
      {"ONE TWO THREE", 129.0f, {"ONE TWO", "THREE"}},
      {"ONE TWO THREE", 60.0f, {"ONE", "TWO", "THREE"}},
      {"TOP\nBOTTOM LINE", 300.0f, {"TOP", "BOTTOM LINE"}},
      {"  SPACED   OUT  ", 300.0f, {"SPACED OUT"}},
  };
  for (const Case& c : cases) {
    const Text t = Make(c.text, 20);
    const Rect rect{0.0f, 0.0f, c.width, 200.0f};
    const engine::TextLayout layout = engine::LayOutText(t, rect, 1.0f, font);
    EXPECT_EQ(Lines(layout), c.lines) << c.text << " in " << c.width;
    for (const auto& line : layout.lines)
      if (line.text.size() * 10.0f <= c.width) {
        EXPECT_GE(line.rect.x, rect.x) << c.text;
        EXPECT_LE(line.rect.x + line.rect.width, rect.x + rect.width) << c.text;
      }
  }
}

TEST(TextLayout, ShrinksToFitButNotBelowItsMinimumAndSaysWhenItStillDoesNot) {
  const HalfWidthFont font;
  // 24 characters in one line of 120 units: fits at size 10.
  Text t = Make("ABCDEFGHIJKLMNOPQRSTUVWX", 40, true, 8);
  t.wrap = false;
  engine::TextLayout layout = engine::LayOutText(t, {0.0f, 0.0f, 120.0f, 50.0f}, 1.0f, font);
  EXPECT_TRUE(layout.fits);
  EXPECT_LE(layout.fontSize, 10);
  EXPECT_GE(layout.fontSize, 8);
  t.minFontSize = 20;
  layout = engine::LayOutText(t, {0.0f, 0.0f, 120.0f, 50.0f}, 1.0f, font);
  EXPECT_FALSE(layout.fits);
  EXPECT_EQ(layout.fontSize, 20);
  // Without best fit the size stays whatever happens.
  t.bestFit = false;
  layout = engine::LayOutText(t, {0.0f, 0.0f, 120.0f, 50.0f}, 1.0f, font);
  EXPECT_EQ(layout.fontSize, 40);
  EXPECT_FALSE(layout.fits);
  // Pixels per unit: a canvas drawn at half size measures at half the pixels.
  const Text small = Make("ABCD", 40);
  layout = engine::LayOutText(small, {0.0f, 0.0f, 200.0f, 100.0f}, 0.5f, font);
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_FLOAT_EQ(layout.lines[0].rect.width, 80.0f);
}

TEST(TextLayout, AlignmentPlacesTheBlockOfLinesInTheRect) {
  const HalfWidthFont font;
  struct Case {
    TextAnchor anchor;
    float x, y;  // first line's lower-left corner
  };
  // Rect 100 x 100 at (10, 20); one line "AB" at size 20: 20 wide, 20 tall.
  const Case cases[] = {
      {TextAnchor::UpperLeft, 10.0f, 100.0f},   {TextAnchor::UpperRight, 90.0f, 100.0f},
      {TextAnchor::MiddleCenter, 50.0f, 60.0f}, {TextAnchor::LowerCenter, 50.0f, 20.0f},
      {TextAnchor::LowerRight, 90.0f, 20.0f},
  };
  for (const Case& c : cases) {
    Text t = Make("AB", 20);
    t.alignment = c.anchor;
    const engine::TextLayout layout = engine::LayOutText(t, {10.0f, 20.0f, 100.0f, 100.0f}, 1.0f, font);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_FLOAT_EQ(layout.lines[0].rect.x, c.x) << int(c.anchor);
    EXPECT_FLOAT_EQ(layout.lines[0].rect.y, c.y) << int(c.anchor);
  }
  // Two lines, upper: the first on top, the second right under it.
  Text t = Make("AB\nCD", 20);
  t.alignment = TextAnchor::UpperLeft;
  const engine::TextLayout layout = engine::LayOutText(t, {0.0f, 0.0f, 100.0f, 100.0f}, 1.0f, font);
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_FLOAT_EQ(layout.lines[0].rect.y, 80.0f);
  EXPECT_FLOAT_EQ(layout.lines[1].rect.y, 60.0f);
}

}  // namespace
