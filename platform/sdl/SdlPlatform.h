#pragma once
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/scene/FrameRateCounter.h"
#include "engine/platform/Platform.h"
#include "platform/sdl/SdlEventPump.h"
#include "platform/sdl/SdlGraphics.h"
#include "platform/sdl/SdlText.h"

namespace engine {

class Engine;
class SdlAudioDevice;
class Mixer;

using SdlPlatformOptions = PlatformOptions;

// The desktop around the engine: a portrait, resizable, high-DPI window that letterboxes the
// engine's screen (engine.screenWidth x screenHeight logical pixels), its events fed to the
// engine's input, the audio device with our mixer behind every AudioSource, fonts, the
// frame-rate counter that F3 toggles, and the main loop. It always opens a window: a run
// without one takes the headless backend (platform/headless).
class SdlPlatform : public Platform {
public:
  SdlPlatform();
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  bool Open(Engine& engine, const PlatformOptions& options) override;
  void Close() override;
  bool isOpen() const { return _graphics != nullptr; }
  bool windowed() const override { return _window != nullptr && _graphics != nullptr; }

  bool PumpEvents() override;
  void Present(double frameSeconds) override;
  // Paints the frame-rate counter (if on) over whatever is drawn.
  void DrawOverlay();

  SdlGraphics& graphics() override { return *_graphics; }
  SdlText& fonts() override { return *_text; }
  SdlText& text() { return *_text; }
  Mixer* mixer() override { return _audio ? _mixer.get() : nullptr; }
  bool hasSound() const { return _audio != nullptr; }
  FrameRateCounter& frameRate() { return _frameRate; }
  bool paused() const override { return _events && _events->paused(); }
  SDL_Window* window() const { return _window; }

  double Seconds() const override;
  void Run(const LoopOptions& options, FrameFunction frame, std::function<void()> finished) override;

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
