#pragma once
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/AppOptions.h"
#include "tools/InputScript.h"
#include "engine/scene/Engine.h"
#include "engine/storage/Files.h"

namespace engine {
class Platform;
}
class AutoPlayer;
class GameWindow;

// One run of the game: settings, the engine, the scene, and the loop until quit.
class App {
public:
  // The exit code when another copy of the game holds the data directory.
  static constexpr int kExitDataDirInUse = 5;

  explicit App(AppOptions options);
  ~App();
  // Runs on the backend the program picked (app/main.cpp: the headless one for --headless);
  // without one, on the linked backend's window (engine::CreatePlatform: the desktop's SDL,
  // a page's browser).
  int Run(std::unique_ptr<engine::Platform> platform);
  int Run();
  engine::Engine& engine() { return *_engine; }

private:
  bool Setup();
  bool BuildScene();
  bool ShouldStop() const;
  // One frame of the platform's loop; false once the run is over.
  bool Frame(double seconds);
  // After the last frame: quit as a player closing the app would, then the run's reports.
  void Finish();
  void Application(ScriptEvent::Type type);
  void StartAutoPlayer();
  void DumpState();

  bool LockDataDir();

  AppOptions _options;
  engine::DirectoryLock _lock;
  std::unique_ptr<engine::Engine> _engine;
  std::unique_ptr<InputRecorder> _recorder;
  std::optional<InputScript> _script;
  bool _scriptQuit = false;
  // Frames and wall-clock seconds the loop has run, counted here because the engine's clock
  // stands still while a window is held sideways and --frames/--seconds must still end a run.
  uint64_t _loopFrames = 0;
  double _loopSeconds = 0.0;
  AutoPlayer* _bot = nullptr;
  std::unique_ptr<engine::Platform> _platform;
  std::unique_ptr<GameWindow> _window;
  nlohmann::json _scene;  // as built: the file with the command line's scene overrides
  struct BotTotals {
    int games = 0;
    long long score = 0;
    int bestScore = 0;
    int shots = 0;
    int merges = 0;
    int highestType = -1;
    double gameSeconds = 0;
  } _totals;
};
