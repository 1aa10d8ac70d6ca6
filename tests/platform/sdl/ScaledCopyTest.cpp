#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sdl/SdlGraphics.h"

namespace {

constexpr int kW = 64, kH = 48, kSide = 20;

// A sprite with colour and alpha changing across it, so any other sampling shows.
std::vector<uint32_t> Sprite() {
  std::vector<uint32_t> pixels(size_t(kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      pixels[size_t(y * kSide + x)] = uint32_t(40 + x * 10) << 24 | uint32_t(x * 12) << 16 |
                                      uint32_t(255 - y * 12) << 8 | uint32_t((x * y) & 255);
  return pixels;
}

// What SDL's software renderer draws for the same copy, alone on a surface of its own.
std::vector<uint32_t> DrawnBySdl(const SDL_FRect& dst, SDL_ScaleMode scaling) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSide, kSide);
  const std::vector<uint32_t> sprite = Sprite();
  SDL_UpdateTexture(t, nullptr, sprite.data(), kSide * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, scaling);
  SDL_RenderCopyF(renderer, t, nullptr, &dst);
  SDL_RenderFlush(renderer);
  std::vector<uint32_t> out(size_t(kW * kH));
  for (int y = 0; y < kH; ++y)
    std::memcpy(&out[size_t(y * kW)], static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch, kW * 4);
  SDL_DestroyTexture(t);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  return out;
}

// A scaled copy (a squashed ball) is drawn through a kept texture instead of the surfaces SDL
// makes for it each time: every pixel must be what SDL's own copy gives, inside the frame and
// across each of its edges, scaled smoothly (as in a window) or not (as offscreen).
TEST(ScaledCopy, EveryPixelIsSdlsOwnInsideAndAcrossTheEdges) {
  const SDL_FRect cases[] = {
      {10.3f, 8.6f, 23.4f, 17.2f},   // stretched one way, squeezed the other
      {20.0f, 12.0f, 12.5f, 30.0f},  // squeezed
      {-7.4f, 5.2f, 24.0f, 16.0f},   // across the left edge
      {30.0f, -9.8f, 18.0f, 26.0f},  // across the top
      {50.6f, 20.0f, 22.0f, 18.0f},  // across the right
      {4.0f, 38.5f, 21.0f, 23.0f},   // across the bottom
      {-3.0f, -3.0f, 70.0f, 54.0f},  // across all four
  };
  for (const SDL_ScaleMode scaling : {SDL_ScaleModeNearest, SDL_ScaleModeLinear})
  for (const SDL_FRect& dst : cases) {
    // Textures take their scaling from the hint when they are made.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, scaling == SDL_ScaleModeLinear ? "linear" : "nearest");
    auto g = engine::SdlGraphics::CreateOffscreen(kW, kH);
    ASSERT_TRUE(g);
    auto texture = g->CreateTexture(kSide, kSide, engine::TextureUse::Streaming);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(g->UpdateTexture(*texture, Sprite()));
    // Twice, so the second copy reuses what the first one kept.
    for (int pass = 0; pass < 2; ++pass) {
      g->Clear(engine::Color(0, 0, 0, 0));
      g->DrawTexture(*texture, {dst.x, dst.y, dst.w, dst.h});
      std::vector<uint32_t> pixels;
      int w = 0, h = 0;
      ASSERT_TRUE(g->ReadPixels(pixels, w, h));
      ASSERT_EQ(w, kW);
      EXPECT_EQ(pixels, DrawnBySdl(dst, scaling)) << "scaling " << int(scaling) << ", copy to " << dst.x << "," << dst.y << " " << dst.w << "x" << dst.h
                                         << ", pass " << pass;
    }
  }
  SDL_ResetHint(SDL_HINT_RENDER_SCALE_QUALITY);
}

}  // namespace
