// One whole frame of the real game on a crowded board (60 balls rolling with trails, magnets,
// the aim line, an explosion, the three power-up trails, merge pops and floating texts), drawn
// at 1080x1920 by the software renderer of the offscreen target, as a share of the 16.7 ms
// budget of 60 frames per second; and a bare clear-and-present of the same size for scale. The
// offscreen frame is drawn in bands of rows by the machine's threads (up to six).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "engine/raster/BandWorkers.h"
#include "bench/BenchSupport.h"
#include "bench/CrowdedGame.h"
#include "bench/Pairs.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "engine/storage/Preferences.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/Text.h"
#include "engine/platform/Graphics.h"
#include "engine/platform/Platform.h"
#include "game/BallData.h"
#include "game/GameController.h"
#include "scene/SceneBuilder.h"
#include "effects/ParticleEffect.h"
#include "effects/SecretTrailController.h"
#include "render/GameRenderer.h"
#include "render/Looks.h"

namespace {

constexpr int kBalls = 60;
constexpr double kBudgetSeconds = 1.0 / 60.0;

class CrowdedBoard : public bench::BusyBoard {
public:
  // Drawn offscreen, or into the window of `platform` when one is given.
  explicit CrowdedBoard(ThemeType theme, bool window = false) : BusyBoard("render-bench", int(theme), kBalls, 15, 60) {
    if (window) {
      // The game's own window, at the logical screen's full size.
      platform = engine::CreatePlatform();
      engine::PlatformOptions options;
      options.windowWidth = engine->screenWidth;
      options.windowHeight = engine->screenHeight;
      options.sound = false;
      if (!platform->Open(*engine, options)) {
        platform.reset();
        return;
      }
      target = &platform->graphics();
      targetText = &platform->fonts();
    } else {
      offscreen = engine::CreateOffscreen(engine->screenWidth, engine->screenHeight);
      target = offscreen.graphics.get();
      targetText = offscreen.fonts.get();
    }
    renderer = std::make_unique<GameRenderer>(*target, *targetText, Looks::FromScene(scene));
    engine->SetRenderer(renderer.get());
    StartEffects();
  }
  ~CrowdedBoard() {
    engine->SetRenderer(nullptr);
    renderer.reset();
    if (platform) platform->Close();
  }
  bool ok() const { return renderer != nullptr; }

  // One frame at 60 per second, drawn and shown.
  void Frame() {
    Step();
    if (platform) platform->PumpEvents();
    engine->Frame(1.0 / 60.0);
    if (platform) platform->Present(1.0 / 60.0);
    else offscreen.graphics->Present();
  }

  std::unique_ptr<engine::Platform> platform;
  engine::Graphics* target = nullptr;
  engine::Fonts* targetText = nullptr;
  engine::Offscreen offscreen;
  std::unique_ptr<GameRenderer> renderer;

};

void CrowdedFrame(benchmark::State& state, ThemeType theme) {
  CrowdedBoard board(theme);
  for (int i = 0; i < 30; ++i) board.Frame();
  for (auto _ : state) board.Frame();
}
BENCHMARK_CAPTURE(CrowdedFrame, Abstract, ThemeType::Abstract)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CrowdedFrame, Fruits, ThemeType::Fruits)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CrowdedFrame, Billiards, ThemeType::Billiards)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CrowdedFrame, Hockey, ThemeType::Hockey)->Unit(benchmark::kMillisecond);

void BM_BareClearPresent(benchmark::State& state) {
  engine::Offscreen g = engine::CreateOffscreen(1080, 1920);
  for (auto _ : state) {
    g.graphics->Clear(engine::Color(0.1f, 0.1f, 0.2f));
    g.graphics->Present();
  }
}
BENCHMARK(BM_BareClearPresent)->Unit(benchmark::kMillisecond);

