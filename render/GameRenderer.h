#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/Engine.h"
#include "engine/base/Math.h"
#include "engine/ui/TextLayout.h"
#include "engine/platform/Graphics.h"
#include "engine/raster/SphereRasterizer.h"
#include "render/BallArt.h"
#include "render/BoardArt.h"
#include "render/Looks.h"
#include "render/UiArt.h"

namespace engine {
class Camera;
class Canvas;
class GameObject;
class Graphic;
class Graphics;
class Fonts;
class Text;
struct Rect;
}  // namespace engine
class BallController;
class CollectableController;
class GameController;
class ParticleEffect;

// Draws the game at frame step 9: the theme's board, the balls (shaded spheres whose
// surface turns with their rolling rotation, or flat pucks) with their shadows, trails and
// magnets, the aim line with its scrolling dots, arrow and ghost ball, the power-up flights,
// explosions and merge pops, the floating texts, and the UI canvas on top with the rainbow
// band and the shine behind the rainbow icon.
//
// Everything is cached that can be: the boards, the ball pictures, one sprite per ball that
// is redrawn only when its rotation, type or size changes, and the text renders.
class GameRenderer : public engine::Renderer {
public:
  GameRenderer(engine::Graphics& graphics, engine::Fonts& text, Looks looks);
  ~GameRenderer() override;
  GameRenderer(const GameRenderer&) = delete;
  GameRenderer& operator=(const GameRenderer&) = delete;

  void Render(engine::Engine& engine) override;

  const Looks& looks() const { return _looks; }
  BallArt& art() { return _art; }
  // Ball pictures made anew in the last frame, for a new rotation, type or size (the rest
  // were reused, or, drawn straight into an offscreen frame, shaded as they were).
  int spritesRedrawn() const { return _redrawn; }

  // A text as the last frame drew it: its rect and its lines' boxes (screen pixels, y down),
  // its colour with alpha and the pixel size. Kept only while recording is on (checks and
  // screenshots read them); with texts hidden the frame is drawn without any text.
  struct DrawnText {
    const engine::Text* text = nullptr;
    engine::FRect rect{};
    std::vector<engine::FRect> lines;
    engine::Color color;
    int pixelSize = 0;
    bool fits = true;
    bool onCanvas = true;
    // The ring drawn around the glyphs (alpha 0: none): what the text is read against.
    engine::Color outline{0.0f, 0.0f, 0.0f, 0.0f};
  };
  void SetRecordTexts(bool on) { _recordTexts = on; }
  void SetTextsHidden(bool hidden) { _textsHidden = hidden; }
  const std::vector<DrawnText>& drawnTexts() const { return _drawnTexts; }

private:
  struct BallSlot {
    std::unique_ptr<engine::Texture> texture;
    // Whether the texture holds the picture the fields below describe (a ball drawn straight
    // into the frame leaves it behind).
    bool spriteCurrent = false;
    int size = 0;
    engine::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    int type = -1;
    int theme = -1;
    uint64_t lastFrame = 0;
    // Recent positions for the trail, newest at `head`.
    std::array<engine::Vec2, 12> history{};
    int head = 0;
    int count = 0;
    // A short squash on impacts and merges: how much, since when, and across which axis.
    engine::Vec2 lastCentre{0.0f};
    engine::Vec2 lastStep{0.0f};
    float squash = 0.0f;
    float squashStart = -1.0f;
    bool squashAcross = false;
  };
  struct Burst {
    uint32_t playCount = 0;
    double start = -1.0;
    uint64_t lastFrame = 0;
    uint64_t startFrame = 0;
  };
  struct Stream {
    std::array<engine::Vec2, 24> points{};
    int head = 0;
    int count = 0;
    uint64_t lastFrame = 0;
  };

  engine::Vec2 ToScreen(const engine::Vec3& world) const;
  float Pixels(float worldUnits) const { return worldUnits * _ppu; }
  ThemeType CurrentTheme(const GameController* gc) const;

