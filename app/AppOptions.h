#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the command line asks of a run.
struct AppOptions {
  std::filesystem::path dataDir;
  std::filesystem::path assetsDir;
  bool headless = false;
  bool realtime = false;
  bool debugLog = false;               // --debug-log: the step-by-step lines too
  std::optional<uint64_t> seed;
  std::optional<int64_t> frames;
  std::optional<double> seconds;
  std::vector<std::string> overrides;  // --set key=value, in order
  std::string recordFile;              // --record: input as JSON lines
  std::string scriptFile;              // --script: replay such a file
  std::string screenshotFile;          // --screenshot: a PNG of one frame
  int64_t screenshotFrame = -1;        // --screenshot-frame: which one (-1: the last)
  bool autoplay = false;               // the built-in bot plays
  bool randomAim = false;              // --autoplay=random: the bot aims at random
  int games = 0;                       // with --autoplay: games to finish, 0 = play on
  std::string dumpStateFile;           // --dump-state: a JSON snapshot at exit
  std::string deepLink;                // a link the desktop opened us with: orbvane://play?theme=2
  int windowWidth = 540;               // --window WxH: the window's size in pixels at start
  int windowHeight = 960;
};

// Parses argv; returns an exit code when the run should end at once (--help, bad input).
std::optional<int> ParseCommandLine(int argc, char** argv, AppOptions& options);
std::filesystem::path DefaultDataDir();

// The folder holding scene.json and settings.json (and fonts/): `given` (--assets) when not
// empty; else the installed one beside the program (<prefix>/bin/orbvane finds
// <prefix>/share/orbvane); else, for a program still in its build tree, the checkout's
// assets/. Null, with `error` saying where it looked, when none is usable.
std::optional<std::filesystem::path> FindAssetsDir(const std::filesystem::path& given,
                                                   const std::filesystem::path& program, std::string& error);
// The running program's own file (empty when the system cannot say).
std::filesystem::path ProgramPath();
