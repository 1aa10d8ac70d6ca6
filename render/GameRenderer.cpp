#include "render/GameRenderer.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "ads/AdOverlay.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/raster/FrameQueue.h"
#include "engine/ui/Button.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/platform/Graphics.h"
#include "game/GameController.h"
#include "effects/LineRenderer.h"
#include "effects/ParticleEffect.h"
#include "effects/SecretTrailController.h"
#include "effects/TexturedRenderer.h"
#include "pickups/CollectableController.h"
#include "pickups/BallGridController.h"
#include "pickups/CollectablePool.h"
#include "ui/UIController.h"

using engine::Color;
using engine::Vec2;
using engine::Vec3;

namespace {
// The help's ladder shows every ordinary type; the head start gives one of each of the first five.
constexpr size_t kBallLadderTypes = 15;
constexpr size_t kHeadStartBallTypes = 5;
}  // namespace

namespace {

constexpr float kTau = 6.2831853f;
// Merges into this type and above shake the view.
constexpr int kBigMergeType = 9;

Color Hue(float h, float alpha = 1.0f) {
  h = (h - std::floor(h)) * 6.0f;
  const float x = 1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f);
  Color c;
  switch (int(h) % 6) {
    case 0: c = {1, x, 0}; break;
    case 1: c = {x, 1, 0}; break;
    case 2: c = {0, 1, x}; break;
    case 3: c = {0, x, 1}; break;
    case 4: c = {x, 0, 1}; break;
    default: c = {1, 0, x}; break;
  }
  return c.WithAlpha(alpha);
}

Color Lighter(Color c, float t) { return Color::Lerp(c, Color::White().WithAlpha(c.a), t); }

// A stable pseudo-random number in 0..1 for particle i of an effect. Keyed by the object's id,
// not its address, so the same state draws the same picture in every run.
float Jitter(const engine::Component* key, int i, int salt) {
  const auto id = uint32_t(key->gameObject().id());
  uint32_t h = id * 2654435761u + uint32_t(i) * 40503u + uint32_t(salt) * 97u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return float(h & 0xFFFF) / 65535.0f;
}

bool Visible(const engine::GameObject* o) { return o && o->activeInHierarchy() && !o->isDestroyed(); }

// The picture a ball wears: its type's, or the rainbow's.
int ArtType(const BallController& b) {
  return b.isRainbow ? BallArt::kRainbow : std::clamp(b.ballType, 0, BallArt::kTypes - 1);
}

// Where a ball's picture lands: a whole-pixel square, so its shadow and trail know which
// pixels it will cover.
struct SpriteBox {
  int left, top, size;
  Vec2 centre() const { return {float(left) + float(size) * 0.5f, float(top) + float(size) * 0.5f}; }
  // The part painted opaquely, whatever lies under it (inside the outline's soft edge).
  float solidRadius() const { return float(size) * 0.5f - 1.5f; }
};
SpriteBox BoxOf(Vec2 centre, float radius) {
  const int size = std::max(4, int(std::ceil(radius * 2.0f)));
  return {int(std::floor(centre.x - float(size) * 0.5f)), int(std::floor(centre.y - float(size) * 0.5f)), size};
}

// The ads code builds its widgets without sprite names; their object names pick the look.
std::string_view AdSprite(const engine::GameObject& o) {
  if (o.name == "InterstitialAdOverlay") return "ad_overlay";
  if (o.name == "RewardedAdOverlay") return "ad_overlay_rewarded";
  if (o.name == "AdCloseButton") return "ad_close";
  if (o.name == "AdBanner") return "ad_banner";
  return {};
}

}  // namespace

GameRenderer::GameRenderer(engine::Graphics& graphics, engine::Fonts& text, Looks looks)
    : _g(graphics),
      _text(text),
      _looks(std::move(looks)),
      _art(_looks, text),
      _boards(graphics, _looks),
      _ui(graphics, text),
      _measure(text) {
  _drawList.reserve(128);
  _balls.reserve(128);
}

// A frame drawn and not presented may still have this renderer's spheres queued.
GameRenderer::~GameRenderer() { _g.Flush(); }

Vec2 GameRenderer::ToScreen(const Vec3& world) const {
  if (!_camera) return {0.0f, 0.0f};
  const Vec3 p = _camera->WorldToScreenPoint(world);
  return Vec2(p.x, float(_g.height()) - p.y) + ShakeOffset();
}

void GameRenderer::Shake(float pixels) {
  // A stronger shake takes over; a weaker one does not cut a strong one short.
  if (pixels < _shakePixels * 0.5f && _shakeStart >= 0.0f && _time - _shakeStart < 0.2f) return;
  _shakePixels = pixels;
  _shakeStart = _time;
}

Vec2 GameRenderer::ShakeOffset() const {
  constexpr float kLength = 0.4f;
  if (_shakeStart < 0.0f) return Vec2(0.0f);
  const float t = _time - _shakeStart;
  if (t < 0.0f || t > kLength) return Vec2(0.0f);
  const float fade = (1.0f - t / kLength) * (1.0f - t / kLength);
  // Whole pixels: the board then stays a plain copy, the software renderer's fast path.
  return glm::round(Vec2(std::sin(t * 71.0f), std::cos(t * 53.0f)) * (_shakePixels * fade));
}

ThemeType GameRenderer::CurrentTheme(const GameController* gc) const {
  // The pool's theme is what the balls on the board are made of; reading the stored theme
  // would query the preferences store every frame.
  if (gc && gc->ballPool && int(gc->ballPool->theme) >= 0) return gc->ballPool->theme;
  return ThemeType::Abstract;
}

