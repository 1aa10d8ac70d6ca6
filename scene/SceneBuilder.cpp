/*
 * Turns a scene's JSON into the game's objects: services, camera, interface, sound, board, balls,
 * effects and the game controller. The entry point checks the themes' list, wraps the sections
 * once, then runs one build step after another. Steps create objects through the engine, read
 * their numbers with a fallback, and leave the pointers that later steps need in a shared struct.
 * The order therefore carries meaning: the board precedes the theme looks parented to it, the
 * canvas and the tutorial precede the HUD, and the controller comes last, wired from the finished
 * struct and then tuned.
 */
#include "scene/SceneBuilder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ads/AdManager.h"
#include "scene/SceneFile.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "board/MagnetController.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "game/GameSaveManager.h"
#include "pickups/BallGridController.h"
#include "pickups/CollectablePool.h"
#include "scene/PickupTemplates.h"
#include "effects/AimLineController.h"
#include "audio/AudioManager.h"
#include "audio/MusicPlayer.h"
#include "ui/CameraController.h"
#include "scene/HudBuilder.h"
#include "ui/InputController.h"
#include "ui/PlaySession.h"
#include "effects/LineRenderer.h"
#include "effects/ParticleEffect.h"
#include "effects/RadialShineController.h"
#include "effects/RainbowTileController.h"
#include "effects/SecretTrailController.h"
#include "effects/TexturedRenderer.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"
#include "services/AttributionHandler.h"
#include "services/AnalyticsController.h"
#include "services/ConfigManager.h"

