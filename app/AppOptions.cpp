#include "app/AppOptions.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>

#ifndef ORBVANE_ASSETS_DIR
#define ORBVANE_ASSETS_DIR "assets"
#endif

std::filesystem::path DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "orbvane";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "orbvane";
  return std::filesystem::current_path() / "orbvane-data";
}

std::optional<int> ParseCommandLine(int argc, char** argv, AppOptions& o) {
  CLI::App app{"Orbvane: aim, shoot, merge."};
  std::string dataDir, assetsDir = ORBVANE_ASSETS_DIR;
  uint64_t seed = 0;
  int64_t frames = 0;
  double seconds = 0;
  app.add_option("--data-dir", dataDir, "Private data directory (default $XDG_DATA_HOME/orbvane or ~/.local/share/orbvane)");
  app.add_option("--assets", assetsDir, "Directory holding scene.json and settings.json");
  app.add_flag("--headless", o.headless, "No window: fixed 1/60 s frames on a virtual clock, as fast as the CPU allows");
  app.add_flag("--realtime", o.realtime, "Headless frames paced to the wall clock (for runs that talk to real servers)");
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
  app.add_flag("--autoplay", o.autoplay, "A built-in bot plays through the player's input path");
  app.add_option("--games", o.games, "With --autoplay: finish this many games, then quit")->check(CLI::NonNegativeNumber);
  app.add_option("--dump-state", o.dumpStateFile, "At exit, write a JSON snapshot of the game to FILE");
  app.add_option("--screenshot", o.screenshotFile, "Write frame N (see --screenshot-frame; default the last) to FILE as a PNG");
  app.add_option("--screenshot-frame", o.screenshotFrame, "The frame --screenshot writes, counted from 1")
      ->check(CLI::PositiveNumber);
  app.add_option("link", o.deepLink, "A deep link to open, such as orbvane://play?theme=2");
  app.add_option("--set", o.overrides, "Override a setting: --set key=value (repeatable)")->take_all();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  if (o.realtime) o.headless = true;
  o.dataDir = dataDir.empty() ? DefaultDataDir() : std::filesystem::path(dataDir);
  o.assetsDir = assetsDir;
  if (*seedOpt) o.seed = seed;
  if (*framesOpt) o.frames = frames;
  if (*secondsOpt) o.seconds = seconds;
  return std::nullopt;
}