struct Theme {
  ThemeType type;
  const char* name;
};
constexpr Theme kMeasuredThemes[] = {{ThemeType::Abstract, "abstract"},
                                     {ThemeType::Fruits, "fruits"},
                                     {ThemeType::Billiards, "billiards"},
                                     {ThemeType::Hockey, "hockey"}};

// `--png=DIR` also writes each theme's crowded board, to look at what is measured;
// `--frames=N` only draws N frames of every theme and quits (a fixed amount of work, for perf).
std::string TakeOption(int& argc, char** argv, const std::string& option) {
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind(option, 0) == 0) dir = a.substr(option.size());
    else continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    --i;
  }
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string pngDir = TakeOption(argc, argv, "--png=");
  const std::string frames = TakeOption(argc, argv, "--frames=");
  if (!frames.empty()) {
    for (const Theme& theme : kMeasuredThemes) {
      CrowdedBoard board(theme.type);
      for (int i = 0, n = std::atoi(frames.c_str()); i < n; ++i) board.Frame();
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Every theme must fit: each figure is the median of its samples, the verdict per theme.
  constexpr double kTargetShare = 50.0;
  const std::string drawnBy = "samples, drawn by " + std::to_string(engine::BandWorkers::DefaultThreads()) + " threads in bands";
  for (const Theme& theme : kMeasuredThemes) {
    CrowdedBoard board(theme.type);
    for (int i = 0; i < 30; ++i) board.Frame();
    if (!pngDir.empty()) board.target->SavePng(std::filesystem::path(pngDir) / (std::string(theme.name) + ".png"));
    const bench::Spread seconds = bench::Sample([&] { board.Frame(); }, 21, 0.05);
    const bench::Spread ms = bench::Scaled(seconds, 1000.0);
    const std::string name = std::string("render_frame_crowded_1080x1920_software_") + theme.name;
    bench::PrintFigure(name.c_str(), ms, " ms", drawnBy.c_str(), "<= 8.33 ms, half of 16.7 ms; stretch 4.17 ms",
                       ms.median <= kBudgetSeconds * 1000.0 * kTargetShare / 100.0);
  }
  // The real window at the logical screen's size, on whatever renderer SDL finds (without a
  // GPU: software OpenGL or SDL's software renderer), for 600 frames of wall time.
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
    CrowdedBoard board(ThemeType::Abstract, true);
    if (board.ok()) {
      for (int i = 0; i < 60; ++i) board.Frame();
      std::vector<double> frameSeconds;
      frameSeconds.reserve(600);
      const double start = bench::Now(bench::Clock::Wall);
      double last = start;
      for (int i = 0; i < 600; ++i) {
        board.Frame();
        const double now = bench::Now(bench::Clock::Wall);
        frameSeconds.push_back(now - last);
        last = now;
      }
      const double fps = 600.0 / (last - start);
      // The spread of the single frames, as frames per second (the slow quarter is p25).
      const bench::Spread perFrame = bench::Inverted(bench::SpreadOf(frameSeconds));
      std::printf("render_window_crowded_1080x1920_%s: %.1f fps over 600 frames (frames p25-p75 %.1f-%.1f fps) "
                  "(target >= 60 fps) %s\n",
                  board.target->rendererName(), fps, perFrame.p25, perFrame.p75, fps >= 60.0 ? "ok" : "MISSED");
    } else {
      std::printf("render_window_crowded_1080x1920: no window could be opened (target >= 60 fps) MISSED\n");
    }
  } else {
    std::printf("render_window_crowded_1080x1920: skipped, no display (target >= 60 fps) ok\n");
  }
  const bench::Spread clear = bench::Sample(
      [g = engine::CreateOffscreen(1080, 1920)] {
        g.graphics->Clear(engine::Color(0.1f, 0.1f, 0.2f));
        g.graphics->Present();
      },
      21, 0.02);
  bench::PrintFigure("render_clear_present_1080x1920_software", bench::Scaled(clear, 1000.0), " ms", "samples", "none",
                     true);
  return 0;
}