  void DrawBoard(GameController* gc, ThemeType theme);
  void DrawBalls(GameController* gc, ThemeType theme);
  // Where a ball is drawn (screen centre and radius in pixels); false when it shows nowhere.
  bool Place(const BallController& ball, engine::Vec2& centre, float& radius) const;
  void DrawBall(BallController& ball, ThemeType theme);
  void DrawBallSprite(BallController& ball, BallSlot& slot, ThemeType theme, engine::Vec2 centre, float radiusPx,
                      float alpha);
  // The ball's sprite made for its look and turn (for a box of boxSize logical pixels), unless it already is.
  void RefreshSprite(BallSlot& slot, ThemeType theme, int type, int boxSize, const engine::Quat& rotation);
  std::unique_ptr<engine::Texture> TakeSpriteTexture(int size);
  void KeepSpriteTexture(int size, std::unique_ptr<engine::Texture> texture);
  void DrawMergePop(BallController& ball, ThemeType theme, engine::Vec2 centre, float radiusPx);
  void DrawAim(GameController& gc, ThemeType theme);
  void DrawPickups(GameController& gc);
  void DrawPowerups(GameController& gc, ThemeType theme);
  void DrawTrail(ParticleEffect* effect, engine::Color color, bool rainbow);
  void DrawExplosion(ParticleEffect* effect);
  void DrawWorldText(engine::Text* text, const ThemeLook& look, bool overBoard);
  void DrawCanvas(engine::Canvas& canvas);
  // Canvas effects without a graphic of their own, drawn under the canvas's widgets.
  void DrawRainbowBand(GameController* gc, float canvasScale);
  void DrawRadialShine(float canvasScale);
  // A canvas rect (y up) as a screen box (y down).
  engine::FRect ScreenBox(const engine::Rect& rect, float canvasScale) const;
  void DrawGraphic(engine::Graphic& graphic, const engine::Rect& rect, float alpha, float scale);
  void DrawGraphicUnclipped(engine::Graphic& graphic, const engine::Rect& rect, float alpha, float scale);
  // The first `types` balls of the display grid, in rows of `columns`.
  void DrawBallLadder(const engine::FRect& box, float alpha, size_t types, int columns);
  void DrawLoading(GameController* gc, ThemeType theme);
  // What a window wider than tall shows: the game waits behind it.
  void DrawUpright(const ThemeLook& look);
  // Progress 0..1 of an effect's current burst, or a negative number when it is not showing.
  float BurstProgress(ParticleEffect* effect);
  // Whether the effect's burst began in this frame.
  bool BurstJustStarted(ParticleEffect* effect);
  // Shakes the view: the board and everything on it move together for a moment.
  void Shake(float pixels);
  engine::Vec2 ShakeOffset() const;
  void Prune();
  void DrawCanvasText(engine::Text& text, const engine::Rect& rect, engine::Color colour, float scale);
  struct LaidOut {
    std::string text;
    int fontSize = 0;
    engine::Vec2 size{0.0f};
    float ppu = 0.0f;
    engine::TextLayout layout;
    uint64_t lastFrame = 0;
  };

  engine::Graphics& _g;
  engine::Fonts& _text;
  Looks _looks;
  BallArt _art;
  BoardArt _boards;
  UiArt _ui;
  engine::SphereRasterizer _sphere;
  engine::Engine* _engine = nullptr;
  engine::Camera* _camera = nullptr;
  float _ppu = 1.0f;
  float _time = 0.0f;
  float _realTime = 0.0f;
  uint64_t _frame = 0;
  int _redrawn = 0;
  BoardArt::View _view;
  std::unordered_map<const BallController*, BallSlot> _balls;
  std::unordered_map<const ParticleEffect*, Burst> _bursts;
  std::unordered_map<const ParticleEffect*, Stream> _streams;
  std::vector<BallController*> _drawList;
  std::vector<CollectableController*> _pickups;
  std::vector<uint32_t> _scratch;
  // Sprite textures of sizes no ball shows now, for the next ball of that size: balls grow and
  // shrink through the same sizes, and a texture made anew each time costs the frame.
  static constexpr size_t kKeptSpriteTextures = 48;
  std::vector<std::pair<int, std::unique_ptr<engine::Texture>>> _keptSprites;
  engine::FontMeasure _measure;
  std::unordered_map<const engine::Text*, LaidOut> _layouts;
  float _shakePixels = 0.0f;
  float _shakeStart = -1.0f;
  bool _recordTexts = false;
  bool _textsHidden = false;
  std::vector<DrawnText> _drawnTexts;
};
