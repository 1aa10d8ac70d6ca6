#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/platform/Graphics.h"

namespace engine {
class Engine;
class Platform;
}  // namespace engine
class GameRenderer;
class MergeChainAudio;

struct GameWindowOptions {
  // False: no window, no sound, no events (headless); only screenshots are drawn.
  bool window = true;
  int width = 540;
  int height = 960;
  bool sound = true;
  // Written as a PNG at the end of frame `screenshotFrame` (counted from 1), or of the last
  // frame when that is negative. Empty: no screenshot.
  std::filesystem::path screenshot;
  int64_t screenshotFrame = -1;
};

// What the application needs to show the game on a platform: the window with its input, the
// game's renderer and sounds, and screenshots drawn on an offscreen target (the same picture
// with or without a display).
//
//   GameWindow window;
//   window.Open(engine, platform, scene, options);  // after the scene is built, before frame 1
//   platform.Run(loop, [&](double dt) {             // the platform pumps events, paces, presents
//     engine.Frame(dt);                             // draws at frame step 9 when windowed
//     window.FrameDone();                           // a due screenshot is written
//     return true;
//   }, [&] { window.Close(); });                    // a last-frame screenshot; before Engine::Quit
//
// Opened without a platform it makes one of its own (the linked backend's with a window, the
// headless one without) and is driven by hand: PumpEvents, then Engine::Frame, then EndFrame
// (which shows the frame).
class GameWindow {
public:
  GameWindow();
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // False (logged) when a window was asked for and none could be opened. The platform is
  // opened here (with a window, when one is asked for) and must outlive the window.
  bool Open(engine::Engine& engine, engine::Platform& platform, const nlohmann::json& scene, GameWindowOptions options);
  // The same on a platform of its own.
  bool Open(engine::Engine& engine, const nlohmann::json& scene, GameWindowOptions options);
  // The same, reading the looks from a scene file (its defaults when the file is unreadable).
  bool Open(engine::Engine& engine, const std::filesystem::path& sceneFile, GameWindowOptions options);
  bool PumpEvents();
  // Shows the frame, then FrameDone.
  void EndFrame(double frameSeconds);
  // Writes the screenshot when its frame is the one just run.
  void FrameDone();
  // Writes the screenshot if it is still due; false when one was asked for and not written.
  bool Close();

  // Draws the current state offscreen and writes it to a PNG.
  bool WriteScreenshot(const std::filesystem::path& file);
  bool screenshotWritten() const { return _screenshotWritten; }
  engine::Platform* platform() { return _platform; }
  GameRenderer* renderer() { return _renderer.get(); }

private:
  engine::Engine* _engine = nullptr;
  nlohmann::json _scene;
  GameWindowOptions _options;
  std::unique_ptr<engine::Platform> _ownPlatform;
  engine::Platform* _platform = nullptr;
  std::unique_ptr<GameRenderer> _renderer;
  std::unique_ptr<MergeChainAudio> _audio;
  engine::Offscreen _offscreen;
  std::unique_ptr<GameRenderer> _offscreenRenderer;
  bool _screenshotWritten = false;
  bool _closed = false;
};
