#include "packaging/AppIcon.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/Graphics.h"
#include "engine/raster/SphereRasterizer.h"
#include "render/BallArt.h"

bool AppIcon::Write(const Looks& looks, int size, const std::filesystem::path& file, bool maskable) {
  if (size < 16) {
    engine::Log::Error("Icon: " + std::to_string(size) + " px is too small");
    return false;
  }
  engine::Offscreen target = engine::CreateOffscreen(size, size);
  if (!target) return false;
  engine::Graphics* g = target.graphics.get();
  engine::Fonts& text = *target.fonts;
  BallArt art(looks, text, 128);
  g->Clear(engine::Color(0, 0, 0, 0));

  const float s = float(size);
  // Maskable: the ball and its shadow end well inside the safe circle of radius 0.4 s.
  const float r = s * (maskable ? 0.3f : 0.42f);
  if (maskable) {
    const engine::Color top = looks.Theme(ThemeType::Abstract).backgroundTop;
    g->Clear(engine::Color(top.r, top.g, top.b, 1.0f));
  }
  const engine::Vec2 c(s * 0.5f, s * (maskable ? 0.49f : 0.47f));
  g->FillSoftCircle(c + engine::Vec2(s * 0.02f, s * 0.04f), r * 1.08f, engine::Color(0, 0, 0, 0.45f));

  // Turned a little, so the surface pattern reads as a rolling ball rather than a flat disc.
  const engine::Quat turn = glm::angleAxis(0.6f, glm::normalize(engine::Vec3(0.4f, 1.0f, 0.2f)));
  const int ball = int(std::lround(r * 2.0f));
  std::vector<uint32_t> pixels;
  engine::SphereRasterizer sphere;
  sphere.Draw(art.Sphere(ThemeType::Abstract, kType), turn, ball, pixels);
  {
    std::unique_ptr<engine::Texture> texture = g->CreateTexture(ball, ball, pixels);
    if (!texture) return false;
    const float half = float(ball) * 0.5f;
    g->DrawTexture(*texture, {c.x - half, c.y - half, float(ball), float(ball)});
  }

  const int px = int(r * 0.95f);
  text.DrawCentered(BallArt::Label(kType), c, px, engine::Color::White(), engine::FontStyle::Bold,
                    std::max(1, px / 14), engine::Color(0, 0, 0, 0.55f));
  return g->SavePng(file);
}
