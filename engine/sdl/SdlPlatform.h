#pragma once
#include <SDL.h>

#include <memory>
#include <string>

#include "engine/FrameRateCounter.h"
#include "engine/sdl/SdlEventPump.h"

namespace engine {

class Engine;
class SdlAudioDevice;
class SdlGraphics;
class Mixer;
class SdlText;

struct SdlPlatformOptions {
  // False: no window and no events, only an offscreen target (screenshots, tests, CI).
  bool window = true;
  int windowWidth = 540;
  int windowHeight = 960;
  std::string title = "Orbvane";
  bool sound = true;
};

// The desktop around the engine: a portrait, resizable, high-DPI window that letterboxes the
// engine's screen (engine.screenWidth x screenHeight logical pixels), its events fed to the
// engine's input, the audio device with our mixer behind every AudioSource, fonts, and the
// frame-rate counter that F3 toggles.
//
// Per frame, the application calls PumpEvents, then Engine::Frame (which renders through
// whatever Renderer draws into graphics()), then Present.
class SdlPlatform {
public:
  SdlPlatform();
  ~SdlPlatform();
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  // False (logged) when no window or target could be made. A missing sound device is not
  // a failure: the game runs silent.
  bool Open(Engine& engine, const SdlPlatformOptions& options);
  void Close();
  bool isOpen() const { return _graphics != nullptr; }

  // Feeds the events since the last call to the engine; true once the window is closed.
  bool PumpEvents();
  // Draws the overlays and shows the frame; frameSeconds is the frame's real duration.
  void Present(double frameSeconds);
  // Paints the frame-rate counter (if on) over whatever is drawn.
  void DrawOverlay();

  SdlGraphics& graphics() { return *_graphics; }
  SdlText& text() { return *_text; }
  Mixer& mixer() { return *_mixer; }
  bool hasSound() const { return _audio != nullptr; }
  FrameRateCounter& frameRate() { return _frameRate; }
  bool paused() const { return _events && _events->paused(); }
  SDL_Window* window() const { return _window; }

private:
  Engine* _engine = nullptr;
  SDL_Window* _window = nullptr;
  bool _videoStarted = false;
  std::unique_ptr<SdlGraphics> _graphics;
  std::unique_ptr<SdlText> _text;
  std::unique_ptr<Mixer> _mixer;
  std::unique_ptr<SdlAudioDevice> _audio;
  std::unique_ptr<SdlEventPump> _events;
  FrameRateCounter _frameRate;
  char _overlay[64] = {};
};

}  // namespace engine
