#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Dispatcher.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Invoker.h"
#include "engine/base/Random.h"
#include "engine/scene/Routine.h"
#include "engine/storage/Settings.h"
#include "engine/scene/Time.h"

namespace engine {

class Files;
class Preferences;
class HttpClient;
class Device;
class Physics2D;
class TweenManager;
class RoutineRunner;
class Input;
class Renderer;

struct EngineOptions {
  std::filesystem::path dataDir;  // the application's private data directory
  uint64_t seed = 1;
  Settings settings;
  std::unique_ptr<Random> random;  // null: a seeded Random; tests pass a ScriptedRandom
  bool logToFile = true;           // "orbvane.log" in the data directory
};

// Optional per-frame drawing (the game's renderer, on the platform's drawing interface);
// absent when headless.
class Renderer {
public:
  virtual ~Renderer() = default;
  virtual void Render(Engine& engine) = 0;
};

// The runtime the game lives in: it owns the scene objects and every service, and runs
// the frame in one fixed order (windowed and headless alike):
//   1. main-thread dispatcher queue, HTTP completions, device answers
//   2. input sampled for this frame
//   3. Start of components that became active
//   4. fixed physics steps of fixedDeltaTime as game time requires (each: forces and
//      trigger-stay, the Box2D step, then the contacts and triggers it produced)
//   5. Update
//   6. delayed calls that are due, then routines whose waits are over
//   7. tweens
//   8. LateUpdate
//   9. render (skipped headless)
//  10. end-of-frame routines; objects destroyed this frame are swept
// Objects created during a frame get their Start on the next one; destroyed objects are
// only marked until step 10, so no list changes under an iteration.
class Engine {
public:
  explicit Engine(EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The live engine, for code with process-wide state (the analytics library).
  static Engine* Current();

  // --- objects
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  // Templates never wake, update or collide; Instantiate makes live copies of them.
  GameObject& CreateTemplate(std::string name);
  GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr);
  void Destroy(GameObject& object);
  // Root object by name, or a '/'-separated path from a root.
  GameObject* Find(std::string_view path) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> Roots() const;
  size_t ObjectCount() const { return _objects.size(); }

  // While loading, Awake/OnEnable wait until EndLoad, so a builder can set every field
  // of a scene first, as a scene file would.
  void BeginLoad();
  void EndLoad();
  bool loading() const { return _loading; }

  // --- the loop
  void Frame(double realDeltaSeconds);
  // Application pause (true) and resume (false); OnApplicationPause on every active component.
  void Pause(bool paused);
  bool paused() const { return _paused; }
  // OnApplicationQuit on every active component; the loop should stop afterwards.
  void Quit();
  void RequestQuit() { _quitRequested = true; }
  bool quitRequested() const { return _quitRequested; }
  bool quit() const { return _quit; }

  // Routines not owned by a component (dispatcher work, library code).
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);

  // --- services
  Time& time() { return _time; }
  Random& random() { return *_random; }
  // The run's seed, for side streams that must not shift the game's draws (a bot).
  uint64_t seed() const { return _seed; }
  void SetRandom(std::unique_ptr<Random> random) { _random = std::move(random); }
  Settings& settings() { return _settings; }
  Files& files() { return *_files; }
  Preferences& prefs() { return *_prefs; }
  HttpClient& http() { return *_http; }
  Device& device() { return *_device; }
  Dispatcher& dispatcher() { return _dispatcher; }
  Physics2D& physics() { return *_physics; }
  TweenManager& tweens() { return *_tweens; }
  Input& input() { return *_input; }
  Invoker& invoker() { return _invoker; }
  RoutineRunner& routines() { return *_routines; }

  void SetRenderer(Renderer* renderer) { _renderer = renderer; }
  int targetFrameRate = -1;
  int qualityLevel = 0;
  // The screen in pixels (headless: a portrait phone).
  int screenWidth = 1080;
  int screenHeight = 1920;
  // On a screen taller than 9:16, canvases keep 1080 units of width and grow taller instead
  // of keeping 1920 units of height (which would make the HUD bigger and narrower).
  bool canvasKeepsWidth = false;

  // The window is wider than tall: the game waits behind a screen asking for it upright.
  // Turning sideways pauses the application (the game saves); frames then only draw, so no
  // game time passes, until it is upright again and resumes.
  void SetSideways(bool sideways);
  bool sideways() const { return _sideways; }

private:
  friend class GameObject;
  friend class Component;
  void Register(GameObject& object);
  void OnActivated(GameObject& object);
  void OnDeactivated(GameObject& object);
  void Wake(GameObject& object);
  void WakeComponent(Component& component);
  void EnableComponent(Component& component);
  void DisableComponent(Component& component);
  void CopyInto(const GameObject& from, GameObject& to);
  void Sweep();
  void RunStarts();
  void PhysicsSteps();
  void Register(Component& component);
  void RunUpdates(bool late);
  void AddToUpdateLists(Component& component);
  void RemoveFromUpdateLists(Component& component);

  Time _time;
  uint64_t _seed = 1;
  Settings _settings;
  std::unique_ptr<Random> _random;
  std::unique_ptr<Files> _files;
  std::unique_ptr<Preferences> _prefs;
  std::unique_ptr<HttpClient> _http;
  std::unique_ptr<Device> _device;
  Dispatcher _dispatcher;
  Invoker _invoker;
  std::unique_ptr<RoutineRunner> _routines;
  std::unique_ptr<Physics2D> _physics;
  std::unique_ptr<TweenManager> _tweens;
  std::unique_ptr<Input> _input;
  Renderer* _renderer = nullptr;

  // Every object in creation order (templates included); swept at the end of a frame.
  std::vector<std::unique_ptr<GameObject>> _objects;
  // Components awaiting Start, in the order they became active.
  std::vector<Component*> _pendingStart;
  std::vector<Component*> _startBatch;
  // Enabled components on active objects that may have an Update / LateUpdate, in the order
  // they joined the engine. Disabled or pooled ones leave the lists and those whose base
  // version ran are dropped, so a frame visits only real work.
  std::vector<Component*> _updaters;
  std::vector<Component*> _lateUpdaters;
  std::vector<Component*> _pendingUpdaters;  // enabled during a pass; join after it
  uint64_t _nextSeq = 1;
  bool _inUpdatePass = false;
  bool _compactUpdaters = false;
  uint64_t _nextId = 1;
  double _physicsAccumulator = 0.0;
  bool _loading = false;
  bool _paused = false;
  bool _sideways = false;
  bool _pausedSideways = false;
  bool _quitRequested = false;
  bool _quit = false;
  bool _sweepNeeded = false;
};

}  // namespace engine
