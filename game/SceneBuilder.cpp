#include "game/SceneBuilder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ads/AdManager.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "board/MagnetController.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CircleCollider2D.h"
#include "engine/EdgeCollider2D.h"
#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/GameObject.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Physics2D.h"
#include "engine/RectTransform.h"
#include "engine/Rigidbody2D.h"
#include "engine/Text.h"
#include "engine/Transform.h"
#include "game/GameController.h"
#include "game/GameSaveManager.h"
#include "powerups/BallGridController.h"
#include "powerups/CollectablePool.h"
#include "powerups/PickupTemplates.h"
#include "presentation/AimLineController.h"
#include "presentation/AudioManager.h"
#include "presentation/MusicPlayer.h"
#include "presentation/CameraController.h"
#include "presentation/HudBuilder.h"
#include "presentation/InputController.h"
#include "presentation/LineRenderer.h"
#include "presentation/ParticleEffect.h"
#include "presentation/RadialShineController.h"
#include "presentation/RainbowTileController.h"
#include "presentation/SecretTrailController.h"
#include "presentation/TexturedRenderer.h"
#include "presentation/TutorialController.h"
#include "presentation/UIController.h"
#include "services/AttributionHandler.h"
#include "services/AnalyticsController.h"
#include "services/ConfigManager.h"

using engine::GameObject;
using engine::Log;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace {

constexpr int kTemplatesPerTheme = 16;
constexpr float kMaxNumber = 1.0e6f;
constexpr size_t kMaxListLength = 4096;
constexpr int kGridSlots = 15;

// Reads one value of a section; a value of the wrong kind is logged and the default kept.
class Section {
public:
  Section(const json& root, std::string name) : _name(std::move(name)) {
    if (auto it = root.find(_name); it != root.end()) {
      if (it->is_object()) _object = &*it;
      else Log::Warning("Scene: \"" + _name + "\" is not an object; its defaults are used");
    }
  }
  // A section that is itself an element of a list.
  static Section Of(const json& object, std::string name) {
    Section s(std::move(name));
    if (object.is_object()) s._object = &object;
    else Log::Warning("Scene: \"" + s._name + "\" is not an object; its defaults are used");
    return s;
  }

  // Numbers must be finite and inside their range (by default +-1e6, beyond any value the
  // scene means); anything else is logged and the default kept.
  float Float(const char* key, float fallback, float lo = -kMaxNumber, float hi = kMaxNumber) const {
    const json* v = Find(key);
    if (!v) return fallback;
    float out = fallback;
    if (engine::FitNumber(*v, lo, hi, out) != engine::NumberFit::Fits) return Wrong(key, RangeText("a number", lo, hi), fallback);
    return out;
  }
  int Int(const char* key, int fallback, int lo = -int(kMaxNumber), int hi = int(kMaxNumber)) const {
    const json* v = Find(key);
    if (!v) return fallback;
    int out = fallback;
    if (engine::FitNumber(*v, lo, hi, out) != engine::NumberFit::Fits)
      return Wrong(key, RangeText("a whole number", lo, hi), fallback);
    return out;
  }
  bool Bool(const char* key, bool fallback) const {
    const json* v = Find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) return Wrong(key, "true or false", fallback);
    return v->get<bool>();
  }
  std::string String(const char* key, const std::string& fallback) const {
    const json* v = Find(key);
    if (!v) return fallback;
    if (!v->is_string()) return Wrong(key, "a string", fallback);
    return v->get<std::string>();
  }
  std::vector<float> Floats(const char* key, std::vector<float> fallback, float lo = -kMaxNumber,
                            float hi = kMaxNumber) const {
    const json* v = Find(key);
    if (!v) return fallback;
    std::vector<float> out;
    if (v->is_array() && v->size() <= kMaxListLength)
      for (const json& e : *v) {
        float f = 0.0f;
        if (engine::FitNumber(e, lo, hi, f) != engine::NumberFit::Fits) break;
        out.push_back(f);
      }
    if (!v->is_array() || out.size() != v->size())
      return Wrong(key, RangeText("an array of numbers", lo, hi), std::move(fallback));
    return out;
  }
  Vec3 Vector(const char* key, Vec3 fallback) const {
    const json* v = Find(key);
    return v ? VectorOf(*v, key, fallback) : fallback;
  }
  Vec3 VectorOf(const json& v, const std::string& what, Vec3 fallback) const {
    Vec3 out(0.0f);
    if (!v.is_array() || v.size() < 2 || v.size() > 3 ||
        !std::all_of(v.begin(), v.end(), [](const json& e) {
          float f = 0.0f;
          return engine::FitNumber(e, -kMaxNumber, kMaxNumber, f) == engine::NumberFit::Fits;
        }))
      return Wrong(what.c_str(), "an array of 2 or 3 numbers within +-1e6", fallback);
    for (size_t i = 0; i < v.size(); ++i) engine::FitNumber(v[i], -kMaxNumber, kMaxNumber, out[int(i)]);
    return out;
  }
  const json* Find(const char* key) const {
    if (!_object) return nullptr;
    auto it = _object->find(key);
    return it == _object->end() ? nullptr : &*it;
  }

private:
  explicit Section(std::string name) : _name(std::move(name)) {}
  template <class T>
  T Wrong(const char* key, const std::string& expected, T fallback) const {
    Log::Warning("Scene: " + _name + "." + key + " should be " + expected + "; the default is used");
    return fallback;
  }
  template <class T>
  static std::string RangeText(const char* what, T lo, T hi) {
    auto text = [](T v) {
      std::string t = std::to_string(v);
      if constexpr (std::is_floating_point_v<T>) {
        t.erase(t.find_last_not_of('0') + 1);
        if (!t.empty() && t.back() == '.') t.pop_back();
      }
      return t;
    };
    return std::string(what) + " from " + text(lo) + " to " + text(hi);
  }

  std::string _name;
  const json* _object = nullptr;
};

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
  for (size_t i = 0; i < kAudioNames.size(); ++i)
    if (!kAudioNames[i].name || kAudioNames[i].type != AudioType(int(i))) return false;
  return true;
}
static_assert(AudioNamesComplete(), "kAudioNames names every AudioType once, in AudioType order");