void GameRenderer::Render(engine::Engine& engine) {
  _engine = &engine;
  ++_frame;
  _drawnTexts.clear();
  _redrawn = 0;
  _time = engine.time().time();
  _realTime = engine.time().realtimeSinceStartup();
  _camera = engine::Camera::main;
  GameController* gc = GameController::instance;
  const ThemeType theme = CurrentTheme(gc);
  const ThemeLook& look = _looks.Theme(theme);
  _g.SetLetterbox(look.backgroundTop, look.backgroundBottom);
  if (engine.sideways()) {
    DrawUpright(look);
    return;
  }

  // The board covers the whole screen; without a camera there is only the background.
  if (!_camera) _g.Clear(look.backgroundBottom);
  if (_camera) {
    _ppu = float(engine.screenHeight) / (2.0f * std::max(0.01f, _camera->orthographicSize));
    DrawBoard(gc, theme);
    if (gc) {
      DrawPickups(*gc);
      DrawBalls(gc, theme);
      DrawPowerups(*gc, theme);
      DrawAim(*gc, theme);
      DrawWorldText(gc->announceTxt, look, true);
      DrawWorldText(gc->ballAnnounceTxt, look, true);
      DrawWorldText(gc->ballCountTxt, look, false);
    }
  }
  if (UIController::instance)
    if (auto* canvas = UIController::instance->gameObject().GetComponent<engine::Canvas>()) {
      if (Visible(&canvas->gameObject()) && canvas->enabled()) {
        DrawRainbowBand(gc, canvas->ScaleFactor());
        DrawRadialShine(canvas->ScaleFactor());
      }
      DrawCanvas(*canvas);
    }
  DrawLoading(gc, theme);
  if (_frame % 60 == 0) Prune();
}

void GameRenderer::DrawBoard(GameController* gc, ThemeType theme) {
  // The view is kept between frames so its list of slots is not rebuilt from scratch.
  BoardArt::View& view = _view;
  view.pixelsPerUnit = _ppu;
  // The board's picture is made for the steady view (a shaken origin would redraw it every
  // frame); the shake moves the finished picture.
  view.origin = ToScreen(Vec3(0.0f)) - ShakeOffset();
  view.slots.clear();
  if (gc) {
    view.boardMin = gc->boardMin - Vec2(_looks.ballRadius);
    view.boardMax = gc->boardMax + Vec2(_looks.ballRadius);
    if (gc->spawnLocation) view.launcher = Vec2(gc->spawnLocation->position());
    for (engine::Transform* t : gc->nextBallLocations)
      if (t) view.slots.push_back(Vec2(t->position()));
  }
  if (engine::Texture* board = _boards.Board(theme, view)) {
    const Vec2 shake = ShakeOffset();
    if (shake == Vec2(0.0f)) {
      _g.DrawTextureFull(*board);
    } else {
      // The board moves with the shake; its edge uncovers the background colour.
      _g.Clear(_looks.Theme(theme).backgroundBottom);
      const engine::FRect dst{shake.x, shake.y, float(_g.width()), float(_g.height())};
      _g.DrawTexture(*board, dst);
    }
  }
}

void GameRenderer::DrawBalls(GameController* gc, ThemeType theme) {
  if (!gc->ballPool) return;
  _drawList.clear();
  for (const auto& list : gc->ballPool->balls)
    for (BallController* b : list)
      if (b && Visible(&b->gameObject())) _drawList.push_back(b);
  const float w = float(_g.width()), h = float(_g.height());
  if (!_g.DirectFrame()) {
    // Drawn through a renderer, every ball is a sprite in a texture the frame's small pieces
    // share: all are refreshed before the first is drawn, as a texture changed after a draw
    // that uses it makes the renderer send its queued draws first.
    for (BallController* b : _drawList) {
      Vec2 c;
      float r;
      if (Place(*b, c, r)) RefreshSprite(_balls[b], theme, ArtType(*b), BoxOf(c, r).size, b->transform().rotation());
    }
  }
  // Shadows first, so no ball's shadow falls on a neighbour.
  const Vec2 offset(Pixels(_looks.shadowOffset.x), -Pixels(_looks.shadowOffset.y));
  for (BallController* b : _drawList) {
    if (!b->castShadows) continue;
    const Vec2 c = ToScreen(b->transform().position());
    const float r = Pixels(_looks.ballRadius) * b->transform().lossyScale().x;
    if (c.x < -2 * r || c.y < -2 * r || c.x > w + 2 * r || c.y > h + 2 * r) continue;
    const SpriteBox box = BoxOf(c, r);
    _g.FillSoftCircleAround(c + offset * b->transform().lossyScale().x, r * 1.15f, Color(0, 0, 0, _looks.shadowAlpha),
                            box.centre(), box.solidRadius());
  }
  for (BallController* b : _drawList) DrawBall(*b, theme);
}

bool GameRenderer::Place(const BallController& ball, Vec2& centre, float& radius) const {
  centre = ToScreen(ball.transform().position());
  radius = Pixels(_looks.ballRadius) * std::fabs(ball.transform().lossyScale().x);
  const float w = float(_g.width()), h = float(_g.height());
  return !(radius < 0.5f || centre.x < -radius || centre.y < -radius || centre.x > w + radius ||
           centre.y > h + radius);
}

void GameRenderer::DrawBall(BallController& ball, ThemeType theme) {
  Vec2 c;
  float r;
  if (!Place(ball, c, r)) return;
  BallSlot& slot = _balls[&ball];
  // A slot unused last frame may belong to a new ball at an old address: its trail restarts.
  if (slot.lastFrame + 1 != _frame) slot.count = 0;
  const bool continued = slot.lastFrame != 0 && slot.lastFrame + 1 == _frame;
  slot.lastFrame = _frame;
  const int type = ArtType(ball);
  // An impact is a sudden turn or stop of a moving ball: it squashes across the blow.
  // Judged in the steady view: a shake is not a knock.
  const Vec2 steady = c - ShakeOffset();
  const Vec2 step = steady - slot.lastCentre;
  if (continued) {
    const Vec2 change = step - slot.lastStep;
    const float blow = glm::length(change);
    // Only real knocks: a squashed sprite is a scaled copy, several times dearer.
    if (blow > r * 0.3f && glm::length(slot.lastStep) > r * 0.15f) {
      slot.squash = std::min(0.18f, blow / r * 0.3f);
      slot.squashStart = _time;
      slot.squashAcross = std::fabs(change.x) > std::fabs(change.y);
    }
  }
  slot.lastCentre = steady;
  slot.lastStep = continued ? step : Vec2(0.0f);

  if (Visible(ball.trail)) {
    slot.head = (slot.head + 1) % int(slot.history.size());
    slot.history[size_t(slot.head)] = c;
    slot.count = std::min(slot.count + 1, int(slot.history.size()));
    const Color colour = _art.ColorOf(theme, type);
    const SpriteBox box = BoxOf(c, r);
    // Every other recent place, shrinking and fading: a stream of sparks behind the ball.
    for (int i = 2; i < slot.count; i += 2) {
      const Vec2 p = slot.history[size_t((slot.head - i + int(slot.history.size())) % int(slot.history.size()))];
      const float k = 1.0f - float(i) / float(slot.history.size());
      _g.FillSoftCircleAround(p, r * (0.25f + 0.45f * k),
                              (type == BallArt::kRainbow ? Hue(float(i) * 0.08f) : colour).WithAlpha(0.5f * k),
                              box.centre(), box.solidRadius());
    }
  } else {
    slot.count = 0;
  }
  if (ball.isMagnet) {
    // The magnet's field: two rings of sparks turning and drawn in towards the ball.
    for (int ring = 0; ring < 2; ++ring) {
      const float t = std::fmod(_time * 0.9f + float(ring) * 0.5f, 1.0f);
      const float d = r * (2.6f - 1.5f * t);
      const float spin = _time * (ring ? -1.2f : 1.2f);
      for (int i = 0; i < 10; ++i) {
        const float a = spin + float(i) / 10.0f * kTau;
        _g.FillCircle(c + Vec2(std::cos(a), std::sin(a)) * d, std::max(2.0f, r * 0.09f),
                      Color(0.35f, 0.75f, 1.0f, 0.25f + 0.6f * t));
      }
    }
  }
  DrawBallSprite(ball, slot, theme, c, r, 1.0f);
  DrawMergePop(ball, theme, c, r);
}

