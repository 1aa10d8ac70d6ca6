#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/sdl/SdlGraphics.h"
#include "platform/sdl/SdlText.h"
#include "render/UiArt.h"

namespace {

using engine::Color;

float Luminance(Color c) {
  auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

class UiArtTest : public ::testing::Test {
protected:
  void SetUp() override {
    graphics = engine::SdlGraphics::CreateOffscreen(400, 400);
    ASSERT_TRUE(graphics);
    text = std::make_unique<engine::SdlText>(*graphics);
    art = std::make_unique<UiArt>(*graphics, *text);
  }
  Color At(int x, int y) const { return engine::SdlGraphics::Unpack(graphics->PixelAt(x, y)); }

  std::unique_ptr<engine::SdlGraphics> graphics;
  std::unique_ptr<engine::SdlText> text;
  std::unique_ptr<UiArt> art;
};

TEST_F(UiArtTest, APopupAtFractionalPlacesIsOneFaceWithNoSeam) {
  // Fading in, the card is translucent: parts laid over each other would show as lines.
  for (const float offset : {0.0f, 0.3f, 0.5f, 0.7f}) {
    graphics->Clear(Color(0.05f, 0.05f, 0.1f));
    art->Draw("popup", {20.3f + offset, 30.6f + offset, 301.4f, 322.2f}, Color(1, 1, 1, 0.8f));
    // Below the header band, every pixel inside the card (clear of its rounded corners and
    // its anti-aliased rim) is the card's face.
    const Color face = At(200, 300);
    for (int y = 110; y < 340; ++y)
      for (int x = 24; x < 318; ++x) {
        const Color c = At(x, y);
        ASSERT_LT(std::max({std::fabs(c.r - face.r), std::fabs(c.g - face.g), std::fabs(c.b - face.b)}), 0.02f)
            << "seam at " << x << "," << y << " with offset " << offset;
      }
  }
}

TEST_F(UiArtTest, TheEmptyChargeMeterShowsOnTheDarkestBackground) {
  // The darkest background the game has (Abstract's), and an empty meter on it.
  const Color background(0.04f, 0.03f, 0.13f);
  graphics->Clear(background);
  art->Draw("healthbar_back", {40.0f, 180.0f, 320.0f, 40.0f}, Color::White());
  float best = 1.0f;
  for (int x = 60; x < 340; ++x) {
    const float l = Luminance(At(x, 181));
    best = std::max(best, (std::max(l, Luminance(background)) + 0.05f) / (std::min(l, Luminance(background)) + 0.05f));
  }
  EXPECT_GE(best, 3.0f) << "the meter's edge does not stand out from the background";
}

}  // namespace