GameObject& Place(engine::Engine& engine, const char* name, Vec3 position, GameObject* parent = nullptr) {
  GameObject& o = engine.CreateObject(name, parent);
  o.transform().SetLocalPosition(position);
  return o;
}

engine::Text& WorldText(engine::Engine& engine, const char* name, GameObject* parent = nullptr) {
  GameObject& o = engine.CreateObject(name, parent);
  auto& text = o.AddComponent<engine::Text>();
  text.raycastTarget = false;
  text.alignment = engine::TextAnchor::MiddleCenter;
  text.SetAlpha(0.0f);
  return text;
}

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

struct BallLayout {
  float radius = 0.5f;
  int layer = GameController::kBallLayer;
  std::string tag = "Ball";
  float mass = 1.0f;
  float linearDrag = 1.0f;
  float angularDrag = 1.0f;
  engine::PhysicsMaterial2D material;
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
  rb.SetBodyType(engine::RigidbodyType2D::Kinematic);
  rb.SetMass(layout.mass);
  rb.SetLinearDrag(layout.linearDrag);
  rb.SetAngularDrag(layout.angularDrag);
  rb.SetGravityScale(0.0f);
  // Balls turn only as the ball component rolls them, so pucks keep their face.
  rb.SetFreezeRotation(true);
  rb.SetCollisionDetection(layout.continuous ? engine::CollisionDetectionMode2D::Continuous
                                             : engine::CollisionDetectionMode2D::Discrete);
  auto& circle = t.AddComponent<engine::CircleCollider2D>();
  circle.SetRadius(layout.radius);
  circle.SetMaterial(layout.material);
  auto& ball = t.AddComponent<BallController>();
  ball.preDefinedRotation = rotation;
  ball.preDefinedZ = preDefinedZ;
  t.transform().SetLocalEulerAngles(rotation);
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

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    parts.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::optional<size_t> IndexOf(const std::string& s) {
  if (s.empty() || s.size() > 8 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return size_t(std::stoul(s));
}

// The kind a value must keep: numbers stay numbers (int or float), and so on.
const char* KindOf(const json& v) {
  if (v.is_number()) return "a number";
  if (v.is_boolean()) return "true or false";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "an array";
  if (v.is_object()) return "an object";
  return "null";
}

}  // namespace

bool SceneBuilder::ApplyOverride(json& scene, std::string_view path, std::string_view value) {
  const std::string shown(path);
  const auto fail = [&](const std::string& why) {
    Log::Error("Scene override " + shown + ": " + why);
    return false;
  };
  if (!scene.is_object()) return fail("the scene is not an object");
  std::vector<std::string> parts = SplitPath(path);
  if (std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
    return fail("the path has an empty part");
  if (!scene.contains(parts.front())) {
    // A key alone: the one section that holds it.
    std::vector<std::string> holders;
    for (auto it = scene.begin(); it != scene.end(); ++it)
      if (it.value().is_object() && it.value().contains(parts.front())) holders.push_back(it.key());
    if (holders.empty()) return fail("no section of the scene has \"" + parts.front() + "\"");
    if (holders.size() > 1) {
      std::string all;
      for (const std::string& h : holders) all += (all.empty() ? "" : ", ") + h;
      return fail("\"" + parts.front() + "\" is in several sections (" + all + "); name the section");
    }
    parts.insert(parts.begin(), holders.front());
  }
  json* at = &scene;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& p = parts[i];
    const std::optional<size_t> index = IndexOf(p);
    if (at->is_object() && at->contains(p)) at = &(*at)[p];
    else if (at->is_array() && index && *index < at->size()) at = &(*at)[*index];
    else return fail("the scene has no \"" + p + "\" there");
  }
  json parsed = json::parse(value, nullptr, false);
  if (parsed.is_discarded()) parsed = std::string(value);
  const std::string& last = parts.back();
  json* target = nullptr;
  if (at->is_array()) {
    const std::optional<size_t> index = IndexOf(last);
    if (!index || *index >= at->size())
      return fail("\"" + last + "\" is not an element of an array of " + std::to_string(at->size()));
    target = &(*at)[*index];
  } else if (at->is_object()) {
    if (!at->contains(last)) {
      Log::Warning("Scene override " + shown + ": not in the scene file; added");
      (*at)[last] = std::move(parsed);
      return true;
    }
    target = &(*at)[last];
  } else {
    return fail("\"" + parts[parts.size() - 2] + "\" holds no values");
  }
  if (std::string_view(KindOf(*target)) != KindOf(parsed))
    return fail("\"" + std::string(value) + "\" is not " + KindOf(*target) + " like the value it replaces");
  *target = std::move(parsed);
  return true;
}

std::optional<json> SceneBuilder::LoadFile(const std::filesystem::path& file) {
  std::optional<std::string> text = engine::Files::ReadFile(file);
  if (!text) {
    Log::Error("Scene: cannot read " + file.string());
    return std::nullopt;
  }
  return engine::ParseJson(*text, "Scene " + file.filename().string());
}

bool SceneBuilder::Build(engine::Engine& engine, const json& scene) {
  if (!scene.is_object()) {
    Log::Error("Scene: the scene is not a JSON object; nothing was built");
    return false;
  }
  const auto themesIt = scene.find("themes");
  if (themesIt == scene.end() || !themesIt->is_array() || themesIt->empty()) {
    Log::Error("Scene: \"themes\" must list the themes' balls; nothing was built");
    return false;
  }
  const bool ownLoad = !engine.loading();
  if (ownLoad) engine.BeginLoad();

  const Section physics(scene, "physics");
  const Section camera(scene, "camera");
  const Section board(scene, "board");
  const Section launcher(scene, "launcher");
  const Section ballSection(scene, "ball");
  const Section pool(scene, "ballPool");
  const Section game(scene, "game");
  const Section input(scene, "input");
  const Section audio(scene, "audio");
  const Section effects(scene, "effects");
  const Section places(scene, "places");

  const Vec3 gravity = physics.Vector("gravity", Vec3(0.0f));
  engine.physics().SetGravity(Vec2(gravity));

  // Telemetry first: it starts the analytics library, which must run before anything logs.
  engine.CreateObject("Telemetry").AddComponent<AnalyticsController>();
  engine.CreateObject("Config").AddComponent<ConfigManager>();
  engine.CreateObject("Ads").AddComponent<AdManager>();
  engine.CreateObject("Attribution").AddComponent<AttributionHandler>();

  // The camera sizes itself before the input component projects the launcher.
  GameObject& cameraObject = Place(engine, "Main Camera", camera.Vector("position", Vec3(0.0f, -1.6f, -10.0f)));
  auto& cam = cameraObject.AddComponent<engine::Camera>();
  auto& cameraController = cameraObject.AddComponent<CameraController>();
  cameraController.sizeMultiplier = camera.Float("sizeMultiplier", 5.75f, 0.1f, 1000.0f);
  cameraController.sizeMax = camera.Float("sizeMax", 1.0f, 0.01f, 1000.0f);
  cam.orthographicSize = cameraController.sizeMultiplier;

  // The interface: one canvas whose widgets keep presses from becoming drags.
  GameObject& canvasObject = engine.CreateObject("Canvas");
  auto& canvas = canvasObject.AddComponent<engine::Canvas>();
  auto& ui = canvasObject.AddComponent<UIController>();
  ui.themeLoadingPanel = &engine.CreateObject("ThemeLoadingPanel", &canvasObject);
  ui.themeLoadingPanel->SetActive(false);
  ui.firstLoadingPanel = &engine.CreateObject("FirstLoadingPanel", &canvasObject);
  ui.firstLoadingPanel->SetActive(false);
  engine::Text& comboText = WorldText(engine, "ComboAnnouncerTxt", &canvasObject);
  engine::Text& rainbowText = WorldText(engine, "RainbowAnnouncerTxt", &canvasObject);
  GameObject& pattern = engine.CreateObject("RainbowPattern", &canvasObject);
  auto& patternRect = pattern.AddComponent<engine::RectTransform>();
  pattern.AddComponent<TexturedRenderer>();
  pattern.AddComponent<RainbowTileController>().tileSpeed = effects.Float("rainbowTileSpeed", 1.0f);
  GameObject& shine = engine.CreateObject("RadialShine", &canvasObject);
  auto& shineController = shine.AddComponent<RadialShineController>();
  shineController.rotateSpeed = effects.Float("radialShineRotateSpeed", 30.0f);
  shineController.scaleDelay = effects.Float("radialShineScaleDelay", 0.5f);

  // Sound: a few players and one clip per effect.
  GameObject& audioObject = engine.CreateObject("Audio");
  auto& audioManager = audioObject.AddComponent<AudioManager>();
  audioManager.minPitch = audio.Float("minPitch", 0.9f, 0.1f, 10.0f);
  audioManager.maxPitch = audio.Float("maxPitch", 1.1f, 0.1f, 10.0f);
  const int sourceCount = std::max(1, audio.Int("sources", 6, 1, 64));
  for (int i = 0; i < sourceCount; ++i) {
    GameObject& s = engine.CreateObject("Source" + std::to_string(i), &audioObject);
    audioManager.sources.push_back(&s.AddComponent<engine::AudioSource>());
  }
  if (const json* clips = audio.Find("clips"); clips && clips->is_array()) {
    for (size_t i = 0; i < clips->size(); ++i) {
      const json& c = (*clips)[i];
      const Section clip = Section::Of(c, "audio.clips[" + std::to_string(i) + "]");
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
      data.clip = std::make_shared<engine::AudioClip>(clip.String("clip", typeName), length);
      data.volume = clip.Float("volume", data.volume, 0.0f, 4.0f);
      data.isLooping = clip.Bool("loop", data.isLooping);
      audioManager.clips.push_back(std::move(data));
    }
  }

  // Music: its own player, beside the effects' ones.
  GameObject& musicObject = engine.CreateObject("Music", &audioObject);
  auto& music = musicObject.AddComponent<MusicPlayer>();
  music.source = &musicObject.AddComponent<engine::AudioSource>();
  music.volume = audio.Float("musicVolume", 0.45f);
  music.duckTo = audio.Float("musicDuckTo", 0.4f);

  GameObject& tutorialObject = engine.CreateObject("Tutorial");
  auto& tutorial = tutorialObject.AddComponent<TutorialController>();
  tutorial.introTutorialObjects = &engine.CreateObject("IntroTutorialObjects", &tutorialObject);
  tutorial.introTutorialObjects->SetActive(false);

  HudBuilder::Build(engine, scene, canvasObject, ui, tutorial);

  engine.CreateObject("SaveManager").AddComponent<GameSaveManager>();

  // The board: one closed static chain as walls, and one look per theme.
  GameObject& boardObject = engine.CreateObject("Board");
  GameObject& walls = engine.CreateObject("Walls", &boardObject);
  walls.SetLayer(GameController::kWallLayer);
  auto& edge = walls.AddComponent<engine::EdgeCollider2D>();
  std::vector<Vec2> wallPoints;
  if (const json* points = board.Find("walls"); points && points->is_array() && points->size() <= kMaxListLength)
    for (const json& p : *points) wallPoints.push_back(Vec2(board.VectorOf(p, "walls", Vec3(0.0f))));
  if (wallPoints.size() < 3) {
    Log::Warning("Scene: board.walls needs at least 3 corners; the default board is used");
    wallPoints = {{-5.35f, 6.1f}, {5.35f, 6.1f}, {5.35f, -7.3f}, {-5.35f, -7.3f}};
  }
  edge.SetPoints(wallPoints);
  edge.SetLoop(true);
  engine::PhysicsMaterial2D wallMaterial;
  wallMaterial.bounciness = board.Float("wallBounciness", 0.8f, 0.0f, 1.0f);
  wallMaterial.friction = board.Float("wallFriction", 0.05f, 0.0f, 10.0f);
  edge.SetMaterial(wallMaterial);

  // The launcher and its waiting slots.
  GameObject& launcherObject = engine.CreateObject("Launcher");
  GameObject& spawn = Place(engine, "SpawnLocation", launcher.Vector("spawnLocation", Vec3(0.0f, -6.6f, 0.0f)),
                            &launcherObject);
  std::vector<engine::Transform*> slots;
  const float slotScale = launcher.Float("slotScale", 0.7f, 0.0f, 10.0f);
  if (const json* list = launcher.Find("nextBallLocations"); list && list->is_array() && list->size() <= kMaxListLength) {
    for (const json& p : *list) {
      GameObject& slot = Place(engine, ("NextBall" + std::to_string(slots.size())).c_str(),
                               launcher.VectorOf(p, "nextBallLocations", Vec3(0.0f)), &launcherObject);
      slot.transform().SetLocalScale(Vec3(slotScale));
      slots.push_back(&slot.transform());
    }
  }

  // Ball templates of every theme, and the pool that copies them.
  BallLayout layout;
  layout.radius = ballSection.Float("radius", 0.5f, 0.05f, 5.0f);
  layout.layer = ballSection.Int("layer", GameController::kBallLayer, 0, 31);
  layout.tag = ballSection.String("tag", "Ball");
  layout.mass = ballSection.Float("mass", 1.0f, 0.001f, 1000.0f);
  layout.linearDrag = ballSection.Float("linearDrag", 1.1f, 0.0f, 100.0f);
  layout.angularDrag = ballSection.Float("angularDrag", 1.0f, 0.0f, 100.0f);
  layout.material.bounciness = ballSection.Float("bounciness", 0.5f, 0.0f, 1.0f);
  layout.material.friction = ballSection.Float("friction", 0.1f, 0.0f, 10.0f);
  layout.continuous = ballSection.Bool("continuousCollision", true);
  layout.magnetRadius = ballSection.Float("magnetRadius", 3.0f, 0.0f, 50.0f);

  GameObject& poolObject = engine.CreateObject("BallPool");
  auto& ballPool = poolObject.AddComponent<BallPool>();
  ballPool.maxObjectCount = pool.Int("maxObjectCount", 20, 1, 1000);
  ballPool.ballMovingThreshold = pool.Float("ballMovingThreshold", 0.1f, 0.0f, 1000.0f);
  ballPool.rainbowBallType = pool.Int("rainbowBallType", 15, 0, kTemplatesPerTheme - 1);
  ballPool.ballsParent = &engine.CreateObject("Balls").transform();
  std::vector<std::vector<GameObject*>>& sets = ballPool.themePrefabs;
  sets.assign(size_t(kThemeCount), {});
  ballPool.themeBoards.assign(kThemeCount, nullptr);
  for (size_t i = 0; i < themesIt->size() && i < size_t(kThemeCount); ++i) {
    const json& theme = (*themesIt)[i];
    const Section t = Section::Of(theme, "themes[" + std::to_string(i) + "]");
    const std::string themeName = t.String("name", std::string(ThemeName(ThemeType(int(i)))));
    GameObject& look = engine.CreateObject(t.String("board", themeName + "Board"), &boardObject);
    ballPool.themeBoards[i] = &look;
    const Vec3 rotation = t.Vector("preDefinedRotation", Vec3(0.0f));
    const float z = t.Float("preDefinedZ", -1.0f);
    const json* names = t.Find("balls");
    if (!names || !names->is_array() || names->size() != size_t(kTemplatesPerTheme))
      Log::Warning("Scene: theme " + themeName + " should list " + std::to_string(kTemplatesPerTheme) +
                   " balls (types 0-14 and the rainbow ball)");
    if (!names || !names->is_array()) continue;
    if (names->size() > kMaxListLength) continue;
    for (const json& n : *names) {
      const std::string name = n.is_string() ? n.get<std::string>() : themeName + std::to_string(sets[i].size());
      sets[i].push_back(&BallTemplate(engine, name, layout, rotation, z));
    }
  }
  if (themesIt->size() < size_t(kThemeCount))
    Log::Warning("Scene: fewer than " + std::to_string(kThemeCount) + " themes; the missing ones use the first");
  for (size_t i = 1; i < sets.size(); ++i)
    if (sets[i].empty()) sets[i] = sets[0];
  for (size_t i = 0; i < ballPool.themeBoards.size(); ++i)
    if (!ballPool.themeBoards[i]) ballPool.themeBoards[i] = ballPool.themeBoards[0];

  auto& collectables = PickupTemplates::Build(engine, scene);

  // Aim line, arrow and ghost: hidden until a drag shows them.
  GameObject& aimLineObject = engine.CreateObject("AimLine");
  auto& aimLine = aimLineObject.AddComponent<LineRenderer>();
  auto& aimTiler = aimLineObject.AddComponent<AimLineController>();
  aimTiler.textureTileSpeed = effects.Float("aimLineTextureTileSpeed", 0.1f);
  aimLineObject.SetActive(false);
  GameObject& aimArrow = engine.CreateObject("AimArrow");
  aimArrow.SetActive(false);
  GameObject& aimGhost = engine.CreateObject("AimGhost");
  aimGhost.SetActive(false);

  engine::Text& announce = WorldText(engine, "AnnounceTxt");
  engine::Text& ballAnnounce = WorldText(engine, "BallAnnounceTxt");
  engine::Text& ballCount = WorldText(engine, "BallCountTxt");
  ballCount.gameObject().transform().SetLocalPosition(places.Vector("ballCountTxt", Vec3(-1.1f, -8.4f, 0.0f)));
  ballCount.SetAlpha(1.0f);

  const float trailDuration = effects.Float("trailDuration", 1.0f);
  auto& secretTrail = Trail(engine, "SecretTrail", trailDuration);
  auto& rainbowTrail = Trail(engine, "RainbowTrail", trailDuration);
  auto& comboTrail = Trail(engine, "ComboTrail", trailDuration);

  // Each power-up's counter place (where its pickups' trails land) and the icon there.
  std::array<GameObject*, kPowerupCount> powerupPlaces{}, powerupIcons{};
  for (const PowerupInfo& p : kPowerups) {
    const auto [x, y, z] = p.place;
    const std::string name = std::string(p.name) + "Place";
    powerupPlaces[size_t(p.type)] =
        &Place(engine, name.c_str(), places.Vector(std::string(p.placeKey).c_str(), Vec3(x, y, z)));
  }
  GameObject& rainbowPlace = Place(engine, "RainbowPlace", places.Vector("rainbowPlace", Vec3(0.0f, 7.4f, 0.0f)));
  for (const PowerupInfo& p : kPowerups)
    powerupIcons[size_t(p.type)] =
        &engine.CreateObject((std::string(p.name) + "Icon").c_str(), powerupPlaces[size_t(p.type)]);
  GameObject& dynamiteSprite =
      Place(engine, "DynamiteSprite", places.Vector("dynamiteSprite", Vec3(-3.8f, 8.0f, 0.0f)));
  dynamiteSprite.SetActive(false);
  GameObject& dynamiteParticle = engine.CreateObject("DynamiteParticle");
  auto& dynamiteEffect = dynamiteParticle.AddComponent<ParticleEffect>();
  GameObject& magnetAnimation =
      Place(engine, "MagnetAnimation", places.Vector("magnetAnimation", Vec3(0.0f, -6.6f, 0.0f)));
  magnetAnimation.SetActive(false);
  GameObject& rewardedNextBall =
      Place(engine, "RewardedNextBall", places.Vector("rewardedNextBall", Vec3(4.75f, -8.4f, 0.0f)));
  GameObject& offeredParent = engine.CreateObject("OfferedNextBallParent", &rewardedNextBall);
  rewardedNextBall.SetActive(false);

  // The display grid: one slot per ordinary type, away from the board.
  GameObject& gridObject = Place(engine, "BallGrid", places.Vector("ballGrid", Vec3(30.0f, 0.0f, 0.0f)));
  auto& grid = gridObject.AddComponent<BallGridController>();
  for (int i = 0; i < kGridSlots; ++i)
    grid.slots.push_back(&Place(engine, ("Slot" + std::to_string(i)).c_str(),
                                Vec3(float(i % 5) * 1.2f, -float(i / 5) * 1.2f, 0.0f), &gridObject));

  GameObject& inputObject = engine.CreateObject("Input");
  auto& inputController = inputObject.AddComponent<InputController>();
  inputController.mainCam = &cam;
  inputController.canvas = &canvas;
  inputController.sensivityMultiplier = input.Float("sensivityMultiplier", 130.0f);
  inputController.maxAllowedPower = input.Float("maxAllowedPower", 26.0f, 0.0f, 10000.0f);
  inputController.shootThreshold = input.Float("shootThreshold", 0.1f);

  GameObject& gameObject = engine.CreateObject("Game");
  auto& gc = gameObject.AddComponent<GameController>();
  gc.ballPool = &ballPool;
  gc.powerupPool = &collectables;
  gc.spawnLocation = &spawn.transform();
  gc.nextBallLocations = slots;
  gc.aimLine = &aimLine;
  gc.aimArrow = &aimArrow;
  gc.aimGhost = &aimGhost;
  gc.aimLineLength = game.Float("aimLineLength", gc.aimLineLength);
  gc.announceTxt = &announce;
  gc.ballAnnounceTxt = &ballAnnounce;
  gc.ballCountTxt = &ballCount;
  gc.shootPower = game.Float("shootPower", gc.shootPower, 0.0f, 1000.0f);
  gc.startingBallCount = game.Int("startingBallCount", gc.startingBallCount, 0, 100);
  gc.maxBallCount = game.Int("maxBallCount", gc.maxBallCount, 1, 100);
  gc.limitBallCountToStartingValue = game.Bool("limitBallCountToStartingValue", gc.limitBallCountToStartingValue);
  gc.powerupPercentagePerSpawn = game.Float("powerupPercentagePerSpawn", gc.powerupPercentagePerSpawn, 0.0f, 100.0f);
  gc.powerupDuration = game.Float("powerupDuration", gc.powerupDuration, 0.0f, 3600.0f);
  gc.aimLineTiler = &aimTiler;
  gc.comboTimeThreshold = game.Float("comboTimeThreshold", gc.comboTimeThreshold, 0.0f, 3600.0f);
  gc.comboIncreaseAmounts = game.Floats("comboIncreaseAmounts", {0.0f, 8.0f, 12.0f, 16.0f, 20.0f});
  if (gc.comboIncreaseAmounts.size() < 5) {
    Log::Warning("Scene: game.comboIncreaseAmounts needs 5 amounts; the missing ones add nothing");
    gc.comboIncreaseAmounts.resize(5, 0.0f);
  }
  gc.comboAnnouncerTxt = &comboText;
  gc.rainbowAnnouncerTxt = &rainbowText;
  gc.rainbowPattern = &patternRect;
  gc.ballSpawnRates = game.Floats("ballSpawnRates", {30, 24, 18, 12, 8, 5, 3, 2, 1, 0.5f, 0.25f, 0.1f, 0.05f, 0.05f, 0.05f});
  if (gc.ballSpawnRates.size() < 15 || gc.ballSpawnRates[0] <= 0.0f ||
      std::any_of(gc.ballSpawnRates.begin(), gc.ballSpawnRates.end(), [](float w) { return w < 0.0f; }))
    Log::Warning("Scene: game.ballSpawnRates should hold 15 weights >= 0 with a positive first one");
  for (const PowerupInfo& p : kPowerups) {
    PowerupSlot& slot = gc.powerups.Slot(p.type);
    slot.place = powerupPlaces[size_t(p.type)];
    slot.icon = powerupIcons[size_t(p.type)];
    slot.frequency = game.Float(std::string(p.frequencyKey).c_str(), slot.frequency, 0.0f, 100.0f);
    slot.startingCount =
        game.Int(std::string(p.startingKey).c_str(), slot.startingCount, 0, GameSaveData::kMaxStock);
  }
  gc.dynamiteForce = game.Float("dynamiteForce", gc.dynamiteForce);
  gc.magnetForce = game.Float("magnetForce", gc.magnetForce);
  gc.magnetAnimation = &magnetAnimation;
  gc.rainbowPlace = &rainbowPlace;
  gc.dynamiteSprite = &dynamiteSprite;
  gc.dynamiteParticle = &dynamiteEffect;
  gc.rewardedNextBall = &rewardedNextBall;
  gc.offeredNextBallParent = &offeredParent;
  gc.offerRewardedNextBallRate = game.Float("offerRewardedNextBallRate", gc.offerRewardedNextBallRate, 0.0f, 100.0f);
  for (const float type : game.Floats("startingBoardBalls", {})) {
    const bool ordinary = type >= 0.0f && type < float(kTemplatesPerTheme - 1) && type == float(int(type));
    if (ordinary) gc.startingBoardBalls.push_back(int(type));
    else Log::Warning("Scene: game.startingBoardBalls holds " + std::to_string(type) + ", not a ball type 0-14; left out");
  }
  gc.secretTrail = &secretTrail;
  gc.rainbowTrail = &rainbowTrail;
  gc.comboTrail = &comboTrail;
  gc.ballGrid = &grid;
  gc.boardMin = Vec2(board.Vector("ballCentreMin", Vec3(-4.85f, -6.8f, 0.0f)));
  gc.boardMax = Vec2(board.Vector("ballCentreMax", Vec3(4.85f, 5.6f, 0.0f)));
  if (int(slots.size()) < gc.maxBallCount - 1) {
    Log::Warning("Scene: launcher.nextBallLocations has " + std::to_string(slots.size()) + " slots for " +
                 std::to_string(gc.maxBallCount - 1) + " waiting balls; the queue is cut to fit");
    gc.maxBallCount = int(slots.size()) + 1;
  }

  if (ownLoad) engine.EndLoad();
  return true;
}