void GameRenderer::DrawBallSprite(BallController& ball, BallSlot& slot, ThemeType theme, Vec2 c, float r, float alpha) {
  const int type = ArtType(ball);
  const SpriteBox box = BoxOf(c, r);
  const int size = box.size;
  const bool flat = BallArt::IsFlat(theme);
  const engine::Quat q = ball.transform().rotation();
  // The squash eases back to round within a sixth of a second.
  float sx = 1.0f, sy = 1.0f;
  if (slot.squashStart >= 0.0f) {
    const float t = (_time - slot.squashStart) / 0.16f;
    // Below a pixel's worth the sprite keeps its own size (a plain copy is much faster).
    const float k = t >= 0.0f && t < 1.0f ? slot.squash * (1.0f - t) * std::cos(t * kTau * 0.75f) : 0.0f;
    if (std::fabs(k) * float(size) >= 1.0f) {
      sx = slot.squashAcross ? 1.0f - k : 1.0f + k;
      sy = slot.squashAcross ? 1.0f + k : 1.0f - k;
    }
  }
  const bool squashed = sx != 1.0f || sy != 1.0f;
  engine::FrameQueue* frame = nullptr;
  // A squashed ball is a scaled copy of its sprite, so it takes the texture path.
  if (!flat && !squashed && alpha >= 1.0f && (frame = _g.DirectFrame())) {
    // Offscreen (screenshots, the software fallback) the sphere is shaded straight into the
    // frame: one pass over its pixels, no texture to fill and blend.
    _sphere.DrawInto(_art.Sphere(theme, type), q, size, *frame, box.left, box.top);
    const bool samePicture = slot.size == size && slot.type == type && slot.theme == int(theme) &&
                             std::fabs(glm::dot(q, slot.rotation)) > 0.99999f;
    if (!samePicture) ++_redrawn;
    // A sprite left from a squash no longer matches what this slot records. Its texture is
    // kept (made with the ball) for the next squash, so knocks make no textures.
    slot.spriteCurrent = false;
    if (!slot.texture) slot.texture = TakeSpriteTexture(size);
    slot.size = size;
    slot.rotation = q;
    slot.type = type;
    slot.theme = int(theme);
  } else {
    RefreshSprite(slot, theme, type, size, q);
    const float hw = float(size) * 0.5f * sx, hh = float(size) * 0.5f * sy;
    if (slot.texture)
      _g.DrawTexture(*slot.texture, {c.x - hw, c.y - hh, hw * 2.0f, hh * 2.0f}, Color::White().WithAlpha(alpha));
  }

  const ThemeArt& art = ArtOf(theme);
  if (art.mark) art.mark({_g, _text, c + art.markAt * r, r, type, alpha});
}

void GameRenderer::RefreshSprite(BallSlot& slot, ThemeType theme, int type, int boxSize, const engine::Quat& q) {
  // Made at the size the screen shows (a window smaller than the logical screen shrinks it
  // anyway), drawn into the ball's box.
  const int size = std::max(4, int(std::lround(float(boxSize) * _g.pixelScale())));
  const bool flat = BallArt::IsFlat(theme);
  const bool sameLook =
      slot.texture && slot.spriteCurrent && slot.size == size && slot.type == type && slot.theme == int(theme);
  const bool sameTurn = flat || std::fabs(glm::dot(q, slot.rotation)) > 0.99999f;
  if (sameLook && sameTurn) return;
  if (!slot.texture || slot.texture->width() != size) {
    if (slot.texture) {
      const int kept = slot.texture->width();
      KeepSpriteTexture(kept, std::move(slot.texture));
    }
    slot.texture = TakeSpriteTexture(size);
  }
  slot.size = size;
  slot.spriteCurrent = true;
  if (flat) {
    const std::vector<uint32_t>& puck = _art.Puck(theme, type, size);
    if (slot.texture) _g.UpdateTexture(*slot.texture, puck);
  } else {
    _sphere.Draw(_art.Sphere(theme, type), q, size, _scratch);
    if (slot.texture) _g.UpdateTexture(*slot.texture, _scratch);
  }
  slot.rotation = q;
  slot.type = type;
  slot.theme = int(theme);
  ++_redrawn;
}

std::unique_ptr<engine::Texture> GameRenderer::TakeSpriteTexture(int size) {
  for (auto it = _keptSprites.begin(); it != _keptSprites.end(); ++it) {
    if (it->first != size) continue;
    std::unique_ptr<engine::Texture> texture = std::move(it->second);
    _keptSprites.erase(it);
    return texture;
  }
  return _g.CreateTexture(size, size, engine::TextureUse::Streaming);
}

void GameRenderer::KeepSpriteTexture(int size, std::unique_ptr<engine::Texture> texture) {
  if (_keptSprites.capacity() < kKeptSpriteTextures) _keptSprites.reserve(kKeptSpriteTextures);
  // The longest kept goes first.
  if (_keptSprites.size() == kKeptSpriteTextures) _keptSprites.erase(_keptSprites.begin());
  _keptSprites.emplace_back(size, std::move(texture));
}

