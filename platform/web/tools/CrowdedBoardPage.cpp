// The browser benchmark's page: the crowded board (60 balls rolling with trails, magnets, the
// aim line, an explosion, the three power-up trails, merge pops and floating texts) drawn in
// the page's canvas through the browser backend, one frame per browser frame. Two times per
// frame go to the page once `frames` are measured:
//   Module.crowd = {theme, canvas: [w, h], frames: [ms...], work: [ms...], fps}
// frames: from one frame's start to the next, what a player sees (the browser's compositing
// and WebGL's rasterizing, in software without a GPU, included); work: the frame callback's
// own time, from the game's update to the drawing handed over (glFinish), or shown where the
// page draws the frame itself.
// Address: ?theme=N (0..3)&frames=N&warmup=N.
#include <GLES2/gl2.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/CrowdedGame.h"
#include "engine/platform/Graphics.h"
#include "engine/platform/Platform.h"
#include "platform/web/WebPlatform.h"
#include "game/GameController.h"
#include "render/GameRenderer.h"
#include "render/Looks.h"

namespace {

EM_JS(void, Report, (int theme, const double* frames, const double* work, int count, double fps), {
  var canvas = Module.canvas;
  var list = function(at) { return Array.from(HEAPF64.subarray(at >> 3, (at >> 3) + count)); };
  Module.crowd = {theme: theme, canvas: [canvas.width, canvas.height], frames: list(frames), work: list(work), fps: fps};
});

int QueryInt(const char* name, int fallback) {
  const std::vector<std::string> values = engine::WebPlatform::PageQueryValues(name);
  return values.empty() ? fallback : std::atoi(values.back().c_str());
}

class CrowdedBoard : public bench::BusyBoard {
public:
  explicit CrowdedBoard(int theme) : BusyBoard("web-crowd", theme, 60, 15, 60) {}
  bool Open(engine::Platform& platform) {
    engine::PlatformOptions options;
    options.windowWidth = engine->screenWidth;
    options.windowHeight = engine->screenHeight;
    options.sound = false;
    if (!platform.Open(*engine, options)) return false;
    renderer = std::make_unique<GameRenderer>(platform.graphics(), platform.fonts(), Looks::FromScene(scene));
    engine->SetRenderer(renderer.get());
    StartEffects();
    return true;
  }
  void Frame() {
    Step();
    engine->Frame(1.0 / 60.0);
  }

private:
  std::unique_ptr<GameRenderer> renderer;
};

struct Run {
  std::unique_ptr<engine::Platform> platform;
  std::unique_ptr<CrowdedBoard> board;
  int theme = 0, warmup = 60, frames = 300, done = 0;
  double firstMeasured = 0, lastStart = 0;
  std::vector<double> frameMs, workMs;
};

void Frame(void* arg) {
  auto* run = static_cast<Run*>(arg);
  run->platform->PumpEvents();
  const double start = emscripten_get_now();
  run->board->Frame();
  run->platform->Present(1.0 / 60.0);
  // Drawn through WebGL, the drawing is done once WebGL has finished it.
  if (emscripten_webgl_get_current_context()) glFinish();
  const double ms = emscripten_get_now() - start;
  const double sinceLast = start - run->lastStart;
  run->lastStart = start;
  if (++run->done == run->warmup) run->firstMeasured = start;
  if (run->done <= run->warmup) return;
  run->frameMs.push_back(sinceLast);
  run->workMs.push_back(ms);
  if (int(run->workMs.size()) == run->frames) {
    const double seconds = (start - run->firstMeasured) / 1000.0;
    Report(run->theme, run->frameMs.data(), run->workMs.data(), run->frames, double(run->frames) / seconds);
    emscripten_cancel_main_loop();
  }
}

}  // namespace

int main() {
  static Run run;
  run.theme = QueryInt("theme", 0);
  run.warmup = QueryInt("warmup", 30);
  run.frames = QueryInt("frames", 120);
  engine::Fonts::UseFontDir("/assets/fonts");
  run.board = std::make_unique<CrowdedBoard>(run.theme);
  run.platform = engine::CreatePlatform();
  if (!run.board->Open(*run.platform)) return 1;
  emscripten_set_main_loop_arg(Frame, &run, 0, 0);
  return 0;
}
