/*
 * Owns the game objects and the services around them, and drives both through one ordered frame.
 * CreateObject and Instantiate add to _objects, WakeComponent and EnableComponent bring components
 * to life, and Frame runs their starts, physics, updates, timers, routines and tweens around the
 * drawing. Destroy only marks; the Sweep that closes the frame delivers the last callbacks and
 * frees the memory, so object pointers stay valid until then. The flags _awoken, _enableSent,
 * _started and _destroyed on each component keep its callbacks paired and in order.
 */
#include "engine/scene/Engine.h"

#include <algorithm>
#include <utility>

#include "engine/platform/Device.h"
#include "engine/storage/Files.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Input.h"
#include "engine/base/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/storage/Preferences.h"
#include "engine/scene/RoutineRunner.h"
#include "engine/scene/Tween.h"

namespace engine {
namespace {
Engine* gCurrent = nullptr;
constexpr int kMaxPhysicsStepsPerFrame = 8;
// Waits and time-outs from the settings: an hour is already far beyond any sound value.
constexpr float kMaxSettingSeconds = 3600.0f;
}  // namespace

Engine* Engine::Current() { return gCurrent; }

Engine::Engine(EngineOptions options) : _settings(std::move(options.settings)) {
  gCurrent = this;
  _seed = options.seed;
  _random = options.random ? std::move(options.random) : std::make_unique<Random>(options.seed);
  // Files comes first, since the log, the preferences and the device below take their paths or the
  // object itself from it.
  _files = std::make_unique<Files>(options.dataDir);
  if (options.logToFile) Log::SetFile(_files->PathOf("orbvane.log"));
  _prefs = std::make_unique<Preferences>(_files->PathOf("prefs.sqlite"));
  HttpClient::Options http;
  http.caBundle = _settings.GetString("http.caBundle");
  http.timeoutSeconds = _settings.GetFloat("http.timeout", 30.0f, 0.0f, kMaxSettingSeconds);
  _http = std::make_unique<HttpClient>(http);
  _device = std::make_unique<Device>(*_files, [this] { return _random->NextU32(); });
  _routines = std::make_unique<RoutineRunner>(_time);
  _physics = std::make_unique<Physics2D>(*this);
  _tweens = std::make_unique<TweenManager>();
  _input = std::make_unique<Input>();
  _objects.reserve(1024);
  _pendingStart.reserve(256);
  _updaters.reserve(1024);
  _lateUpdaters.reserve(1024);
  _pendingUpdaters.reserve(64);
  _startBatch.reserve(256);
}

Engine::~Engine() {
  _routines->StopEverything();
  // Children before parents, newest first, so OnDestroy sees its parents still alive.
  for (auto it = _objects.rbegin(); it != _objects.rend(); ++it) {
    GameObject& o = **it;
    if (o._isTemplate) continue;
    for (auto& c : o._components) {
      if (c->_enableSent) {
        c->_enableSent = false;
        c->OnDisable();
      }
      if (c->_awoken && !c->_destroyed) c->OnDestroy();
      c->_destroyed = true;
    }
  }
  _objects.clear();
  _physics.reset();
  // A newer engine may have taken over the pointer in its constructor; it then stays current.
  if (gCurrent == this) gCurrent = nullptr;
  if (_files) Log::SetFile({});
}

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& o = *object;
  o._id = _nextId++;
  _objects.push_back(std::move(object));
  if (parent) {
    o._isTemplate = parent->_isTemplate;
    o._parent = parent;
    parent->_children.push_back(&o);
  }
  o._activeInHierarchy = !o._isTemplate && (!parent || parent->_activeInHierarchy);
  return o;
}

GameObject& Engine::CreateTemplate(std::string name) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& o = *object;
  o._id = _nextId++;
  o._isTemplate = true;
  o._activeInHierarchy = false;
  _objects.push_back(std::move(object));
  return o;
}

void Engine::CopyInto(const GameObject& from, GameObject& to) {
  to.tag = from.tag;
  to._layer = from._layer;
  to._activeSelf = from._activeSelf;
  to._transform.SetLocalPosition(from._transform.localPosition());
  to._transform.SetLocalRotation(from._transform.localRotation());
  to._transform.SetLocalScale(from._transform.localScale());
  for (const auto& c : from._components) {
    std::unique_ptr<Component> copy = c->Clone();
    if (!copy) {
      Log::Error("Instantiate: a component of \"" + from.name + "\" cannot be copied");
      continue;
    }
    copy->_gameObject = &to;
    Register(*copy);
    to._components.push_back(std::move(copy));
  }
  for (const GameObject* child : from._children) {
    if (child->_destroyed) continue;
    GameObject& c = CreateObject(child->name);
    c._parent = &to;
    to._children.push_back(&c);
    CopyInto(*child, c);
  }
}