float GameRenderer::BurstProgress(ParticleEffect* effect) {
  if (!effect || !Visible(&effect->gameObject())) return -1.0f;
  Burst& b = _bursts[effect];
  b.lastFrame = _frame;
  if (effect->playCount() != b.playCount) {
    b.playCount = effect->playCount();
    b.start = _time;
    b.startFrame = _frame;
  }
  if (!effect->isPlaying() || b.start < 0.0) return -1.0f;
  return std::clamp(float((double(_time) - b.start) / std::max(0.05, double(effect->duration))), 0.0f, 1.0f);
}

bool GameRenderer::BurstJustStarted(ParticleEffect* effect) {
  auto it = _bursts.find(effect);
  return it != _bursts.end() && it->second.startFrame == _frame;
}

void GameRenderer::DrawMergePop(BallController& ball, ThemeType theme, Vec2 c, float r) {
  engine::GameObject* child = ball.gameObject().Find("MergeParticle");
  if (!child) return;
  auto* effect = child->GetComponent<ParticleEffect>();
  const float p = BurstProgress(effect);
  if (p < 0.0f) return;
  if (BurstJustStarted(effect)) {
    // The biggest merges shake the board.
    if (ball.ballType >= kBigMergeType) Shake(Pixels(0.08f) * float(ball.ballType - kBigMergeType + 2));
    BallSlot& slot = _balls[&ball];
    slot.squash = 0.22f;
    slot.squashStart = _time;
    slot.squashAcross = false;
  }
  const Color colour = _art.ColorOf(theme, ball.ballType);
  const float fade = 1.0f - p;
  // A bigger burst reaches farther with more sparks (a new highest ball).
  const float size = std::clamp(effect->size, 0.5f, 4.0f);
  const int sparks = size > 1.0f ? 20 : 12;
  _g.FillRing(c, r * (1.0f + 1.4f * size * p), std::max(2.0f, r * 0.25f * fade), Lighter(colour, 0.5f).WithAlpha(0.8f * fade));
  for (int i = 0; i < sparks; ++i) {
    const float a = (float(i) + Jitter(&ball, i, 1)) / float(sparks) * kTau;
    const float d = r * (1.0f + (1.6f + Jitter(&ball, i, 2)) * size * std::sqrt(p));
    const Vec2 at = c + Vec2(std::cos(a), std::sin(a)) * d;
    _g.FillCircle(at, r * 0.14f * fade + 1.0f, (i % 3 == 0 ? Color::White() : colour).WithAlpha(fade));
  }
}

void GameRenderer::DrawAim(GameController& gc, ThemeType theme) {
  if (!gc.aimLine || !Visible(&gc.aimLine->gameObject())) return;
  const Vec2 a = ToScreen(gc.aimLine->positions[0]);
  const Vec2 b = ToScreen(gc.aimLine->positions[1]);
  const float length = glm::length(b - a);
  const Vec2 dir = length > 1e-3f ? (b - a) / length : Vec2(0.0f, -1.0f);
  // The line's texture is a row of dots one spacing apart; its offset (in texture widths)
  // slides them, so a harder pull streams them faster.
  const float spacing = std::max(4.0f, Pixels(_looks.aimDotSpacing));
  const float offset = gc.aimLine->mainTextureOffset.x;
  const float phase = (-offset - std::floor(-offset)) * spacing;
  const float dot = Pixels(_looks.aimDotRadius);
  // Each dot sits on a dark rim, so the line shows on light boards as well as dark ones.
  const Color rim(0.05f, 0.03f, 0.12f, 0.55f * _looks.aimDots.a);
  for (float d = phase; d <= length; d += spacing) {
    const float k = 1.0f - 0.45f * d / std::max(length, 1.0f);
    _g.FillCircle(a + dir * d, dot * k + std::max(1.5f, dot * 0.35f), rim);
    _g.FillCircle(a + dir * d, dot * k, _looks.aimDots);
  }
  if (Visible(gc.aimArrow)) {
    const Vec2 tip = ToScreen(gc.aimArrow->transform().position()) + dir * Pixels(0.35f);
    const Vec2 side(-dir.y, dir.x);
    const Vec2 base = tip - dir * Pixels(0.45f);
    const Vec2 tri[3] = {tip, base + side * Pixels(0.25f), base - side * Pixels(0.25f)};
    const Vec2 edge[3] = {tip + dir * 3.0f, base + side * (Pixels(0.25f) + 3.0f) - dir * 2.0f,
                          base - side * (Pixels(0.25f) + 3.0f) - dir * 2.0f};
    _g.FillPolygon(edge, rim);
    _g.FillPolygon(tri, _looks.aimDots);
  }
  if (Visible(gc.aimGhost)) {
    const Vec2 c = ToScreen(gc.aimGhost->transform().position());
    const float r = Pixels(_looks.ballRadius);
    const int type = gc.activeBall ? (gc.activeBall->isRainbow ? BallArt::kRainbow : gc.activeBall->ballType) : 0;
    // Where the ball would first touch: its colour, a light ring and a dark edge around it.
    _g.FillCircle(c, r, _art.ColorOf(theme, type).WithAlpha(_looks.ghost.a * 0.6f));
    _g.FillRing(c, r + std::max(2.0f, r * 0.06f), std::max(2.0f, r * 0.08f), rim);
    _g.FillRing(c, r, std::max(2.0f, r * 0.1f), _looks.ghost);
  }
}

void GameRenderer::DrawTrail(ParticleEffect* effect, Color color, bool rainbow) {
  if (!effect || !Visible(&effect->gameObject())) return;
  Stream& s = _streams[effect];
  if (s.lastFrame + 1 != _frame) s.count = 0;
  s.lastFrame = _frame;
  const Vec2 p = ToScreen(effect->transform().position());
  const Vec2 last = s.points[size_t(s.head)];
  // A trail at rest fades out instead of piling up.
  if (s.count == 0 || glm::length(p - last) > 0.5f) {
    s.head = (s.head + 1) % int(s.points.size());
    s.points[size_t(s.head)] = p;
    s.count = std::min(s.count + 1, int(s.points.size()));
  } else if (s.count > 1) {
    --s.count;
  }
  const float r = Pixels(0.22f);
  for (int i = 0; i < s.count; ++i) {
    const Vec2 q = s.points[size_t((s.head - i + int(s.points.size())) % int(s.points.size()))];
    const float k = 1.0f - float(i) / float(s.count);
    const Color c = rainbow ? Hue(float(i) / 12.0f + _time) : color;
    _g.FillSoftCircle(q, r * (0.4f + k), c.WithAlpha(0.7f * k));
    if (i % 3 == 0) {
      const Vec2 spark = q + Vec2(Jitter(effect, i, 3) - 0.5f, Jitter(effect, i, 4) - 0.5f) * r * 2.0f;
      _g.FillCircle(spark, 2.0f + 2.0f * k, Color::White().WithAlpha(k));
    }
  }
  _g.FillSoftCircle(p, r * 1.6f, Lighter(color, 0.6f).WithAlpha(0.9f));
}

