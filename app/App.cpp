#include "app/App.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <random>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "scene/SceneFile.h"
#include "engine/platform/Device.h"
#include "engine/storage/Files.h"
#include "engine/platform/Graphics.h"
#include "engine/platform/Platform.h"
#include "tools/AutoPlayer.h"
#include "game/GameController.h"
#include "scene/SceneBuilder.h"
#include "services/AttributionHandler.h"
#include "app/GameWindow.h"
#include "tools/StateDump.h"
#include "engine/base/Log.h"

namespace {

std::atomic<bool> gStopSignal{false};
void OnSignal(int) { gStopSignal = true; }

constexpr double kFrameSeconds = 1.0 / 60.0;
// --set keys that change a value of the scene rather than a deployment setting.
constexpr std::string_view kScenePrefix = "scene.";

double Round2(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

App::App(AppOptions options) : _options(std::move(options)) {}
App::~App() = default;

bool App::Setup() {
  // Installed assets carry the UI font; a build tree's come from its own copy.
  engine::Fonts::UseFontDir(_options.assetsDir / "fonts");
  engine::EngineOptions eo;
  eo.dataDir = _options.dataDir;
  eo.seed = _options.seed ? *_options.seed : std::random_device{}();
  const auto settingsFile = _options.assetsDir / "settings.json";
  if (std::filesystem::exists(settingsFile)) eo.settings.LoadFile(settingsFile.string());
  else engine::Log::Warning("Settings: no " + settingsFile.string() + "; using defaults");
  for (const std::string& o : _options.overrides) {
    if (o.rfind(kScenePrefix, 0) == 0) continue;  // applied to the scene when it is built
    if (!eo.settings.ApplyOverride(o)) return false;
  }
  _engine = std::make_unique<engine::Engine>(std::move(eo));
  if (!_options.scriptFile.empty()) {
    _script = InputScript::Load(_options.scriptFile);
    if (!_script) return false;
  }
  if (!_options.recordFile.empty()) {
    _recorder = std::make_unique<InputRecorder>(*_engine, _options.recordFile);
    if (!_recorder->ok()) return false;
  }
  return true;
}

bool App::BuildScene() {
  const auto file = _options.assetsDir / "scene.json";
  auto scene = SceneFile::Load(file);
  if (!scene) return false;
  for (const std::string& o : _options.overrides) {
    if (o.rfind(kScenePrefix, 0) != 0) continue;
    const size_t eq = o.find('=');
    if (eq == std::string::npos) {
      engine::Log::Error("Scene override \"" + o + "\" is not scene.key=value");
      return false;
    }
    const std::string path = o.substr(kScenePrefix.size(), eq - kScenePrefix.size());
    if (!SceneFile::ApplyOverride(*scene, path, std::string_view(o).substr(eq + 1))) return false;
    engine::Log::Info("Scene override " + path + " = " + o.substr(eq + 1));
  }
  _scene = *scene;
  _engine->BeginLoad();
  const bool built = SceneBuilder::Build(*_engine, *scene);
  _engine->EndLoad();
  if (!built) engine::Log::Error("Scene: " + file.string() + " is unusable");
  return built;
}

void App::StartAutoPlayer() {
  auto& object = _engine->CreateObject("AutoPlayer");
  _bot = &object.AddComponent<AutoPlayer>();
  _bot->gamesToPlay = _options.games;
  if (_options.randomAim) _bot->aim = AutoPlayer::Aim::Random;
  _bot->onGameFinished = [this](const AutoPlayerGame& g) {
    nlohmann::ordered_json line{{"game", g.index},        {"score", g.score},
                                {"shots", g.shots},       {"merges", g.merges},
                                {"highestType", g.highestType}, {"filledMeters", g.filledMeters},
                                {"gameSeconds", Round2(g.gameSeconds)}};
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
    _totals.games++;
    _totals.score += g.score;
    _totals.bestScore = std::max(_totals.bestScore, g.score);
    _totals.shots += g.shots;
    _totals.merges += g.merges;
    _totals.highestType = std::max(_totals.highestType, g.highestType);
    _totals.gameSeconds += g.gameSeconds;
  };
}

void App::DumpState() {
  if (_options.dumpStateFile.empty()) return;
  if (!GameController::instance) {
    engine::Log::Error("Dump: no game to describe");
    return;
  }
  const std::string text = StateDump::DescribeState(*GameController::instance).dump(2) + "\n";
  if (!engine::Files::WriteFileAtomic(_options.dumpStateFile, text))
    engine::Log::Error("Dump: cannot write " + _options.dumpStateFile);
}

void App::Application(ScriptEvent::Type type) {
  if (_recorder) _recorder->Application(type);
  switch (type) {
    case ScriptEvent::Type::Pause: _engine->Pause(true); break;
    case ScriptEvent::Type::Resume: _engine->Pause(false); break;
    case ScriptEvent::Type::Quit: _scriptQuit = true; break;
    default: break;
  }
}

bool App::ShouldStop() const {
  if (gStopSignal || _scriptQuit || _engine->quitRequested()) return true;
  if (_options.frames && int64_t(_loopFrames) >= *_options.frames) return true;
  const double elapsed = _options.headless ? double(_loopFrames) * kFrameSeconds : _loopSeconds;
  if (_options.seconds && elapsed >= *_options.seconds - 1e-9) return true;
  return false;
}

bool App::LockDataDir() {
  std::string why;
  switch (_lock.Acquire(_options.dataDir, why)) {
    case engine::DirectoryLock::Result::Held: return true;
    case engine::DirectoryLock::Result::HeldByOther:
      engine::Log::Error("Another copy of Orbvane is running on the data directory " + _options.dataDir.string() +
                         " (" + why + "); this one does not start");
      return false;
    case engine::DirectoryLock::Result::NoLockFile:
      // Nothing can be written there either, so a second copy could not overwrite anything.
      engine::Log::Warning("Data directory: " + why + "; running without the lock against a second copy");
      return true;
  }
  return true;
}

int App::Run() { return Run(engine::CreatePlatform()); }

int App::Run(std::unique_ptr<engine::Platform> platform) {
  _platform = std::move(platform);
  engine::Log::SetDebug(_options.debugLog);
  if (!LockDataDir()) return kExitDataDirInUse;
  if (!Setup()) return 2;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!BuildScene()) return 3;
  if (!_options.headless || !_options.screenshotFile.empty()) {
    GameWindowOptions wo;
    wo.window = !_options.headless;
    wo.screenshot = _options.screenshotFile;
    wo.screenshotFrame = _options.screenshotFrame;
    wo.width = _options.windowWidth;
    wo.height = _options.windowHeight;
    _window = std::make_unique<GameWindow>();
    if (!_window->Open(*_engine, *_platform, _scene, wo)) return 4;
  }
  if (_options.autoplay) StartAutoPlayer();
  if (!_options.deepLink.empty()) AttributionHandler::OpenDeepLink(*_engine, _options.deepLink);
  engine::Log::Info("Orbvane " + engine::Device::ApplicationVersion() + " started");

  // Headless frames are exactly 1/60 s (reproducible runs); a window gives the game the real
  // time each frame took, so a slow machine does not play in slow motion.
  engine::LoopOptions loop;
  loop.fixedStep = _options.headless;
  loop.paced = _options.realtime || !_options.headless;
  loop.frameSeconds = kFrameSeconds;
  _platform->Run(loop, [this](double seconds) { return Frame(seconds); }, [this] { Finish(); });
  return 0;
}

bool App::Frame(double seconds) {
  if (ShouldStop()) return false;
  if (_script) {
    for (ScriptEvent::Type type : _script->FeedFrame(*_engine)) Application(type);
    if (_scriptQuit) return false;
  }
  _engine->Frame(seconds);
  ++_loopFrames;
  _loopSeconds += seconds;
  if (_window) _window->FrameDone();
  return true;
}

void App::Finish() {
  // Leaving is the same as a player closing the app: quit callbacks run and save.
  if (_recorder) _recorder->Application(ScriptEvent::Type::Quit);
  if (_window) _window->Close();
  _engine->Quit();
  _platform->SyncFiles();
  DumpState();
  if (_bot) {
    nlohmann::ordered_json summary{{"summary", true},
                                   {"games", _totals.games},
                                   {"meanScore", _totals.games ? double(_totals.score) / _totals.games : 0.0},
                                   {"bestScore", _totals.bestScore},
                                   {"shots", _totals.shots},
                                   {"merges", _totals.merges},
                                   {"highestType", _totals.highestType},
                                   {"gameSeconds", Round2(_totals.gameSeconds)}};
    std::printf("%s\n", summary.dump().c_str());
  }
}