GameObject& Engine::Instantiate(const GameObject& original, GameObject* parent) {
  GameObject& copy = CreateObject(original.name);
  CopyInto(original, copy);
  // Attached only after the copying: if the parent is the original itself, CopyInto would
  // otherwise find the new copy among its children and never finish.
  if (parent) {
    copy._parent = parent;
    parent->_children.push_back(&copy);
  }
  // The whole copy exists before any of its components wakes, as templates are loaded.
  std::vector<GameObject*> stack{&copy};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    // CreateObject has marked these parentless copies active. Clearing the flag throughout the
    // tree leaves it to RefreshActive to work out the real state, and a copy under a template
    // stays inactive.
    o->_isTemplate = parent ? parent->_isTemplate : false;
    o->_activeInHierarchy = false;
    for (GameObject* c : o->_children) stack.push_back(c);
  }
  if (!copy._isTemplate) copy.RefreshActive(parent ? parent->_activeInHierarchy : true);
  return copy;
}

void Engine::Destroy(GameObject& object) {
  if (object._destroyed) return;
  // The whole subtree is marked at once, so RunUpdates and FindWithTag skip it for the rest of the
  // frame, while its memory stays until Sweep.
  std::vector<GameObject*> stack{&object};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    o->_destroyed = true;
    for (GameObject* c : o->_children) stack.push_back(c);
  }
  _sweepNeeded = true;
}