void GameRenderer::DrawExplosion(ParticleEffect* effect) {
  const float p = BurstProgress(effect);
  if (p < 0.0f) return;
  const Vec2 c = ToScreen(effect->transform().position());
  const float fade = 1.0f - p;
  if (BurstJustStarted(effect)) Shake(Pixels(0.3f));
  // A bright flash over the whole board for the first moment, a glow at the centre, and the
  // ring and the sparks carry the blast outwards.
  // The glow keeps to the size the software renderer copies without scaling.
  if (p < 0.05f)
    _g.FillRect({0.0f, 0.0f, float(_g.width()), float(_g.height())}, Color(1.0f, 0.95f, 0.8f, 0.4f * (1.0f - p * 20.0f)));
  _g.FillSoftCircle(c, std::min(Pixels(1.2f), 96.0f), Color(1.0f, 0.85f, 0.4f, 0.95f * fade * fade));
  _g.FillRing(c, Pixels(1.0f + 9.0f * p), Pixels(0.4f) * fade + 2.0f, Color(1.0f, 1.0f, 0.9f, 0.8f * fade));
  for (int i = 0; i < 28; ++i) {
    const float a = (float(i) + Jitter(effect, i, 5)) / 28.0f * kTau;
    const float d = Pixels(1.0f + (5.0f + 3.0f * Jitter(effect, i, 6)) * std::sqrt(p));
    const Color colour = i % 2 ? Color(1.0f, 0.45f, 0.1f) : Color(1.0f, 0.9f, 0.3f);
    _g.FillCircle(c + Vec2(std::cos(a), std::sin(a)) * d, Pixels(0.18f) * fade + 1.0f, colour.WithAlpha(fade));
  }
}

void GameRenderer::DrawPickups(GameController& gc) {
  if (!gc.powerupPool) return;
  gc.powerupPool->ActiveCollectables(_pickups);
  for (CollectableController* p : _pickups) {
    const Vec2 c = ToScreen(p->transform().position());
    const float scale = p->self ? std::fabs(p->self->transform().lossyScale().x) : 1.0f;
    const float r = Pixels(0.45f) * scale;
    const engine::FRect box{c.x - r, c.y - r, r * 2.0f, r * 2.0f};
    const engine::Image* face = p->self ? p->self->GetComponent<engine::Image>() : nullptr;
    if (r >= 1.0f) {
      _ui.Draw(face ? std::string_view(face->sprite) : std::string_view(p->type == 1 ? "pickup_ball" : "pickup_powerup"),
               box, Color::White());
      // The countdown ring empties as the pickup's time runs out.
      if (p->circle && Visible(&p->circle->gameObject()))
        _g.FillRing(c, r * 1.2f, std::max(3.0f, r * 0.14f), Color(1, 1, 1, 0.9f), p->circle->fillAmount(), 0.0f);
    }
    const float burst = BurstProgress(p->destroyParticles);
    if (burst >= 0.0f) {
      const float fade = 1.0f - burst;
      for (int i = 0; i < 10; ++i) {
        const float a = (float(i) + Jitter(p, i, 7)) / 10.0f * kTau;
        _g.FillCircle(c + Vec2(std::cos(a), std::sin(a)) * Pixels(0.4f + 1.2f * burst), Pixels(0.08f) * fade + 1.0f,
                      Color(1.0f, 0.9f, 0.4f, fade));
      }
    }
  }
}

void GameRenderer::DrawPowerups(GameController& gc, ThemeType /*theme*/) {
  // The dynamite stick in flight: red, banded, with a sparking fuse.
  if (Visible(gc.dynamiteSprite)) {
    engine::Transform& t = gc.dynamiteSprite->transform();
    const Vec2 c = ToScreen(t.position());
    const float s = std::fabs(t.lossyScale().x);
    const float deg = -t.eulerAngles().z;
    const float w = Pixels(0.32f) * s, h = Pixels(0.95f) * s;
    const float a = deg * engine::kDeg2Rad;
    const Vec2 along(std::sin(a), -std::cos(a)), across(std::cos(a), std::sin(a));
    const Vec2 body[4] = {c - along * (h * 0.5f) - across * (w * 0.5f), c - along * (h * 0.5f) + across * (w * 0.5f),
                          c + along * (h * 0.5f) + across * (w * 0.5f), c + along * (h * 0.5f) - across * (w * 0.5f)};
    _g.FillPolygon(body, Color(0.85f, 0.1f, 0.1f));
    for (float k : {-0.25f, 0.25f}) _g.DrawLine(c + along * (h * k) - across * (w * 0.5f), c + along * (h * k) + across * (w * 0.5f), std::max(2.0f, h * 0.07f), Color(0.3f, 0.05f, 0.05f));
    const Vec2 fuse = c - along * (h * 0.5f + w * 0.5f);
    _g.DrawLine(c - along * (h * 0.5f), fuse, std::max(2.0f, w * 0.12f), Color(0.3f, 0.25f, 0.2f));
    const float flicker = 0.7f + 0.3f * std::sin(_realTime * 40.0f);
    _g.FillSoftCircle(fuse, w * 0.9f * flicker, Color(1.0f, 0.85f, 0.3f, 0.95f));
  }
  DrawExplosion(gc.dynamiteParticle);

  // The magnet's activation: a horseshoe that pulses over the launcher.
  if (Visible(gc.magnetAnimation)) {
    const Vec2 c = ToScreen(gc.magnetAnimation->transform().position());
    const float pulse = 1.0f + 0.12f * std::sin(_time * 18.0f);
    const float r = Pixels(0.55f) * pulse;
    _g.FillRing(c, r, r * 0.45f, Color(0.85f, 0.12f, 0.15f), 0.5f, 90.0f);
    _g.FillRect({c.x - r, c.y - r * 0.6f, r * 0.45f, r * 0.6f}, Color(0.85f, 0.12f, 0.15f));
    _g.FillRect({c.x + r * 0.55f, c.y - r * 0.6f, r * 0.45f, r * 0.6f}, Color(0.85f, 0.12f, 0.15f));
    _g.FillRect({c.x - r, c.y - r * 0.85f, r * 0.45f, r * 0.28f}, Color(0.85f, 0.85f, 0.9f));
    _g.FillRect({c.x + r * 0.55f, c.y - r * 0.85f, r * 0.45f, r * 0.28f}, Color(0.85f, 0.85f, 0.9f));
    for (int i = 0; i < 3; ++i) {
      const float t = std::fmod(_time * 1.5f + float(i) / 3.0f, 1.0f);
      _g.FillRing(c, r * (1.3f + 2.0f * t), 3.0f, Color(0.4f, 0.8f, 1.0f, 0.6f * (1.0f - t)));
    }
  }

  if (gc.secretTrail) DrawTrail(gc.secretTrail->secret, Color(1.0f, 0.85f, 0.3f), false);
  if (gc.rainbowTrail) DrawTrail(gc.rainbowTrail->secret, Color::White(), true);
  if (gc.comboTrail) DrawTrail(gc.comboTrail->secret, Color(0.4f, 0.95f, 1.0f), false);
}