using engine::GameObject;
using engine::Log;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace {

// Fifteen ordinary types, 0-14, followed by the rainbow ball. The same count bounds the rainbow
// ball's index (0-15) and, less one, the types a starting board may hold, so a change here moves
// all three.
constexpr int kTemplatesPerTheme = 16;
// Walls, waiting slots and a theme's balls share this cap. A list over it is not shortened but
// skipped whole, and the step ends up where it would with no list at all.
constexpr size_t kMaxListLength = SceneSection::kMaxListLength;
constexpr int kGridSlots = 15;

struct AudioName {
  const char* name;
  AudioType type;
};
constexpr std::array<AudioName, kAudioTypeCount> kAudioNames{{
    {"Merge1", AudioType::Merge1},
    {"Merge2", AudioType::Merge2},
    {"Merge3", AudioType::Merge3},
    {"Merge4", AudioType::Merge4},
    {"PlaceBall", AudioType::PlaceBall},
    {"Collect1", AudioType::Collect1},
    {"Collect2", AudioType::Collect2},
    {"Explode", AudioType::Explode},
    {"MagnetActivation", AudioType::MagnetActivation},
    {"RainbowActivation", AudioType::RainbowActivation},
    {"Collision", AudioType::Collision},
    {"GameOver", AudioType::GameOver},
    {"GameStart", AudioType::GameStart},
    {"Button1", AudioType::Button1},
}};
// A sound added to AudioType without its name here would leave a null name that the scene's
// clips are compared with.
constexpr bool AudioNamesComplete() {
  // The index is checked as well as the name, so two swapped rows fail to compile too, although
  // the lookup by name in ReadClips would not notice them.
  for (size_t i = 0; i < kAudioNames.size(); ++i)
    if (!kAudioNames[i].name || kAudioNames[i].type != AudioType(int(i))) return false;
  return true;
}
static_assert(AudioNamesComplete(), "kAudioNames names every AudioType once, in AudioType order");

// The position is local to the parent: the spawn location and the waiting slots count from the
// launcher, and the display slots from their grid.
GameObject& Place(engine::Engine& engine, const char* name, Vec3 position, GameObject* parent = nullptr) {
  GameObject& o = engine.CreateObject(name, parent);
  o.transform().SetLocalPosition(position);
  return o;
}

// Makes a centred text that takes no presses and starts fully transparent rather than inactive, so
// whoever shows it has to raise its alpha. Wording and size are left open here; the two announcers
// on the canvas get theirs in HudBuilder.
engine::Text& WorldText(engine::Engine& engine, const char* name, GameObject* parent = nullptr) {
  GameObject& o = engine.CreateObject(name, parent);
  auto& text = o.AddComponent<engine::Text>();
  text.raycastTarget = false;
  text.alignment = engine::TextAnchor::MiddleCenter;
  text.SetAlpha(0.0f);
  return text;
}

// The controller sits on a root that stays active, while the particles sit on a child that starts
// inactive and is reached through the secret pointer. The effect can thus be switched on and off
// without switching the controller.
SecretTrailController& Trail(engine::Engine& engine, const char* name, float duration) {
  GameObject& root = engine.CreateObject(name);
  auto& trail = root.AddComponent<SecretTrailController>();
  GameObject& effect = engine.CreateObject(std::string(name) + "Particles", &root);
  auto& particles = effect.AddComponent<ParticleEffect>();
  particles.duration = duration;
  trail.secret = &particles;
  effect.SetActive(false);
  return trail;
}

// The ball section's defaults, written here alone.
struct BallLayout {
  // Each value is also the fallback when ReadBallLayout reads its key, so a scene with an empty
  // ball section yields exactly this struct.
  float radius = 0.5f;
  int layer = GameController::kBallLayer;
  std::string tag = "Ball";
  float mass = 1.0f;
  float linearDrag = 1.1f;
  float angularDrag = 1.0f;
  engine::PhysicsMaterial2D material{0.1f, 0.5f};
  bool continuous = true;
  float magnetRadius = 3.0f;
};

// One ball template: body, circle, ball component and the children the ball looks up.
GameObject& BallTemplate(engine::Engine& engine, const std::string& name, const BallLayout& layout,
                         Vec3 rotation, float preDefinedZ) {
  GameObject& t = engine.CreateTemplate(name);
  t.tag = layout.tag;
  t.SetLayer(layout.layer);
  auto& rb = t.AddComponent<engine::Rigidbody2D>();
  // Forces and contacts do not move a kinematic body, so a fresh copy stays where it is put until
  // its body type is changed. The mass and the drags set below matter from then on.
  rb.SetBodyType(engine::RigidbodyType2D::Kinematic);
  rb.SetMass(layout.mass);
  rb.SetLinearDrag(layout.linearDrag);
  rb.SetAngularDrag(layout.angularDrag);
  // Keeps a ball from falling even when the scene's physics section gives the world a gravity.
  rb.SetGravityScale(0.0f);
  // Balls turn only as the ball component rolls them, so pucks keep their face.
  rb.SetFreezeRotation(true);
  // A fast ball can cover more than its own width in one step. The walls are a chain of lines
  // without thickness, so discrete checks could find it on one side and then on the other;
  // continuous detection sweeps the path between.
  rb.SetCollisionDetection(layout.continuous ? engine::CollisionDetectionMode2D::Continuous
                                             : engine::CollisionDetectionMode2D::Discrete);
  auto& circle = t.AddComponent<engine::CircleCollider2D>();
  circle.SetRadius(layout.radius);
  circle.SetMaterial(layout.material);
  auto& ball = t.AddComponent<BallController>();
  ball.preDefinedRotation = rotation;
  ball.preDefinedZ = preDefinedZ;
  // The starting rotation goes to the transform as well as to the ball component, so a copy is
  // already turned the right way when it is first placed.
  t.transform().SetLocalEulerAngles(rotation);
  // The magnet's reach is a circle of its own on a child, by default 3 against the ball's 0.5. As
  // a trigger it overlaps other balls without pushing them away, and while the child is inactive
  // the circle takes no part in the physics.
  GameObject& magnet = engine.CreateObject("MagnetArea", &t);
  magnet.AddComponent<MagnetController>();
  auto& magnetTrigger = magnet.AddComponent<engine::CircleCollider2D>();
  magnetTrigger.SetRadius(layout.magnetRadius);
  magnetTrigger.SetTrigger(true);
  magnet.SetActive(false);
  GameObject& trail = engine.CreateObject("Trail", &t);
  trail.AddComponent<ParticleEffect>();
  trail.SetActive(false);
  GameObject& particle = engine.CreateObject("MergeParticle", &t);
  particle.AddComponent<ParticleEffect>().duration = 0.5f;
  // Copies start out of play; the pool hands them out.
  t.SetActive(false);
  return t;
}

// The scene's sections, read in this order before anything is built, so a section that is
// not an object is reported in the same place whatever reads it.
struct Sections {
  explicit Sections(const json& scene)
      : physics(scene, "physics"), camera(scene, "camera"), board(scene, "board"), launcher(scene, "launcher"),
        ball(scene, "ball"), pool(scene, "ballPool"), game(scene, "game"), input(scene, "input"),
        audio(scene, "audio"), effects(scene, "effects"), places(scene, "places") {}
  // C++ initialises members in the order declared here, whatever the constructor's list says. This
  // line therefore decides the order in which malformed sections are reported; keep the two in
  // step.
  const SceneSection physics, camera, board, launcher, ball, pool, game, input, audio, effects, places;
};

// What the steps build that a later step, or the game controller, is handed.
struct Parts {
  // The pointers own nothing: the objects are created through the engine, and this struct lasts
  // only as long as one build. A pointer is null until its step has run, so a step that
  // dereferences one has to come after the step that fills it.
  engine::Camera* camera = nullptr;
  GameObject* canvasObject = nullptr;
  engine::Canvas* canvas = nullptr;
  UIController* ui = nullptr;
  engine::Text* comboText = nullptr;
  engine::Text* rainbowText = nullptr;
  engine::RectTransform* rainbowPattern = nullptr;
  TutorialController* tutorial = nullptr;
  GameObject* board = nullptr;
  GameObject* spawn = nullptr;
  // Stays empty when the scene gives no usable list of slots, which later cuts the queue to the
  // one ball on the launcher.
  std::vector<engine::Transform*> slots;
  BallPool* ballPool = nullptr;
  CollectablePool* pickups = nullptr;
  LineRenderer* aimLine = nullptr;
  AimLineController* aimTiler = nullptr;
  GameObject* aimArrow = nullptr;
  GameObject* aimGhost = nullptr;
  engine::Text* announce = nullptr;
  engine::Text* ballAnnounce = nullptr;
  engine::Text* ballCount = nullptr;
  SecretTrailController* secretTrail = nullptr;
  SecretTrailController* rainbowTrail = nullptr;
  SecretTrailController* comboTrail = nullptr;
  std::array<GameObject*, kPowerupCount> powerupPlaces{};
  std::array<GameObject*, kPowerupCount> powerupIcons{};
  GameObject* rainbowPlace = nullptr;
  GameObject* dynamiteSprite = nullptr;
  ParticleEffect* dynamiteParticle = nullptr;
  GameObject* magnetAnimation = nullptr;
  GameObject* rewardedNextBall = nullptr;
  GameObject* offeredParent = nullptr;
  BallGridController* grid = nullptr;
};

// The themes' list, or null (logged) when the scene cannot be built at all.
const json* UsableThemes(const json& scene) {
  // Both refusals happen before any object exists, so the caller can report the failure without
  // having to undo a half-built scene.
  if (!scene.is_object()) {
    Log::Error("Scene: the scene is not a JSON object; nothing was built");
    return nullptr;
  }
  const auto themes = scene.find("themes");
  if (themes == scene.end() || !themes->is_array() || themes->empty()) {
    Log::Error("Scene: \"themes\" must list the themes' balls; nothing was built");
    return nullptr;
  }
  // Points into the caller's JSON, which must stay alive and unchanged while the themes are built.
  // The entries themselves are not checked here; BuildTheme copes with each one as it reads it.
  return &*themes;
}

void BuildServices(engine::Engine& engine) {
  // Telemetry first: it starts the analytics library, which must run before anything logs.
  engine.CreateObject("Telemetry").AddComponent<AnalyticsController>();
  engine.CreateObject("Config").AddComponent<ConfigManager>();
  engine.CreateObject("Ads").AddComponent<AdManager>();
  engine.CreateObject("Attribution").AddComponent<AttributionHandler>();
}

// The camera sizes itself before the input component projects the launcher.
void BuildCamera(engine::Engine& engine, const SceneSection& camera, Parts& parts) {
  GameObject& cameraObject = Place(engine, "Main Camera", camera.Vector("position", Vec3(0.0f, -1.6f, -10.0f)));
  auto& cam = cameraObject.AddComponent<engine::Camera>();
  auto& fit = cameraObject.AddComponent<CameraController>();
  fit.sizeMultiplier = camera.Float("sizeMultiplier", fit.sizeMultiplier, 0.1f, 1000.0f);
  fit.sizeMax = camera.Float("sizeMax", fit.sizeMax, 0.01f, 1000.0f);
  fit.keepTop = camera.Bool("keepTop", fit.keepTop);
  // Gives the camera a size from the scene as soon as it exists, before the controller beside it
  // has fitted anything.
  cam.orthographicSize = fit.sizeMultiplier;
  parts.camera = &cam;
}

// The interface: one canvas whose widgets keep presses from becoming drags, its loading panels
// and the big announcements' texts.
void BuildCanvas(engine::Engine& engine, Parts& parts) {
  GameObject& canvasObject = engine.CreateObject("Canvas");
  parts.canvasObject = &canvasObject;
  parts.canvas = &canvasObject.AddComponent<engine::Canvas>();
  UIController& ui = canvasObject.AddComponent<UIController>();
  parts.ui = &ui;
  // Both loading panels are created bare and hidden. HudBuilder later gives them their full-canvas
  // rectangle and press catcher and moves them above the widgets, keeping the hidden state set
  // here.
  ui.themeLoadingPanel = &engine.CreateObject("ThemeLoadingPanel", &canvasObject);
  ui.themeLoadingPanel->SetActive(false);
  ui.firstLoadingPanel = &engine.CreateObject("FirstLoadingPanel", &canvasObject);
  ui.firstLoadingPanel->SetActive(false);
  // HudBuilder finds the two announcers by these exact names to style them. Under another name
  // they would still reach the game controller, but without their size, place and outline.
  parts.comboText = &WorldText(engine, "ComboAnnouncerTxt", &canvasObject);
  parts.rainbowText = &WorldText(engine, "RainbowAnnouncerTxt", &canvasObject);
}

// The rainbow band and the radial shine, drawn on the canvas.
void BuildCanvasEffects(engine::Engine& engine, const SceneSection& effects, Parts& parts) {
  // Pattern and shine join the canvas before the HUD's panels do, and later children are drawn
  // over earlier ones, so both start out beneath the panels. Creating them after the HUD would
  // reverse that.
  GameObject& pattern = engine.CreateObject("RainbowPattern", parts.canvasObject);
  parts.rainbowPattern = &pattern.AddComponent<engine::RectTransform>();
  pattern.AddComponent<TexturedRenderer>();
  auto& rainbowTile = pattern.AddComponent<RainbowTileController>();
  rainbowTile.tileSpeed = effects.Float("rainbowTileSpeed", rainbowTile.tileSpeed);
  GameObject& shine = engine.CreateObject("RadialShine", parts.canvasObject);
  auto& shineController = shine.AddComponent<RadialShineController>();
  shineController.rotateSpeed = effects.Float("radialShineRotateSpeed", shineController.rotateSpeed);
  shineController.scaleDelay = effects.Float("radialShineScaleDelay", shineController.scaleDelay);
}

// One clip per sound effect the scene lists; an unknown type is left out.
void ReadClips(const SceneSection& audio, AudioManager& audioManager) {
  const json* clips = audio.Find("clips");
  if (!clips || !clips->is_array()) return;
  for (size_t i = 0; i < clips->size(); ++i) {
    const json& c = (*clips)[i];
    const SceneSection clip = SceneSection::Of(c, "audio.clips[" + std::to_string(i) + "]");
    // A missing type reads as an empty string, which matches no name in the table, so the entry
    // takes the same path as an unknown one.
    const std::string typeName = clip.String("type", std::string());
    auto it = std::find_if(kAudioNames.begin(), kAudioNames.end(),
                           [&](const AudioName& a) { return typeName == a.name; });
    if (it == kAudioNames.end()) {
      Log::Warning("Scene: audio.clips[" + std::to_string(i) + "] has no known type (\"" + typeName +
                   "\"); left out");
      continue;
    }
    AudioData data;
    data.type = it->type;
    const float length = clip.Float("length", 0.0f, 0.0f, 600.0f);
    // The clip's name falls back to the type's: an entry with nothing but the type Merge1 gets a
    // clip named Merge1 of length 0, at the default volume. The fallback is applied after the type
    // is known to be valid.
    data.clip = std::make_shared<engine::AudioClip>(clip.String("clip", typeName), length);
    data.volume = clip.Float("volume", data.volume, 0.0f, 4.0f);
    data.isLooping = clip.Bool("loop", data.isLooping);
    // Two entries of the same type are both kept, in the scene's order; nothing here merges or
    // replaces them.
    audioManager.clips.push_back(std::move(data));
  }
}

// Sound: a few players and one clip per effect, and the music's own player beside them.
void BuildAudio(engine::Engine& engine, const SceneSection& audio) {
  GameObject& audioObject = engine.CreateObject("Audio");
  auto& audioManager = audioObject.AddComponent<AudioManager>();
  audioManager.minPitch = audio.Float("minPitch", audioManager.minPitch, 0.1f, 10.0f);
  audioManager.maxPitch = audio.Float("maxPitch", audioManager.maxPitch, 0.1f, 10.0f);
  // At least one player is made whatever the scene says, so the manager is not left with an empty
  // list of sources.
  const int sourceCount = std::max(1, audio.Int("sources", 6, 1, 64));
  for (int i = 0; i < sourceCount; ++i) {
    GameObject& s = engine.CreateObject("Source" + std::to_string(i), &audioObject);
    audioManager.sources.push_back(&s.AddComponent<engine::AudioSource>());
  }
  ReadClips(audio, audioManager);
  GameObject& musicObject = engine.CreateObject("Music", &audioObject);
  auto& music = musicObject.AddComponent<MusicPlayer>();
  // Music gets a source that is not in the manager's list, so a sound effect picked from that list
  // cannot cut it off.
  music.source = &musicObject.AddComponent<engine::AudioSource>();
  music.volume = audio.Float("musicVolume", music.volume);
  music.duckTo = audio.Float("musicDuckTo", music.duckTo);
  // A callback rather than a value, because the theme can change after the build. It looks the
  // session up at each call and answers with the first theme while there is none.
  music.currentTheme = [] { return PlaySession::instance ? int(PlaySession::instance->PoolTheme()) : 0; };
}

void BuildTutorial(engine::Engine& engine, Parts& parts) {
  GameObject& tutorialObject = engine.CreateObject("Tutorial");
  auto& tutorial = tutorialObject.AddComponent<TutorialController>();
  // Only the empty holder is made here, hidden; the hints are built by HudBuilder, which takes the
  // controller by reference and so needs this step before it.
  tutorial.introTutorialObjects = &engine.CreateObject("IntroTutorialObjects", &tutorialObject);
  tutorial.introTutorialObjects->SetActive(false);
  parts.tutorial = &tutorial;
}

// The board: one closed static chain as walls (the themes' looks join it with the ball pool).
void BuildBoard(engine::Engine& engine, const SceneSection& board, Parts& parts) {
  GameObject& boardObject = engine.CreateObject("Board");
  parts.board = &boardObject;
  GameObject& walls = engine.CreateObject("Walls", &boardObject);
  walls.SetLayer(GameController::kWallLayer);
  auto& edge = walls.AddComponent<engine::EdgeCollider2D>();
  std::vector<Vec2> wallPoints;
  // A list over the cap leaves wallPoints empty, which leads to the default board below just as a
  // missing list does.
  if (const json* points = board.Find("walls"); points && points->is_array() && points->size() <= kMaxListLength)
    for (const json& p : *points) wallPoints.push_back(Vec2(board.VectorOf(p, "walls", Vec3(0.0f))));
  // Fewer than three corners cannot enclose an area. The default corners give a rectangle 10.7
  // wide, from -5.35 to 5.35, and 13.4 high, from -7.3 to 6.1.
  if (wallPoints.size() < 3) {
    Log::Warning("Scene: board.walls needs at least 3 corners; the default board is used");
    wallPoints = {{-5.35f, 6.1f}, {5.35f, 6.1f}, {5.35f, -7.3f}, {-5.35f, -7.3f}};
  }
  edge.SetPoints(wallPoints);
  // The loop joins the last corner to the first, so the scene lists each corner once and does not
  // repeat the first at the end.
  edge.SetLoop(true);
  engine::PhysicsMaterial2D wallMaterial;
  wallMaterial.bounciness = board.Float("wallBounciness", 0.8f, 0.0f, 1.0f);
  wallMaterial.friction = board.Float("wallFriction", 0.05f, 0.0f, 10.0f);
  edge.SetMaterial(wallMaterial);
}

// The launcher and its waiting slots.
void BuildLauncher(engine::Engine& engine, const SceneSection& launcher, Parts& parts) {
  GameObject& launcherObject = engine.CreateObject("Launcher");
  // The spawn location is made before the list of slots is looked at, since the step may return
  // early and WireGame dereferences it regardless.
  parts.spawn =
      &Place(engine, "SpawnLocation", launcher.Vector("spawnLocation", Vec3(0.0f, -6.6f, 0.0f)), &launcherObject);
  const float slotScale = launcher.Float("slotScale", 0.7f, 0.0f, 10.0f);
  const json* list = launcher.Find("nextBallLocations");
  if (!list || !list->is_array() || list->size() > kMaxListLength) return;
  for (const json& p : *list) {
    // The number comes from the slots made so far, so names run NextBall0, NextBall1 and on in the
    // scene's order, and the vector keeps that same order for the controller.
    GameObject& slot = Place(engine, ("NextBall" + std::to_string(parts.slots.size())).c_str(),
                             launcher.VectorOf(p, "nextBallLocations", Vec3(0.0f)), &launcherObject);
    slot.transform().SetLocalScale(Vec3(slotScale));
    parts.slots.push_back(&slot.transform());
  }
}

BallLayout ReadBallLayout(const SceneSection& ball) {
  // Each read passes the field's present value as its fallback, so the defaults stay in BallLayout
  // and are not repeated here.
  BallLayout layout;
  layout.radius = ball.Float("radius", layout.radius, 0.05f, 5.0f);
  layout.layer = ball.Int("layer", layout.layer, 0, 31);
  layout.tag = ball.String("tag", layout.tag);
  layout.mass = ball.Float("mass", layout.mass, 0.001f, 1000.0f);
  layout.linearDrag = ball.Float("linearDrag", layout.linearDrag, 0.0f, 100.0f);
  layout.angularDrag = ball.Float("angularDrag", layout.angularDrag, 0.0f, 100.0f);
  layout.material.bounciness = ball.Float("bounciness", layout.material.bounciness, 0.0f, 1.0f);
  layout.material.friction = ball.Float("friction", layout.material.friction, 0.0f, 10.0f);
  layout.continuous = ball.Bool("continuousCollision", layout.continuous);
  layout.magnetRadius = ball.Float("magnetRadius", layout.magnetRadius, 0.0f, 50.0f);
  return layout;
}

// One theme's board look and ball templates.
void BuildTheme(engine::Engine& engine, const json& theme, size_t i, const BallLayout& layout, BallPool& ballPool,
                GameObject& board) {
  // A reference into the pool's outer vector. It holds because BuildBallPool sizes that vector for
  // every theme before the first call; growing it during the loop would leave this dangling.
  std::vector<GameObject*>& set = ballPool.themePrefabs[i];
  const SceneSection t = SceneSection::Of(theme, "themes[" + std::to_string(i) + "]");
  const std::string themeName = t.String("name", std::string(ThemeName(ThemeType(int(i)))));
  // The look is created before the ball list is examined, so a theme with a bad list keeps its own
  // board and borrows just the balls. A theme named Ice without a board name gets IceBoard.
  GameObject& look = engine.CreateObject(t.String("board", themeName + "Board"), &board);
  ballPool.themeBoards[i] = &look;
  const Vec3 rotation = t.Vector("preDefinedRotation", Vec3(0.0f));
  const float z = t.Float("preDefinedZ", -1.0f);
  const json* names = t.Find("balls");
  // A wrong count is reported but not fatal: a list of 12 names still makes 12 templates. It is
  // the two checks after this that leave the set empty, for a list that is missing, is not an
  // array or is over the cap.
  if (!names || !names->is_array() || names->size() != size_t(kTemplatesPerTheme))
    Log::Warning("Scene: theme " + themeName + " should list " + std::to_string(kTemplatesPerTheme) +
                 " balls (types 0-14 and the rainbow ball)");
  if (!names || !names->is_array()) return;
  if (names->size() > kMaxListLength) return;
  for (const json& n : *names) {
    // The position in the list is the ball's type, so an entry that is not a string still gets a
    // template instead of being dropped, which would shift every type after it. The third entry of
    // a theme named Ice would be called Ice2.
    const std::string name = n.is_string() ? n.get<std::string>() : themeName + std::to_string(set.size());
    set.push_back(&BallTemplate(engine, name, layout, rotation, z));
  }
}

// The ball templates of every theme, and the pool that copies them. A theme the scene lacks
// plays on the first theme's balls and board.
void BuildBallPool(engine::Engine& engine, const Sections& s, const json& themes, Parts& parts) {
  // Read once, ahead of the themes, so the balls of every theme share one size, mass and bounce
  // and differ in name, rotation and depth.
  const BallLayout layout = ReadBallLayout(s.ball);
  GameObject& poolObject = engine.CreateObject("BallPool");
  auto& ballPool = poolObject.AddComponent<BallPool>();
  ballPool.maxObjectCount = s.pool.Int("maxObjectCount", ballPool.maxObjectCount, 1, 1000);
  ballPool.ballMovingThreshold = s.pool.Float("ballMovingThreshold", ballPool.ballMovingThreshold, 0.0f, 1000.0f);
  ballPool.rainbowBallType = s.pool.Int("rainbowBallType", ballPool.rainbowBallType, 0, kTemplatesPerTheme - 1);
  ballPool.ballsParent = &engine.CreateObject("Balls").transform();
  std::vector<std::vector<GameObject*>>& sets = ballPool.themePrefabs;
  // Both lists get their full length before any theme is built, because BuildTheme writes by
  // index. Empty sets and null boards mark what the passes below have to fill.
  sets.assign(size_t(kThemeCount), {});
  ballPool.themeBoards.assign(kThemeCount, nullptr);
  // Themes beyond kThemeCount are ignored, as no ThemeType would select them.
  for (size_t i = 0; i < themes.size() && i < size_t(kThemeCount); ++i)
    BuildTheme(engine, themes[i], i, layout, ballPool, *parts.board);
  if (themes.size() < size_t(kThemeCount))
    Log::Warning("Scene: fewer than " + std::to_string(kThemeCount) + " themes; the missing ones use the first");
  // Copies the pointers, not the templates, so a borrowed set is the very same balls; changing one
  // of its templates changes it for the first theme too. Starting at 1 leaves the first set as the
  // source.
  for (size_t i = 1; i < sets.size(); ++i)
    if (sets[i].empty()) sets[i] = sets[0];
  // The first board is there to lend: UsableThemes refuses an empty list, and BuildTheme creates a
  // look before it can return early.
  for (size_t i = 0; i < ballPool.themeBoards.size(); ++i)
    if (!ballPool.themeBoards[i]) ballPool.themeBoards[i] = ballPool.themeBoards[0];
  parts.ballPool = &ballPool;
}

// Aim line, arrow and ghost: hidden until a drag shows them.
void BuildAim(engine::Engine& engine, const SceneSection& effects, Parts& parts) {
  // The line and its tiler share one object, so hiding it hides both. The arrow and the ghost are
  // objects of their own and can be shown separately.
  GameObject& aimLineObject = engine.CreateObject("AimLine");
  parts.aimLine = &aimLineObject.AddComponent<LineRenderer>();
  parts.aimTiler = &aimLineObject.AddComponent<AimLineController>();
  parts.aimTiler->textureTileSpeed = effects.Float("aimLineTextureTileSpeed", parts.aimTiler->textureTileSpeed);
  aimLineObject.SetActive(false);
  parts.aimArrow = &engine.CreateObject("AimArrow");
  parts.aimArrow->SetActive(false);
  parts.aimGhost = &engine.CreateObject("AimGhost");
  parts.aimGhost->SetActive(false);
}

// The texts drawn on the board: the announcements over it and the ball counter under it.
void BuildBoardTexts(engine::Engine& engine, const SceneSection& places, Parts& parts) {
  parts.announce = &WorldText(engine, "AnnounceTxt");
  parts.ballAnnounce = &WorldText(engine, "BallAnnounceTxt");
  parts.ballCount = &WorldText(engine, "BallCountTxt");
  parts.ballCount->gameObject().transform().SetLocalPosition(places.Vector("ballCountTxt", Vec3(-1.1f, -8.4f, 0.0f)));
  // WorldText starts a text transparent, which suits announcements that appear for a moment; the
  // counter has to be readable from the start.
  parts.ballCount->SetAlpha(1.0f);
}

void BuildTrails(engine::Engine& engine, const SceneSection& effects, Parts& parts) {
  // Read once so that the three trails last equally long; they differ in name here, and the
  // controller tells them apart by the pointer each is stored in.
  const float trailDuration = effects.Float("trailDuration", 1.0f);
  parts.secretTrail = &Trail(engine, "SecretTrail", trailDuration);
  parts.rainbowTrail = &Trail(engine, "RainbowTrail", trailDuration);
  parts.comboTrail = &Trail(engine, "ComboTrail", trailDuration);
}

// Where the power-ups and offers show on and around the board: each power-up's counter place
// (where its pickups' trails land) and the icon there, the rainbow's place, the dynamite's
// sprite and blast, the magnet's animation and the next-ball offer's bubble.
void BuildEffectPlaces(engine::Engine& engine, const SceneSection& places, Parts& parts) {
  for (const PowerupInfo& p : kPowerups) {
    const auto [x, y, z] = p.place;
    const std::string name = std::string(p.name) + "Place";
    // The arrays are indexed by the power-up's type, not by its row in kPowerups, so the table may
    // be reordered freely. The temporary strings made for the key and the name live long enough:
    // the key's until the end of this statement, the name's in a local.
    parts.powerupPlaces[size_t(p.type)] =
        &Place(engine, name.c_str(), places.Vector(std::string(p.placeKey).c_str(), Vec3(x, y, z)));
  }
  parts.rainbowPlace = &Place(engine, "RainbowPlace", places.Vector("rainbowPlace", Vec3(0.0f, 7.4f, 0.0f)));
  // A second pass on purpose of order: all the places and the rainbow's come first, then the
  // icons. Objects are drawn in creation order, so merging the two loops would change what lies
  // over what.
  for (const PowerupInfo& p : kPowerups)
    parts.powerupIcons[size_t(p.type)] =
        &engine.CreateObject((std::string(p.name) + "Icon").c_str(), parts.powerupPlaces[size_t(p.type)]);
  parts.dynamiteSprite = &Place(engine, "DynamiteSprite", places.Vector("dynamiteSprite", Vec3(-4.8f, -8.1f, 0.0f)));
  parts.dynamiteSprite->SetActive(false);
  parts.dynamiteParticle = &engine.CreateObject("DynamiteParticle").AddComponent<ParticleEffect>();
  parts.magnetAnimation =
      &Place(engine, "MagnetAnimation", places.Vector("magnetAnimation", Vec3(0.0f, -6.6f, 0.0f)));
  parts.magnetAnimation->SetActive(false);
  parts.rewardedNextBall =
      &Place(engine, "RewardedNextBall", places.Vector("rewardedNextBall", Vec3(4.75f, -8.4f, 0.0f)));
  // The offered ball's parent is a child of the bubble, so hiding the bubble on the next line
  // hides whatever is put in it as well.
  parts.offeredParent = &engine.CreateObject("OfferedNextBallParent", parts.rewardedNextBall);
  parts.rewardedNextBall->SetActive(false);
}

// The display grid: one slot per ordinary type, away from the board.
void BuildDisplayGrid(engine::Engine& engine, const SceneSection& places, Parts& parts) {
  GameObject& gridObject = Place(engine, "BallGrid", places.Vector("ballGrid", Vec3(30.0f, 0.0f, 0.0f)));
  auto& grid = gridObject.AddComponent<BallGridController>();
  // Five columns and three rows, 1.2 apart, filling to the right and then down. Slot 7 is in
  // column 2 of row 1, at (2.4, -1.2) from the grid's origin, which by default lies at x = 30, far
  // outside the walls.
  for (int i = 0; i < kGridSlots; ++i)
    grid.slots.push_back(&Place(engine, ("Slot" + std::to_string(i)).c_str(),
                                Vec3(float(i % 5) * 1.2f, -float(i / 5) * 1.2f, 0.0f), &gridObject));
  parts.grid = &grid;
}

void BuildInput(engine::Engine& engine, const SceneSection& input, const Parts& parts) {
  GameObject& inputObject = engine.CreateObject("Input");
  auto& inputController = inputObject.AddComponent<InputController>();
  // Camera and canvas were both made by earlier steps; run before them, this would store null
  // pointers.
  inputController.mainCam = parts.camera;
  inputController.canvas = parts.canvas;
  inputController.sensivityMultiplier = input.Float("sensivityMultiplier", inputController.sensivityMultiplier);
  inputController.maxAllowedPower = input.Float("maxAllowedPower", inputController.maxAllowedPower, 0.0f, 10000.0f);
  inputController.shootThreshold = input.Float("shootThreshold", inputController.shootThreshold);
}

// The objects the game controller works with, from the steps before.
void WireGame(GameController& gc, const Parts& parts) {
  // Copies pointers out of the struct, which is gone once the build returns, while the objects
  // stay with the engine. The spawn location is dereferenced here, so the launcher must have been
  // built.
  gc.ballPool = parts.ballPool;
  gc.powerupPool = parts.pickups;
  gc.spawnLocation = &parts.spawn->transform();
  gc.nextBallLocations = parts.slots;
  gc.aimLine = parts.aimLine;
  gc.aimArrow = parts.aimArrow;
  gc.aimGhost = parts.aimGhost;
  gc.announceTxt = parts.announce;
  gc.ballAnnounceTxt = parts.ballAnnounce;
  gc.ballCountTxt = parts.ballCount;
  gc.aimLineTiler = parts.aimTiler;
  gc.comboAnnouncerTxt = parts.comboText;
  gc.rainbowAnnouncerTxt = parts.rainbowText;
  gc.rainbowPattern = parts.rainbowPattern;
  for (const PowerupInfo& p : kPowerups) {
    // A reference to the controller's own slot, so the writes land there. This fills the objects
    // of the slot; TunePowerups later fills the numbers of the same one.
    PowerupSlot& slot = gc.PowerupSlotOf(p.type);
    slot.place = parts.powerupPlaces[size_t(p.type)];
    slot.icon = parts.powerupIcons[size_t(p.type)];
  }
  gc.magnetAnimation = parts.magnetAnimation;
  gc.rainbowPlace = parts.rainbowPlace;
  gc.dynamiteSprite = parts.dynamiteSprite;
  gc.dynamiteParticle = parts.dynamiteParticle;
  gc.rewardedNextBall = parts.rewardedNextBall;
  gc.offeredNextBallParent = parts.offeredParent;
  gc.secretTrail = parts.secretTrail;
  gc.rainbowTrail = parts.rainbowTrail;
  gc.comboTrail = parts.comboTrail;
  gc.ballGrid = parts.grid;
}

// The shot, the queue and its bank, the last chance.
void TuneShots(GameController& gc, const SceneSection& game) {
  // In the tuning steps the controller's present value serves as the fallback, so a key the scene
  // leaves out keeps the controller's own default.
  gc.aimLineLength = game.Float("aimLineLength", gc.aimLineLength);
  gc.shootPower = game.Float("shootPower", gc.shootPower, 0.0f, 1000.0f);
  gc.startingBallCount = game.Int("startingBallCount", gc.startingBallCount, 0, 100);
  // At least 1, because the ball on the launcher is counted along with the waiting ones. The value
  // is provisional: FitQueueToSlots may lower it once all the tuning is done.
  gc.maxBallCount = game.Int("maxBallCount", gc.maxBallCount, 1, 100);
  gc.limitBallCountToStartingValue = game.Bool("limitBallCountToStartingValue", gc.limitBallCountToStartingValue);
  gc.bankExtraBalls = game.Bool("bankExtraBalls", gc.bankExtraBalls);
  gc.bankCapacity = game.Int("bankCapacity", gc.bankCapacity, 0, GameSaveData::kMaxCounter);
  gc.lastChanceSeconds = game.Float("lastChanceSeconds", gc.lastChanceSeconds, 0.0f, 60.0f);
}

// When pickups come, how often, and for how long.
void TunePickups(GameController& gc, const SceneSection& game) {
  gc.powerupsAfterMerges = game.Int("powerupsAfterMerges", gc.powerupsAfterMerges, 0, 1000);
  // A percentage, hence the limits of 0 and 100; 0 is a valid setting, not a missing one.
  gc.powerupPercentagePerSpawn = game.Float("powerupPercentagePerSpawn", gc.powerupPercentagePerSpawn, 0.0f, 100.0f);
  gc.powerupDuration = game.Float("powerupDuration", gc.powerupDuration, 0.0f, 3600.0f);
}

// Where the rainbow's stripe sweeps from and to, in canvas units.
void TuneRainbowStripe(GameController& gc, const SceneSection& game) {
  gc.rainbowStripeFrom = game.Float("rainbowStripeFrom", gc.rainbowStripeFrom, -5000.0f, 5000.0f);
  gc.rainbowStripeTo = game.Float("rainbowStripeTo", gc.rainbowStripeTo, -5000.0f, 5000.0f);
}

// Combos and the spawned balls' weights.
void TuneMerges(GameController& gc, const SceneSection& game) {
  gc.comboTimeThreshold = game.Float("comboTimeThreshold", gc.comboTimeThreshold, 0.0f, 3600.0f);
  gc.comboIncreaseAmounts = game.Floats("comboIncreaseAmounts", gc.comboIncreaseAmounts);
  // A short list is padded to five so that each of those steps has an amount: 1, 2 becomes 1, 2,
  // 0, 0, 0. A longer list is kept as it is.
  if (gc.comboIncreaseAmounts.size() < 5) {
    Log::Warning("Scene: game.comboIncreaseAmounts needs 5 amounts; the missing ones add nothing");
    gc.comboIncreaseAmounts.resize(5, 0.0f);
  }
  gc.ballSpawnRates = game.Floats("ballSpawnRates", gc.ballSpawnRates);
  // The length is tested first, so the first weight is not read from an empty list. Unlike the
  // combo amounts, the weights are reported and then kept as the scene gave them.
  if (gc.ballSpawnRates.size() < 15 || gc.ballSpawnRates[0] <= 0.0f ||
      std::any_of(gc.ballSpawnRates.begin(), gc.ballSpawnRates.end(), [](float w) { return w < 0.0f; }))
    Log::Warning("Scene: game.ballSpawnRates should hold 15 weights >= 0 with a positive first one");
}

// Each power-up's share of the pickups and its starting stock, the blast and the pull, and
// the next-ball offer's rate.
void TunePowerups(GameController& gc, const SceneSection& game) {
  for (const PowerupInfo& p : kPowerups) {
    PowerupSlot& slot = gc.PowerupSlotOf(p.type);
    // The key comes from the power-up's row in kPowerups, so a new row is read here without a
    // change to this loop. It is copied into a string because the reader takes a null-terminated
    // name.
    slot.frequency = game.Float(std::string(p.frequencyKey).c_str(), slot.frequency, 0.0f, 100.0f);
    slot.startingCount =
        game.Int(std::string(p.startingKey).c_str(), slot.startingCount, 0, GameSaveData::kMaxStock);
  }
  gc.dynamiteForce = game.Float("dynamiteForce", gc.dynamiteForce);
  gc.magnetForce = game.Float("magnetForce", gc.magnetForce);
  gc.offerRewardedNextBallRate = game.Float("offerRewardedNextBallRate", gc.offerRewardedNextBallRate, 0.0f, 100.0f);
}

// The balls a new game starts with on the board, and where balls may stand on it.
void TuneBoard(GameController& gc, const SceneSection& game, const SceneSection& board) {
  for (const float type : game.Floats("startingBoardBalls", {})) {
    // The range is tested before the cast, as converting a float that does not fit an int is
    // undefined. The last test rejects fractions: 3 passes, 3.5 becomes 3 and differs, and 15, the
    // rainbow ball, fails the upper bound.
    const bool ordinary = type >= 0.0f && type < float(kTemplatesPerTheme - 1) && type == float(int(type));
    // Good entries are added in order, repeats included, so a type listed twice puts two such
    // balls on the list; a bad entry costs no more than itself.
    if (ordinary) gc.startingBoardBalls.push_back(int(type));
    else Log::Warning("Scene: game.startingBoardBalls holds " + std::to_string(type) + ", not a ball type 0-14; left out");
  }
  // The reader deals in three components, so the two-dimensional limits are widened with a zero
  // for the fallback and cut back afterwards.
  gc.boardMin = Vec2(board.Vector("ballCentreMin", Vec3(gc.boardMin, 0.0f)));
  gc.boardMax = Vec2(board.Vector("ballCentreMax", Vec3(gc.boardMax, 0.0f)));
}

// The queue never holds more waiting balls than the launcher has slots for.
void FitQueueToSlots(GameController& gc, size_t slots) {
  // One ball is on the launcher, so maxBallCount - 1 of them wait. With 3 slots and a maximum of
  // 5, four would wait, and the maximum is cut to 4. Spare slots change nothing.
  if (int(slots) >= gc.maxBallCount - 1) return;
  Log::Warning("Scene: launcher.nextBallLocations has " + std::to_string(slots) + " slots for " +
               std::to_string(gc.maxBallCount - 1) + " waiting balls; the queue is cut to fit");
  gc.maxBallCount = int(slots) + 1;
}

void BuildGame(engine::Engine& engine, const Sections& s, const Parts& parts) {
  auto& gc = engine.CreateObject("Game").AddComponent<GameController>();
  // Wiring and tuning write different fields, but the fit to the slots has to stay last: it
  // compares against the maximum that TuneShots reads.
  WireGame(gc, parts);
  TuneShots(gc, s.game);
  TunePickups(gc, s.game);
  TuneRainbowStripe(gc, s.game);
  TuneMerges(gc, s.game);
  TunePowerups(gc, s.game);
  TuneBoard(gc, s.game, s.board);
  FitQueueToSlots(gc, parts.slots.size());
}

}  // namespace

