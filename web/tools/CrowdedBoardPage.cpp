// The browser benchmark's page: the crowded board (60 balls rolling with trails, magnets, the
// aim line, an explosion, the three power-up trails, merge pops and floating texts) drawn in
// the page's canvas through the browser backend, one frame per browser frame. Two times per
// frame go to the page once `frames` are measured:
//   Module.crowd = {theme, canvas: [w, h], frames: [ms...], work: [ms...], fps}
// frames: from one frame's start to the next, what a player sees (the browser's compositing
// and WebGL's rasterizing, in software without a GPU, included); work: the frame callback's
// own time, from the game's update to the drawing handed over (glFinish).
// Address: ?theme=N (0..3)&frames=N&warmup=N.
#include <GLES2/gl2.h>
#include <emscripten.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/CrowdedGame.h"
#include "board/BallController.h"
#include "engine/GameObject.h"
#include "engine/Graphics.h"
#include "engine/Platform.h"
#include "engine/web/WebPlatform.h"
#include "game/GameController.h"
#include "presentation/ParticleEffect.h"
#include "presentation/SecretTrailController.h"
#include "render/GameRenderer.h"
#include "render/Looks.h"

namespace {

using engine::Vec2;
using engine::Vec3;

EM_JS(void, Report, (int theme, const double* frames, const double* work, int count, double fps), {
  var canvas = Module.canvas;
  var list = function(at) { return Array.from(HEAPF64.subarray(at >> 3, (at >> 3) + count)); };
  Module.crowd = {theme: theme, canvas: [canvas.width, canvas.height], frames: list(frames), work: list(work), fps: fps};
});

int QueryInt(const char* name, int fallback) {
  const std::vector<std::string> values = engine::WebPlatform::PageQueryValues(name);
  return values.empty() ? fallback : std::atoi(values.back().c_str());
}

class CrowdedBoard : public bench::CrowdedGame {
public:
  explicit CrowdedBoard(int theme) : CrowdedGame("web-crowd", theme, 60, 15, 60) {
    for (size_t i = 0; i < balls.size(); ++i) {
      balls[i]->EnableTrail();
      if (i % 3 == 0) balls[i]->isMagnet = true;
    }
  }
  bool Open(engine::Platform& platform) {
    engine::PlatformOptions options;
    options.windowWidth = engine->screenWidth;
    options.windowHeight = engine->screenHeight;
    options.sound = false;
    if (!platform.Open(*engine, options)) return false;
    renderer = std::make_unique<GameRenderer>(platform.graphics(), platform.fonts(), Looks::FromScene(scene));
    engine->SetRenderer(renderer.get());
    GameController::instance->ShowAimLine();
    Effects();
    return true;
  }
  void Frame() {
    if (KickIfDue(50)) Effects();
    GameController::instance->UpdateAimLine(glm::normalize(Vec2(std::sin(float(frame()) * 0.05f), 1.0f)), 20.0f);
    engine->Frame(1.0 / 60.0);
  }

private:
  // Restarts every timed effect, so each stays on through the measured frames.
  void Effects() {
    GameController& game = *GameController::instance;
    if (game.dynamiteParticle) {
      game.dynamiteParticle->duration = 2.0f;
      game.dynamiteParticle->Play();
    }
    for (SecretTrailController* t : {game.secretTrail, game.rainbowTrail, game.comboTrail})
      if (t) t->Go(Vec3(-4.0f, -5.0f, 0.0f), Vec3(3.0f, 7.0f, 0.0f), 0.9f, nullptr);
    for (size_t i = 0; i < balls.size(); i += 4)
      if (engine::GameObject* p = balls[i]->gameObject().Find("MergeParticle"))
        if (auto* e = p->GetComponent<ParticleEffect>()) e->Play();
    game.HealthAnnounce(Vec3(-2.0f, 2.0f, 0.0f), "+1024");
    game.BallAnnounce(Vec3(2.0f, -1.0f, 0.0f), "Ball +1");
  }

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
  glFinish();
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