void GameRenderer::DrawWorldText(engine::Text* text, const ThemeLook& look, bool overBoard) {
  if (!text || !Visible(&text->gameObject()) || text->text.empty()) return;
  const float alpha = engine::CanvasGroup::EffectiveAlpha(text->gameObject());
  if (alpha <= 0.01f) return;
  engine::Transform& t = text->transform();
  const Vec2 c = ToScreen(t.position());
  const int px = std::max(6, int(Pixels(float(text->fontSize) * _looks.worldTextHeight) * std::fabs(t.lossyScale().x)));
  // A floating 3-D text: a dark extrusion under a bright face. Stacked translucent layers
  // would add up to a dark smudge as the text fades, so together they cover only the fourth
  // power of its alpha: a fading text thins out towards the board, not towards black.
  const int depth = std::max(2, px / 12);
  // Texts that float over the board take the theme's ink for its board (dark on light
  // boards); the others keep their own colour.
  const Color base = overBoard ? look.text : text->color;
  // The effective alpha already holds the text's own: taking it twice would fade it twice as fast.
  const Color face = Color(base.r, base.g, base.b, alpha);
  const float sideCover = face.a * face.a * face.a * face.a;
  const float layer = sideCover >= 0.999f ? 1.0f : 1.0f - std::pow(1.0f - sideCover, 1.0f / float(depth));
  const Color side = Color(base.r * 0.35f, base.g * 0.35f, base.b * 0.35f, layer);
  if (_recordTexts) {
    const Vec2 size = _text.Size(text->text, px, engine::FontStyle::Bold);
    const engine::FRect box{c.x - size.x * 0.5f, c.y - size.y * 0.5f, size.x, size.y + float(depth)};
    _drawnTexts.push_back({text, box, {box}, face, px, true, false});
  }
  if (_textsHidden) return;
  for (int i = depth; i >= 1; --i) _text.DrawCentered(text->text, c + Vec2(0.0f, float(i)), px, side);
  _text.DrawCentered(text->text, c, px, face, engine::FontStyle::Bold, std::max(1, px / 16),
                     Color(0, 0, 0, 0.35f * sideCover));
}

void GameRenderer::DrawCanvas(engine::Canvas& canvas) {
  if (!Visible(&canvas.gameObject()) || !canvas.enabled()) return;
  const float scale = canvas.ScaleFactor();
  canvas.VisitGraphics(
      [this, scale](engine::Graphic& graphic, const engine::Rect& rect, float alpha) { DrawGraphic(graphic, rect, alpha, scale); });
}

engine::FRect GameRenderer::ScreenBox(const engine::Rect& rect, float scale) const {
  const float h = float(_g.height());
  return {rect.x * scale, h - (rect.y + rect.height) * scale, rect.width * scale, rect.height * scale};
}

void GameRenderer::DrawRainbowBand(GameController* gc, float scale) {
  if (!gc || !gc->rainbowPattern) return;
  engine::GameObject& band = gc->rainbowPattern->gameObject();
  // It shows only while it sweeps; at rest it would sit across the board for good.
  if (!Visible(&band) || !engine::Tween::IsTweening(band)) return;
  const float alpha = engine::CanvasGroup::GroupAlpha(band);
  const engine::FRect box = ScreenBox(engine::RectTransform::WorldRectOf(band), scale);
  if (alpha <= 0.004f || box.h < 1.0f) return;
  const auto* tiles = band.GetComponent<TexturedRenderer>();
  const Vec2 offset = tiles ? tiles->mainTextureOffset : Vec2(0.0f);
  // Stripes leaning at 45 degrees, six hues to a tile; the offset scrolls the tile along the
  // band (both of its axes move the stripes the same way at that slant).
  const float stripe = std::max(4.0f, box.h * 0.5f);
  const float tile = stripe * 6.0f;
  const float along = offset.x + offset.y;
  const float shift = (along - std::floor(along)) * tile;
  const float top = box.y, bottom = box.y + box.h, w = float(_g.width());
  for (int k = 0;; ++k) {
    const float x = shift - 2.0f * tile + float(k) * stripe;
    if (x - box.h > w) break;
    const Vec2 quad[4] = {{x, top}, {x + stripe, top}, {x + stripe - box.h, bottom}, {x - box.h, bottom}};
    _g.FillPolygon(quad, Hue(float(k % 6) / 6.0f, 0.85f * alpha));
  }
  _g.FillRect({0.0f, top, w, std::max(1.0f, box.h * 0.06f)}, Color(1, 1, 1, 0.6f * alpha));
  _g.FillRect({0.0f, bottom - std::max(1.0f, box.h * 0.06f), w, std::max(1.0f, box.h * 0.06f)},
              Color(1, 1, 1, 0.6f * alpha));
}