float SceneBuilder::TallestAspect(const json& scene) {
  // A scene without a screen section, or one that is not an object, answers 0, which Build takes
  // as no taller screen allowed. The check also lets a caller ask before Build has judged the
  // scene.
  if (!scene.is_object() || !scene.contains("screen")) return 0.0f;
  return SceneSection(scene, "screen").Float("tallestAspect", 0.0f, 0.0f, 3.0f);
}

bool SceneBuilder::Build(engine::Engine& engine, const json& scene) {
  // Returning here leaves the engine as it was: no load has begun, and gravity and canvas settings
  // are untouched.
  const json* themes = UsableThemes(scene);
  if (!themes) return false;
  // A caller may already have a load open around this one. In that case it is left open at the end
  // too, so that the caller closes it after adding whatever else belongs to it.
  const bool ownLoad = !engine.loading();
  if (ownLoad) engine.BeginLoad();
  const Sections s(scene);
  // Without an entry the world has no gravity, which fits a board seen from above.
  engine.physics().SetGravity(Vec2(s.physics.Vector("gravity", Vec3(0.0f))));

  // In creation order, which the objects' order on the board and in the frame follows.
  Parts parts;
  BuildServices(engine);
  BuildCamera(engine, s.camera, parts);
  // A window may take a logical screen taller than 9:16 (app/GameWindow); the HUD then spreads
  // over its height at the same size.
  engine.canvasKeepsWidth = SceneBuilder::TallestAspect(scene) > 0.0f;
  BuildCanvas(engine, parts);
  BuildCanvasEffects(engine, s.effects, parts);
  BuildAudio(engine, s.audio);
  BuildTutorial(engine, parts);
  // Dereferences the canvas, the interface and the tutorial, so all three steps above must have
  // run. It also looks up the announcers and loading panels that BuildCanvas made.
  HudBuilder::Build(engine, scene, *parts.canvasObject, *parts.ui, *parts.tutorial);
  engine.CreateObject("SaveManager").AddComponent<GameSaveManager>();
  BuildBoard(engine, s.board, parts);
  BuildLauncher(engine, s.launcher, parts);
  // Needs the board, as each theme's look is created as its child.
  BuildBallPool(engine, s, *themes, parts);
  // Has to come before BuildGame, which copies this pointer into the controller; until this line
  // it is null.
  parts.pickups = &PickupTemplates::Build(engine, scene);
  BuildAim(engine, s.effects, parts);
  BuildBoardTexts(engine, s.places, parts);
  BuildTrails(engine, s.effects, parts);
  BuildEffectPlaces(engine, s.places, parts);
  BuildDisplayGrid(engine, s.places, parts);
  BuildInput(engine, s.input, parts);
  // Last of the steps because it takes the struct as read-only and hands on what it finds;
  // anything built after it would not reach the controller.
  BuildGame(engine, s, parts);

  if (ownLoad) engine.EndLoad();
  return true;
}
