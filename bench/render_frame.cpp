// One whole frame of the real game on a crowded board (60 balls rolling with trails, magnets,
// the aim line, an explosion, the three power-up trails, merge pops and floating texts), drawn
// at 1080x1920 by the software renderer of the offscreen target, as a share of the 16.7 ms
// budget of 60 frames per second; and a bare clear-and-present of the same size for scale. The
// offscreen frame is drawn in bands of rows by the machine's threads (up to six).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "core/GameTypes.h"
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
#include "tests/support/Spawn.h"

namespace {

constexpr int kBalls = 60;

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

void BM_BareClearPresent(benchmark::State& state) {
  engine::Offscreen g = engine::CreateOffscreen(1080, 1920);
  for (auto _ : state) {
    g.graphics->Clear(engine::Color(0.1f, 0.1f, 0.2f));
    g.graphics->Present();
  }
}
BENCHMARK(BM_BareClearPresent)->Unit(benchmark::kMillisecond);


// `--png=DIR` also writes each theme's crowded board, to look at what is measured;
// `--frames=N` only draws N frames of every theme and quits (a fixed amount of work, for perf);
// `--only=window` measures only the real window.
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

// Seconds of CPU the process has used, all its threads (user and system).
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The game's own window, waiting for the player with nothing moving (a later start: the
// tutorial is done and the start-of-game offer waits for a tap), as the CPU share of all its
// threads over a few seconds.
void WindowIdle() {
  const std::string game = std::string(ORBVANE_BINARY_DIR) + "/app/orbvane";
  std::string pattern = (std::filesystem::temp_directory_path() / "orbvane-idle-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return;
  const std::string data = pattern;
  testsupport::WaitFor(testsupport::SpawnQuiet({game, "--headless", "--autoplay", "--games", "1", "--seed", "7", "--data-dir", data}));
  const pid_t pid = testsupport::SpawnQuiet({game, "--seed", "7", "--data-dir", data});
  if (pid <= 0) return;
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const double before = ProcessCpuSeconds(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double after = ProcessCpuSeconds(pid);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::kill(pid, SIGTERM);
  testsupport::WaitFor(pid);
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  const double share = (after - before) / seconds * 100.0;
  const bool measured = before >= 0.0 && after >= before;
  std::printf("render_window_idle_cpu: %.1f %% of a core, all threads, over %.1f s (target <= 10 %%) %s\n",
              measured ? share : 0.0, seconds, measured && share <= 10.0 ? "ok" : "MISSED");
}

// The count of the allocation-counting preload (bench/preload), null when it is not loaded.
const std::atomic<unsigned long long>* MallocCalls() {
  return static_cast<const std::atomic<unsigned long long>*>(dlsym(RTLD_DEFAULT, "orbvane_malloc_calls"));
}

// Every malloc of the process (C++ and C, SDL's, the fonts'...) in a steady drawn frame.
void MallocsPerDrawnFrame(CrowdedBoard& board, const char* name) {
  const auto* calls = MallocCalls();
  if (!calls) {
    std::printf("%s: not counted, the preload is not loaded (target 0) MISSED\n", name);
    return;
  }
  constexpr int kFrames = 120;
  for (int i = 0; i < 30; ++i) board.Frame();
  int* trace = std::getenv("ORBVANE_TRACE_MALLOC") ? static_cast<int*>(dlsym(RTLD_DEFAULT, "orbvane_malloc_trace")) : nullptr;
  const unsigned long long before = calls->load();
  if (trace) *trace = 1;
  for (int i = 0; i < kFrames; ++i) board.Frame();
  if (trace) *trace = 0;
  const double perFrame = double(calls->load() - before) / kFrames;
  std::printf("%s: %.2f malloc calls per frame, all of the process, over %d frames (target 0) %s\n", name, perFrame,
              kFrames, perFrame == 0.0 ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // Counted by the preload: start again with it loaded.
  if (!MallocCalls() && !std::getenv("ORBVANE_NO_PRELOAD")) {
    setenv("ORBVANE_NO_PRELOAD", "1", 1);
    setenv("LD_PRELOAD", ORBVANE_COUNT_MALLOC, 1);
    execv("/proc/self/exe", argv);
  }
  const std::string pngDir = TakeOption(argc, argv, "--png=");
  const std::string frames = TakeOption(argc, argv, "--frames=");
  const bool windowOnly = TakeOption(argc, argv, "--only=") == "window";
  if (!frames.empty()) {
    for (const ThemeInfo& theme : kThemes) {
      CrowdedBoard board(theme.type);
      for (int i = 0, n = std::atoi(frames.c_str()); i < n; ++i) board.Frame();
    }
    return 0;
  }
  // One crowded-frame benchmark per entry of the theme table.
  for (const ThemeInfo& theme : windowOnly ? std::span<const ThemeInfo>() : std::span(kThemes))
    benchmark::RegisterBenchmark(("CrowdedFrame/" + std::string(theme.name)).c_str(), CrowdedFrame, theme.type)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Every theme must fit: each figure is the median of its samples (the CPU time of every
  // thread of the process per frame: the bands' threads and any spinning count in full), the
  // verdict per theme.
  constexpr double kTargetMs = 4.2;
  const std::string drawnBy = "samples, CPU of all threads, drawn by " +
                              std::to_string(engine::BandWorkers::DefaultThreads()) + " threads in bands";
  for (const ThemeInfo& theme : windowOnly ? std::span<const ThemeInfo>() : std::span(kThemes)) {
    CrowdedBoard board(theme.type);
    for (int i = 0; i < 30; ++i) board.Frame();
    if (!pngDir.empty()) board.target->SavePng(std::filesystem::path(pngDir) / (scenarios::ThemeFileName(theme.type) + ".png"));
    const bench::Spread seconds = bench::Sample([&] { board.Frame(); }, 21, 0.05, bench::Clock::ProcessCpu);
    const bench::Spread ms = bench::Scaled(seconds, 1000.0);
    const std::string name = std::string("render_frame_crowded_1080x1920_software_") + scenarios::ThemeFileName(theme.type);
    bench::PrintFigure(name.c_str(), ms, " ms", drawnBy.c_str(), "<= 4.2 ms, a quarter of 16.7 ms", ms.median <= kTargetMs);
    MallocsPerDrawnFrame(board, ("render_frame_mallocs_crowded_software_" + scenarios::ThemeFileName(theme.type)).c_str());
  }
  // The real window at the logical screen's size, on whatever renderer SDL finds (without a
  // GPU: software OpenGL or SDL's software renderer), for 600 frames of wall time.
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
    CrowdedBoard board(ThemeType::Abstract, true);
    if (board.ok()) {
      for (int i = 0; i < 60; ++i) board.Frame();
      // Paced as the game's loop paces it (a frame every 1/60 s, the next one waits): the rate
      // a player sees. Without vsync (Xvfb) nothing else would hold it to the display's rate.
      using WallClock = std::chrono::steady_clock;
      const auto step = std::chrono::microseconds(16667);
      auto next = WallClock::now();
      const auto start = next;
      int late = 0;
      for (int i = 0; i < 600; ++i) {
        board.Frame();
        next += step;
        const auto now = WallClock::now();
        if (now > next) {
          ++late;
          next = now;
        } else {
          std::this_thread::sleep_until(next);
        }
      }
      const double fps = 600.0 / std::chrono::duration<double>(WallClock::now() - start).count();
      std::printf("render_window_crowded_1080x1920_%s: %.1f fps paced to 60 over 600 frames, %d frames late "
                  "(target >= 59 fps) %s\n",
                  board.target->rendererName(), fps, late, fps >= 59.0 ? "ok" : "MISSED");
      // The same frames back to back: how far below the budget a frame is.
      const double unpacedStart = bench::Now(bench::Clock::Wall);
      for (int i = 0; i < 300; ++i) board.Frame();
      const double unpaced = 300.0 / (bench::Now(bench::Clock::Wall) - unpacedStart);
      std::printf("render_window_crowded_1080x1920_unpaced: %.1f frames/s back to back, no vsync (target none) ok\n",
                  unpaced);
      MallocsPerDrawnFrame(board, "render_window_mallocs_crowded");
    } else {
      std::printf("render_window_crowded_1080x1920: no window could be opened (target >= 59 fps) MISSED\n");
    }
    WindowIdle();
  } else {
    std::printf("render_window_crowded_1080x1920: skipped, no display (target >= 59 fps) MISSED\n");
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