void GameRenderer::DrawRadialShine(float scale) {
  const HudBar* bar = UIController::instance ? &UIController::instance->bar : nullptr;
  if (!bar || !bar->radialShine) return;
  engine::GameObject& shine = bar->radialShine->gameObject();
  if (!Visible(&shine)) return;
  const float alpha = engine::CanvasGroup::GroupAlpha(shine);
  if (alpha <= 0.004f) return;
  // The shine has no rect of its own: it is centred on the rainbow icon's place.
  engine::GameObject* anchor = bar->rainbowGroup ? &bar->rainbowGroup->gameObject() : bar->rainbowIcon;
  if (!Visible(anchor)) return;
  const engine::FRect box = ScreenBox(engine::RectTransform::WorldRectOf(*anchor), scale);
  const Vec2 c(box.x + box.w * 0.5f, box.y + box.h * 0.5f);
  const float radius = std::max(box.w, box.h) * 1.2f * std::fabs(shine.transform().localScale().x);
  if (radius < 1.0f) return;
  // The controller turns the shine about z only, so the quaternion's angle is the turn;
  // canvas angles run anticlockwise and the screen's y points down, hence the minus.
  const engine::Quat q = shine.transform().localRotation();
  const float turn = -2.0f * std::atan2(q.z, q.w);
  _g.FillSoftCircle(c, radius * 0.7f, Color(1.0f, 0.9f, 0.55f, 0.45f * alpha));
  constexpr int kRays = 12;
  const auto vertex = [](Vec2 p, Color col) {
    const uint32_t argb = engine::PackArgb(col);
    return engine::Vertex{p, {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)},
                          {0.0f, 0.0f}};
  };
  std::array<engine::Vertex, kRays * 3> rays{};
  // Each ray fades from the centre to its tip, so the burst has no hard outer edge.
  const Color core(1.0f, 0.95f, 0.7f, 0.7f * alpha), tip(1.0f, 0.85f, 0.4f, 0.0f);
  const float half = kTau / float(kRays) * 0.22f;
  for (int i = 0; i < kRays; ++i) {
    const float a = turn + float(i) / float(kRays) * kTau;
    rays[size_t(i * 3)] = vertex(c, core);
    rays[size_t(i * 3 + 1)] = vertex(c + Vec2(std::cos(a - half), std::sin(a - half)) * radius, tip);
    rays[size_t(i * 3 + 2)] = vertex(c + Vec2(std::cos(a + half), std::sin(a + half)) * radius, tip);
  }
  _g.FillTriangles(rays);
}

void GameRenderer::DrawGraphic(engine::Graphic& graphic, const engine::Rect& rect, float alpha, float scale) {
  if (alpha <= 0.004f) return;
  // A mask above the widget clips it to the mask's rect.
  const engine::GameObject* masked = nullptr;
  for (const engine::GameObject* o = graphic.gameObject().parent(); o && !masked; o = o->parent())
    if (o->GetComponent<engine::RectMask>()) masked = o;
  if (masked) {
    const engine::FRect m = ScreenBox(engine::RectTransform::WorldRectOf(*masked), scale);
    _g.SetClip({int(std::floor(m.x)), int(std::floor(m.y)), int(std::ceil(m.w)), int(std::ceil(m.h))});
    DrawGraphicUnclipped(graphic, rect, alpha, scale);
    _g.ClearClip();
    return;
  }
  DrawGraphicUnclipped(graphic, rect, alpha, scale);
}

void GameRenderer::DrawGraphicUnclipped(engine::Graphic& graphic, const engine::Rect& rect, float alpha, float scale) {
  const engine::FRect box = ScreenBox(rect, scale);
  Color colour = graphic.color.WithAlpha(alpha);
  if (auto* text = dynamic_cast<engine::Text*>(&graphic)) {
    DrawCanvasText(*text, rect, colour, scale);
    return;
  }
  auto* image = dynamic_cast<engine::Image*>(&graphic);
  if (!image) return;
  const bool filled = image->type == engine::ImageType::Filled;
  float fill = filled ? image->fillAmount() : 1.0f;
  bool radial = filled && image->fillMethod == engine::FillMethod::Radial360;
  const bool vertical = filled && image->fillMethod == engine::FillMethod::Vertical;
  std::string_view sprite = image->sprite;
  if (sprite == "ball_ladder") {
    DrawBallLadder(box, alpha, kBallLadderTypes, 5);
    return;
  }
  if (sprite == "headstart_balls") {
    // What the head start gives: one ball of each of the first types, in a row.
    DrawBallLadder(box, alpha, kHeadStartBallTypes, kHeadStartBallTypes);
    return;
  }
  if (sprite.empty()) {
    engine::GameObject& object = image->gameObject();
    sprite = AdSprite(object);
    // The overlay's ring shows the time left; the close control dims until it works.
    if (const auto* ad = object.GetComponent<AdOverlay>()) {
      fill = ad->duration > 0.0f ? std::clamp(1.0f - ad->elapsed() / ad->duration, 0.0f, 1.0f) : 0.0f;
      radial = true;
    }
    if (const auto* button = object.GetComponent<engine::Button>(); button && !button->interactable && !sprite.empty())
      colour.a *= 0.4f;
  }
  _ui.Draw(sprite, box, colour, fill, radial, vertical);
}

void GameRenderer::DrawBallLadder(const engine::FRect& box, float alpha, size_t types, int columns) {
  // The display grid's balls, one per type in type order, in rows of `columns`.
  GameController* gc = GameController::instance;
  if (!gc || !gc->ballGrid || alpha < 0.5f || columns < 1) return;
  const ThemeType theme = CurrentTheme(gc);
  const auto& all = gc->ballGrid->slots;
  const std::span<engine::GameObject* const> slots(all.data(), std::min(types, all.size()));
  const int rows = (int(slots.size()) + columns - 1) / columns;
  if (rows == 0) return;
  const float cell = std::min(box.w / float(columns), box.h / float(rows));
  const float left = box.x + (box.w - cell * float(columns)) * 0.5f;
  const float top = box.y + (box.h - cell * float(rows)) * 0.5f;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i] || slots[i]->children().empty()) continue;
    auto* ball = slots[i]->children().front()->GetComponent<BallController>();
    if (!ball) continue;
    const Vec2 c(left + cell * (float(i % columns) + 0.5f), top + cell * (float(i / columns) + 0.5f));
    BallSlot& slot = _balls[ball];
    slot.lastFrame = _frame;
    DrawBallSprite(*ball, slot, theme, c, cell * 0.4f, 1.0f);
  }
}

