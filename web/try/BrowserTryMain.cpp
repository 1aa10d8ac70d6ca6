// The game in a browser over the desktop SDL backend as it stands: the app's start-up, then
// the browser's frame callback in place of the app's own loop. A measuring stick for the
// browser backend, not the backend itself (no pointer mapping, persistence or pausing).
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "game/GameController.h"
#include "core/SceneFile.h"
#include "tools/SceneBuilder.h"
#include "tools/StateDump.h"
#include "render/GameWindow.h"

namespace {

struct Run {
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<GameWindow> window;
  double last = 0;
  int frames = 0;
};

// For the page's observers: the frame count, and when the first frame was drawn (ms since
// navigation started).
EM_JS(void, ReportFrame, (int frame), {
  if (frame == 1) Module.firstFrameMs = Math.round(performance.now());
  Module.frames = frame;
});

void Frame(void* arg) {
  auto* run = static_cast<Run*>(arg);
  if (run->window->PumpEvents()) {
    run->window->Close();
    run->engine->Quit();
    emscripten_cancel_main_loop();
    return;
  }
  const double now = emscripten_get_now() / 1000.0;
  // Real elapsed time, clamped so a tab coming back does not replay seconds at once.
  const double dt = std::clamp(now - run->last, 0.0, 0.1);
  run->last = now;
  run->engine->Frame(dt);
  run->window->EndFrame(dt);
  ReportFrame(++run->frames);
}

}  // namespace

// The game's state as JSON, for a test driving the page: UTF8ToString(Module._orbvane_state()).
extern "C" EMSCRIPTEN_KEEPALIVE const char* orbvane_state() {
  static std::string text;
  text = GameController::instance ? StateDump::DescribeState(*GameController::instance).dump() : "{}";
  return text.c_str();
}

int main() {
  static Run run;
  engine::EngineOptions options;
  options.dataDir = "/data";
  options.seed = 7;
  options.settings.LoadFile("/assets/settings.json");
  run.engine = std::make_unique<engine::Engine>(std::move(options));
  auto scene = SceneFile::Load("/assets/scene.json");
  if (!scene) return 3;
  run.engine->BeginLoad();
  const bool built = SceneBuilder::Build(*run.engine, *scene);
  run.engine->EndLoad();
  if (!built) return 3;
  run.window = std::make_unique<GameWindow>();
  if (!run.window->Open(*run.engine, std::filesystem::path("/assets/scene.json"), GameWindowOptions{})) return 4;
  engine::Log::Info("Orbvane started in the browser");
  run.last = emscripten_get_now() / 1000.0;
  emscripten_set_main_loop_arg(Frame, &run, 0, 1);
  return 0;
}
