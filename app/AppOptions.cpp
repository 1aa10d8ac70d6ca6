#include "app/AppOptions.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "engine/base/Log.h"

// Set by the build: the installed assets relative to the installed program's folder, and
// where the build tree keeps the program and its assets.
#ifndef ORBVANE_ASSETS_FROM_BINDIR
#define ORBVANE_ASSETS_FROM_BINDIR "../share/orbvane"
#endif
#ifndef ORBVANE_BUILD_BINDIR
#define ORBVANE_BUILD_BINDIR ""
#endif
#ifndef ORBVANE_BUILD_ASSETS_DIR
#define ORBVANE_BUILD_ASSETS_DIR ""
#endif

namespace {

constexpr std::string_view kLinkScheme = "orbvane://";

bool Readable(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::ifstream in(file, std::ios::binary);
  return in.good() && in.peek() != std::ifstream::traits_type::eof();
}

bool SameDir(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec);
}

}  // namespace

std::filesystem::path ProgramPath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

std::optional<std::filesystem::path> FindAssetsDir(const std::filesystem::path& given,
                                                   const std::filesystem::path& program, std::string& error) {
  if (!given.empty()) {
    if (Readable(given / "scene.json")) return given;
    error = "Assets: cannot read " + (given / "scene.json").string() + " (--assets names the folder with scene.json)";
    return std::nullopt;
  }
  const std::filesystem::path bindir = program.parent_path();
  const std::filesystem::path installed = (bindir / ORBVANE_ASSETS_FROM_BINDIR).lexically_normal();
  if (Readable(installed / "scene.json")) return installed;
  std::string looked = installed.string();
  if (SameDir(bindir, ORBVANE_BUILD_BINDIR)) {
    const std::filesystem::path built = ORBVANE_BUILD_ASSETS_DIR;
    if (Readable(built / "scene.json")) return built;
    looked += " or " + built.string();
  }
  error = "Assets: no readable scene.json in " + looked + "; install the game or give its assets with --assets DIR";
  return std::nullopt;
}

std::filesystem::path DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "orbvane";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "orbvane";
  return std::filesystem::current_path() / "orbvane-data";
}

std::optional<int> ParseCommandLine(int argc, char** argv, AppOptions& o) {
  CLI::App app{"Orbvane: aim, shoot, merge."};
  std::string dataDir, assetsDir;
  uint64_t seed = 0;
  int64_t frames = 0;
  double seconds = 0;
  app.add_option("--data-dir", dataDir, "Private data directory (default $XDG_DATA_HOME/orbvane or ~/.local/share/orbvane)");
  app.add_option("--assets", assetsDir,
                 "Directory holding scene.json and settings.json (default: the installed share/orbvane beside the "
                 "program, else the build's checkout)");
  app.add_flag("--headless", o.headless, "No window: fixed 1/60 s frames on a virtual clock, as fast as the CPU allows");
  app.add_flag("--realtime", o.realtime, "Headless frames paced to the wall clock (for runs that talk to real servers)");
  app.add_flag("--debug-log", o.debugLog, "Also log the step-by-step lines (each merge report, each magnet pull)");
  auto* seedOpt = app.add_option("--seed", seed, "Seed every random source: equal seeds and inputs replay the same run");
  auto* framesOpt = app.add_option("--frames", frames, "Run this many frames, then quit as a player closing the app would")
                        ->check(CLI::NonNegativeNumber);
  auto* secondsOpt = app.add_option("--seconds", seconds, "Run this many seconds of game time, then quit")
                         ->check(CLI::Validator(
                             [](std::string& text) {
                               double v = 0;
                               return CLI::detail::lexical_cast(text, v) && std::isfinite(v) && v >= 0
                                          ? std::string()
                                          : "a finite number of seconds >= 0, not " + text;
                             },
                             "SECONDS"));
  framesOpt->excludes(secondsOpt);
  app.add_option("--record", o.recordFile, "Record the player's input and app events, by frame, as JSON lines");
  app.add_option("--script", o.scriptFile, "Replay a file made by --record (use the same --seed to reproduce a game)");
  std::string autoplay;
  auto* autoplayOpt =
      app.add_flag("--autoplay{good}", autoplay,
                   "A built-in bot plays through the player's input path; --autoplay=random aims at random")
          ->check(CLI::IsMember({"good", "random"}));
  app.add_option("--games", o.games, "With --autoplay: finish this many games, then quit")->check(CLI::NonNegativeNumber);
  app.add_option("--dump-state", o.dumpStateFile, "At exit, write a JSON snapshot of the game to FILE");
  app.add_option("--screenshot", o.screenshotFile, "Write frame N (see --screenshot-frame; default the last) to FILE as a PNG");
  app.add_option("--screenshot-frame", o.screenshotFrame, "The frame --screenshot writes, counted from 1")
      ->check(CLI::PositiveNumber);
  std::string window;
  app.add_option("--window", window,
                 "The window's size at start, WIDTHxHEIGHT pixels (default 540x960); a portrait window taller "
                 "than 9:16 (a phone's 390x844) plays on the whole of it")
      ->check(CLI::Validator(
          [](std::string& text) {
            int w = 0, h = 0;
            char x = 0, rest = 0;
            return std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) == 3 && (x == 'x' || x == 'X') &&
                           w >= 100 && h >= 100 && w <= 16384 && h <= 16384
                       ? std::string()
                       : "WIDTHxHEIGHT in pixels, each 100 to 16384, not " + text;
          },
          "WxH"));
  app.add_option("link", o.deepLink, "A deep link to open, such as orbvane://play?theme=2");
  app.add_option("--set", o.overrides, "Override a setting: --set key=value (repeatable)")->take_all();
  // A deep link is a link wherever it stands: `--set` takes every argument after it, so links
  // are taken out before the options are read.
  if (argc > 0) app.name(std::filesystem::path(argv[0]).filename().string());
  std::vector<std::string> args;
  for (int i = argc - 1; i >= 1; --i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with(kLinkScheme)) {
      if (o.deepLink.empty()) o.deepLink = arg;
      else engine::Log::Warning("Command line: more than one deep link; using the last, " + o.deepLink);
    } else {
      args.emplace_back(arg);
    }
  }
  try {
    app.parse(std::move(args));
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  if (o.realtime) o.headless = true;
  if (!window.empty()) {
    char x = 0;
    std::sscanf(window.c_str(), "%d%c%d", &o.windowWidth, &x, &o.windowHeight);
  }
  o.autoplay = autoplayOpt->count() > 0;
  o.randomAim = autoplay == "random";
  o.dataDir = dataDir.empty() ? DefaultDataDir() : std::filesystem::path(dataDir);
  std::string error;
  auto assets = FindAssetsDir(assetsDir, ProgramPath(), error);
  if (!assets) {
    engine::Log::Error(error);
    return 2;
  }
  o.assetsDir = *assets;
  if (*seedOpt) o.seed = seed;
  if (*framesOpt) o.frames = frames;
  if (*secondsOpt) o.seconds = seconds;
  return std::nullopt;
}
