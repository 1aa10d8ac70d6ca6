#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/GameSounds.h"
#include "core/GameTypes.h"
#include "engine/audio/AudioClip.h"
#include "render/themes/ThemeArt.h"

namespace {

TEST(ThemeArt, EveryThemeHasThePaintersItsBallsAndBoardNeed) {
  for (const ThemeInfo& theme : kThemes) {
    const ThemeArt& art = ArtOf(theme.type);
    // Round balls roll, so their surface is painted all round; flat ones are one picture.
    EXPECT_EQ(art.sphere != nullptr, !theme.flatBalls) << theme.name;
    EXPECT_EQ(art.puck != nullptr, theme.flatBalls) << theme.name;
    EXPECT_TRUE(art.board) << theme.name;
    // A round ball's own numbers roll out of view, so it needs one drawn upright over it.
    if (!theme.flatBalls) {
      EXPECT_TRUE(art.mark) << theme.name;
    }
  }
}

TEST(ThemeArt, EachThemeHasItsOwnCalmLoopThatRepeatsWithoutAClick) {
  constexpr int kRate = 8000;
  std::vector<std::vector<float>> loops;
  for (const ThemeInfo& theme : kThemes) {
    const auto clip = GameSounds::MakeMusic(int(theme.type), ArtOf(theme.type).music, kRate);
    ASSERT_TRUE(clip);
    const std::vector<float>& s = clip->samples();
    EXPECT_GT(clip->length(), 12.0f) << theme.name;
    EXPECT_LT(clip->length(), 24.0f) << theme.name;
    float peak = 0.0f;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.2f) << theme.name;
    EXPECT_LE(peak, 0.5f + 1e-4f) << "music stays under the effects";
    // Across the seam the wave moves no more than between any two neighbours inside it.
    float largestStep = 0.0f;
    for (size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::fabs(s[i] - s[i - 1]));
    EXPECT_LE(std::fabs(s.front() - s.back()), largestStep + 1e-6f) << theme.name;
    loops.push_back(s);
  }
  for (size_t a = 0; a < loops.size(); ++a)
    for (size_t b = a + 1; b < loops.size(); ++b) EXPECT_NE(loops[a], loops[b]) << a << " and " << b;
}

}  // namespace