GameObject* Engine::Find(std::string_view path) const {
  // For "A/B/C" the head is "A", and "B/C" is looked up in each matching root in turn, so a root
  // without that child does not hide a later one of the same name. Unlike FindWithTag, this
  // accepts inactive roots and templates.
  const auto slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (const auto& o : _objects) {
    if (o->_parent || o->_destroyed || o->name != head) continue;
    if (slash == std::string_view::npos) return o.get();
    if (GameObject* found = o->Find(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
  for (const auto& o : _objects)
    if (!o->_destroyed && !o->_isTemplate && o->_activeInHierarchy && o->tag == tag) return o.get();
  return nullptr;
}

std::vector<GameObject*> Engine::Roots() const {
  std::vector<GameObject*> roots;
  for (const auto& o : _objects)
    if (!o->_parent && !o->_destroyed && !o->_isTemplate) roots.push_back(o.get());
  return roots;
}

void Engine::BeginLoad() { _loading = true; }

void Engine::EndLoad() {
  _loading = false;
  // Awake and OnEnable per object in creation order, as a loaded scene wakes.
  const size_t count = _objects.size();
  for (size_t i = 0; i < count; ++i) {
    GameObject& o = *_objects[i];
    if (o._isTemplate || o._destroyed || !o._activeInHierarchy) continue;
    for (size_t k = 0; k < o._components.size(); ++k) WakeComponent(*o._components[k]);
  }
}

void Engine::WakeComponent(Component& c) {
  if (c._destroyed) return;
  if (!c._awoken) {
    c._awoken = true;
    c.Awake();
  }
  // Checked after Awake, which may have disabled the component or deactivated its object; OnEnable
  // is then held back until a later SetEnabled or activation.
  if (c._enabled && c._gameObject->_activeInHierarchy) EnableComponent(c);
}

void Engine::EnableComponent(Component& c) {
  if (c._enableSent) return;
  // Set before the callback so that an OnEnable which disables its own component gets a matching
  // OnDisable; the last check below then keeps that component out of the update lists.
  c._enableSent = true;
  c.OnEnable();
  // Toggling a component before its first Start queues it twice; RunStarts skips the second entry
  // because _started is set by then.
  if (!c._started) _pendingStart.push_back(&c);
  if (c._enableSent) AddToUpdateLists(c);
}

void Engine::DisableComponent(Component& c) {
  if (!c._enableSent) return;
  c._enableSent = false;
  RemoveFromUpdateLists(c);
  c.OnDisable();
}

void Engine::OnActivated(GameObject& object) {
  if (_loading || object._isTemplate) return;
  for (size_t k = 0; k < object._components.size(); ++k) WakeComponent(*object._components[k]);
}

void Engine::OnDeactivated(GameObject& object) {
  for (size_t k = 0; k < object._components.size(); ++k) {
    Component& c = *object._components[k];
    // Routines end with their object's activity, as on mobile engines.
    _routines->StopAll(&c);
    DisableComponent(c);
  }
}

void Engine::RunStarts() {
  if (_pendingStart.empty()) return;
  // Components enabled by a Start land in the emptied _pendingStart and get theirs next frame. One
  // that is inactive here is dropped but not lost: EnableComponent queues it again as long as
  // _started is false.
  _startBatch.swap(_pendingStart);
  for (Component* c : _startBatch) {
    if (c->_started || !c->isActiveAndEnabled() || c->_gameObject->_destroyed) continue;
    c->_started = true;
    c->Start();
  }
  _startBatch.clear();
}

void Engine::Register(Component& c) { c._seq = _nextSeq++; }

void Engine::AddToUpdateLists(Component& c) {
  if (c._seq == 0) return;
  // Inserting now would shift the entries under the index of RunUpdates, so newcomers wait in
  // _pendingUpdaters until the pass ends.
  if (_inUpdatePass) {
    _pendingUpdaters.push_back(&c);
    return;
  }
  auto insert = [&](std::vector<Component*>& list) {
    // The lists are sorted by _seq, so a component enabled again returns to its old place: with 3,
    // 7 and 9 listed, 5 goes in before 7.
    auto it = std::lower_bound(list.begin(), list.end(), c._seq,
                               [](const Component* a, uint64_t seq) { return a->_seq < seq; });
    if (it == list.end() || *it != &c) list.insert(it, &c);
  };
  if (c._wantsUpdate) insert(_updaters);
  if (c._wantsLateUpdate) insert(_lateUpdaters);
}

void Engine::RemoveFromUpdateLists(Component& c) {
  auto remove = [&](std::vector<Component*>& list) {
    // During a pass the lists may hold gaps, so search without assuming order.
    auto it = std::find(list.begin(), list.end(), &c);
    if (it == list.end()) return;
    // Erasing during a pass would move the next component into the current slot and skip it, so
    // the slot is emptied and squeezed out later.
    if (_inUpdatePass) {
      *it = nullptr;
      _compactUpdaters = true;
    } else {
      list.erase(it);
    }
  };
  remove(_updaters);
  remove(_lateUpdaters);
}

void Engine::RunUpdates(bool late) {
  std::vector<Component*>& list = late ? _lateUpdaters : _updaters;
  _inUpdatePass = true;
  // Index loop over the size at the start: components enabled now join after the pass.
  const size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    // _enableSent holds exactly while the component is enabled on an active object.
    if (!c || !c->_enableSent || !c->_started || c->_destroyed || c->_gameObject->_destroyed) continue;
    if (late) c->LateUpdate();
    else c->Update();
    // The base Update and LateUpdate clear the wants flag, so a component without an override is
    // called once and then leaves the list. The slot is compared with c because the call may have
    // emptied it already.
    if (!(late ? c->_wantsLateUpdate : c->_wantsUpdate) && list[i] == c) {
      list[i] = nullptr;
      _compactUpdaters = true;
    }
  }
  _inUpdatePass = false;
  if (_compactUpdaters) {
    _compactUpdaters = false;
    std::erase(_updaters, nullptr);
    std::erase(_lateUpdaters, nullptr);
  }
  // This has to follow the removal of the gaps, as the binary search in AddToUpdateLists reads
  // _seq from the entries. With _inUpdatePass off it inserts directly instead of appending to the
  // vector being walked.
  for (Component* c : _pendingUpdaters)
    if (c->_enableSent && !c->_destroyed) AddToUpdateLists(*c);
  _pendingUpdaters.clear();
}

void Engine::PhysicsSteps() {
  const float dt = _time.fixedDeltaTime();
  // Time left over carries to the next frame: a 0.05 s frame with 0.02 s steps runs two of them
  // and keeps 0.01 s.
  _physicsAccumulator += double(_time.deltaTime());
  int steps = 0;
  // A hair of tolerance so 1/60-s frames meet 0.02-s steps on schedule despite rounding.
  while (_physicsAccumulator >= double(dt) - 1e-9 && steps < kMaxPhysicsStepsPerFrame) {
    _physicsAccumulator -= double(dt);
    _time.SetFixedTime(_time.fixedTimeAsDouble() + double(dt));
    _physics->Step(dt);
    ++steps;
  }
  if (steps == kMaxPhysicsStepsPerFrame) _physicsAccumulator = 0.0;  // don't spiral after a stall
}

void Engine::Frame(double realDeltaSeconds) {
  // While sideways the picture is still drawn but the clock does not advance, so timers, routines
  // and tweens stand still and dispatched work waits.
  if (_sideways) {
    if (_renderer) _renderer->Render(*this);
    return;
  }
  // The clock moves first because physics, timers and tweens below read it; dispatched work,
  // network polling and input come before the frame's Start and Update calls.
  _time.BeginFrame(realDeltaSeconds);
  _dispatcher.RunQueue(*this);
  _http->Poll();
  _device->DeliverPending();
  _input->BeginFrame();
  RunStarts();
  PhysicsSteps();
  RunUpdates(false);
  _invoker.RunDue(_time.timeAsDouble());
  _routines->ResumeDue();
  _tweens->Update(_time.deltaTime(), _time.unscaledDeltaTime());
  RunUpdates(true);
  if (_renderer) _renderer->Render(*this);
  _routines->ResumeEndOfFrame();
  Sweep();
}

void Engine::Pause(bool paused) {
  _paused = paused;
  // A pointer held when the app lost focus never sends its release.
  if (paused) _input->ReleaseAll();
  const size_t count = _objects.size();
  for (size_t i = 0; i < count; ++i) {
    GameObject& o = *_objects[i];
    if (!o._activeInHierarchy || o._destroyed) continue;
    for (size_t k = 0; k < o._components.size(); ++k)
      if (o._components[k]->_awoken) o._components[k]->OnApplicationPause(paused);
  }
}

void Engine::SetSideways(bool sideways) {
  if (sideways == _sideways) return;
  _sideways = sideways;
  Log::Info(sideways ? "Screen: sideways; the game waits for it upright" : "Screen: upright; the game goes on");
  // A pause already on (the window lost focus) is not this one's to end.
  if (sideways && !_paused) {
    _pausedSideways = true;
    Pause(true);
  } else if (!sideways && std::exchange(_pausedSideways, false)) {
    Pause(false);
  }
}

void Engine::Quit() {
  if (_quit) return;
  const size_t count = _objects.size();
  for (size_t i = 0; i < count; ++i) {
    GameObject& o = *_objects[i];
    if (!o._activeInHierarchy || o._destroyed) continue;
    for (size_t k = 0; k < o._components.size(); ++k)
      if (o._components[k]->_awoken) o._components[k]->OnApplicationQuit();
  }
  _quit = true;
}

RoutineHandle Engine::StartRoutine(Routine routine) { return _routines->Start(std::move(routine), nullptr); }
void Engine::StopRoutine(RoutineHandle handle) { _routines->Stop(handle); }

void Engine::Sweep() {
  if (!_sweepNeeded) return;
  // Cleared before the callbacks run, so that a Destroy called from an OnDestroy raises it again
  // and the next frame sweeps too.
  _sweepNeeded = false;
  // Newest first: children are created after their parents (copies included). Objects
  // destroyed by these callbacks are marked again and wait for the next sweep.
  for (auto it = _objects.rbegin(); it != _objects.rend(); ++it) {
    GameObject& o = **it;
    if (!o._destroyed || o._swept) continue;
    for (auto& c : o._components) {
      if (c->_destroyed) continue;
      _routines->StopAll(c.get());
      _invoker.CancelAll(c.get());
      DisableComponent(*c);
      if (c->_awoken) c->OnDestroy();
      c->_destroyed = true;
    }
    _tweens->Cancel(o);
    o._activeInHierarchy = false;
    o._swept = true;
  }
  // Detaches objects from parents that live on, while each parent pointer still leads to an
  // existing object; a swept parent needs no update, as it goes too.
  for (auto& o : _objects)
    if (o->_swept && o->_parent && !o->_parent->_swept) std::erase(o->_parent->_children, o.get());
  // Pending starts are raw pointers whose flag is read here, so they are pruned before the erase
  // below frees the components.
  std::erase_if(_pendingStart, [](Component* c) { return c->_destroyed; });
  std::erase_if(_objects, [](const std::unique_ptr<GameObject>& o) { return o->_swept; });
}

}  // namespace engine