void GameRenderer::DrawCanvasText(engine::Text& text, const engine::Rect& rect, Color colour, float scale) {
  if (text.text.empty()) return;
  // The text is laid out in its own, unscaled rect, then scaled with it, so a pop-up that
  // grows in carries its words with it.
  const float k = std::fabs(engine::RectTransform::FrameOf(text.gameObject()).scale.x);
  if (k < 1e-3f) return;
  const Vec2 size(rect.width / k, rect.height / k);
  const float ppu = scale * k;
  LaidOut& cached = _layouts[&text];
  if (cached.text != text.text || cached.fontSize != text.fontSize || cached.size != size || cached.ppu != ppu) {
    cached.text = text.text;
    cached.fontSize = text.fontSize;
    cached.size = size;
    cached.ppu = ppu;
    cached.layout = engine::LayOutText(text, {0.0f, 0.0f, size.x, size.y}, ppu, _measure);
  }
  cached.lastFrame = _frame;
  const int px = int(std::lround(float(cached.layout.fontSize) * ppu));
  if (px < 4) return;
  DrawnText* record = nullptr;
  if (_recordTexts) {
    _drawnTexts.push_back({&text, ScreenBox(rect, scale), {}, colour, px, cached.layout.fits, true,
                           text.outlineWidth > 0.0f ? text.outlineColor : Color(0, 0, 0, 0)});
    record = &_drawnTexts.back();
  }
  for (const engine::TextLayout::Line& line : cached.layout.lines) {
    const engine::Rect at{rect.x + line.rect.x * k, rect.y + line.rect.y * k, line.rect.width * k, line.rect.height * k};
    const engine::FRect box = ScreenBox(at, scale);
    if (record) record->lines.push_back(box);
    if (!_textsHidden && !line.text.empty()) {
      const int outline = text.outlineWidth > 0.0f ? std::max(1, int(std::lround(text.outlineWidth * ppu))) : 0;
      _text.DrawCentered(line.text, Vec2(box.x + box.w * 0.5f, box.y + box.h * 0.5f), px, colour, engine::FontStyle::Bold,
                         outline, text.outlineColor.WithAlpha(text.outlineColor.a * colour.a));
    }
  }
}

void GameRenderer::DrawLoading(GameController* gc, ThemeType theme) {
  UIController* ui = UIController::instance;
  if (!ui) return;
  const bool first = Visible(ui->firstLoadingPanel);
  if (!first && !Visible(ui->themeLoadingPanel)) return;
  const ThemeLook& look = _looks.Theme(first || !gc ? ThemeType::Abstract : theme);
  const float w = float(_g.width()), h = float(_g.height());
  _g.FillVerticalGradient({0, 0, w, h}, look.backgroundTop.WithAlpha(first ? 1.0f : 0.92f),
                          look.backgroundBottom.WithAlpha(first ? 1.0f : 0.92f));
  const Vec2 c(w * 0.5f, h * 0.45f);
  const float r = w * 0.08f;
  for (int i = 0; i < 10; ++i) {
    const float a = float(i) / 10.0f * kTau + _realTime * 4.0f;
    const float k = float(i) / 10.0f;
    _g.FillCircle(c + Vec2(std::cos(a), std::sin(a)) * r, w * 0.012f * (0.5f + k), Hue(k).WithAlpha(0.4f + 0.6f * k));
  }
  _text.DrawCentered(first ? "Orbvane" : "Loading", Vec2(w * 0.5f, h * 0.33f), int(h * (first ? 0.05f : 0.03f)),
                     Color::White(), engine::FontStyle::Bold);
}

void GameRenderer::DrawUpright(const ThemeLook& look) {
  const float w = float(_g.width()), h = float(_g.height());
  _g.FillVerticalGradient({0, 0, w, h}, look.backgroundTop, look.backgroundBottom);
  // Sized by the short side, so it reads on a sideways window and on the upright screen
  // letterboxed into one.
  const float u = std::min(w, h);
  const Color ink = Color::White();
  const Vec2 c(w * 0.5f, h * 0.5f - u * 0.08f);
  // A phone lying on its side, and the quarter turn that stands it up.
  const float pw = u * 0.34f, ph = u * 0.19f, t = std::max(2.0f, u * 0.014f);
  const engine::FRect phone{c.x - pw * 0.5f, c.y - ph * 0.5f, pw, ph};
  _g.FillRect(phone, ink);
  _g.FillVerticalGradient({phone.x + t, phone.y + t, phone.w - 2 * t - u * 0.03f, phone.h - 2 * t}, look.boardTop,
                          look.boardBottom);
  _g.FillCircle({phone.x + phone.w - t - u * 0.015f, c.y}, u * 0.009f, look.backgroundBottom);
  const float radius = u * 0.25f, start = -50.0f, sweep = 100.0f;
  _g.FillRing(c, radius, t, ink.WithAlpha(0.9f), sweep / 360.0f, start);
  const float end = (start + sweep) * kTau / 360.0f;
  const Vec2 radial(std::sin(end), -std::cos(end)), along(std::cos(end), std::sin(end));
  const Vec2 tip = c + radial * (radius - t * 0.5f);
  const float head = u * 0.045f;
  const Vec2 arrow[3] = {tip + along * head, tip + radial * head * 0.9f, tip - radial * head * 0.9f};
  _g.FillPolygon(arrow, ink.WithAlpha(0.9f));
  const int size = int(u * 0.062f);
  const float line = c.y + ph * 0.5f + u * 0.12f;
  _text.DrawCentered("Turn your phone upright", Vec2(w * 0.5f, line), size, ink, engine::FontStyle::Bold);
  _text.DrawCentered("to play", Vec2(w * 0.5f, line + float(size) * 1.25f), size, ink, engine::FontStyle::Bold);
}

void GameRenderer::Prune() {
  // Slots of balls that went away (a theme switch rebuilds the pool) give their textures back,
  // to the next new ball's.
  for (auto it = _balls.begin(); it != _balls.end();) {
    if (_frame - it->second.lastFrame > 120) {
      if (it->second.texture) {
        const int kept = it->second.texture->width();
        KeepSpriteTexture(kept, std::move(it->second.texture));
      }
      it = _balls.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(_bursts, [this](const auto& e) { return _frame - e.second.lastFrame > 120; });
  std::erase_if(_streams, [this](const auto& e) { return _frame - e.second.lastFrame > 120; });
  std::erase_if(_layouts, [this](const auto& e) { return _frame - e.second.lastFrame > 120; });
}
