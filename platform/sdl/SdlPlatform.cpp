#include "platform/sdl/SdlPlatform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Engine.h"
#include "engine/platform/FramePacer.h"
#include "engine/base/Log.h"
#include "engine/platform/Screen.h"
#include "platform/sdl/SdlAudioDevice.h"
#include "platform/sdl/SdlGraphics.h"
#include "engine/audio/Mixer.h"
#include "platform/sdl/SdlText.h"

namespace engine {

SdlPlatform::SdlPlatform() = default;

SdlPlatform::~SdlPlatform() { Close(); }

bool SdlPlatform::Open(Engine& engine, const SdlPlatformOptions& options) {
  Close();
  _engine = &engine;
  // A run without a window takes the headless backend (platform/headless).
  if (!options.window) {
    Log::Error("Window: the SDL backend always opens a window; a headless run has a backend of its own");
    return false;
  }
  // The screen's shape is chosen once, before the game's first frame lays it out; a later
  // change of the window's shape letterboxes it.
  engine.screenHeight = FitScreenHeight(engine.screenWidth, engine.screenHeight, options.windowWidth,
                                        options.windowHeight, options.tallestAspect);
  const int w = engine.screenWidth, h = engine.screenHeight;
  // Touches are read as touches; SDL's mouse copies of them would press pointer 0 twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  constexpr const char* kNoDisplay =
      "Window: no display to open a window on (set DISPLAY or WAYLAND_DISPLAY, or run with --headless)";
#ifndef __EMSCRIPTEN__
  // Nothing to show a window on: said once here, before SDL's probes print their own lines.
  // (A browser page always has its canvas.)
  if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
    Log::Error(kNoDisplay);
    return false;
  }
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Log::Error(std::string("Window: cannot start SDL video: ") + SDL_GetError());
    return false;
  }
  _videoStarted = true;
  // With no display SDL falls back to a driver that shows nothing: a window nobody sees is
  // no window. Asked for by name (SDL_VIDEODRIVER), such a driver is what the caller wants.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    Log::Error(kNoDisplay);
    Close();
    return false;
  }
  _window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             options.windowWidth, options.windowHeight,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!_window) {
    Log::Error(std::string("Window: cannot open a window: ") + SDL_GetError());
    Close();
    return false;
  }
  _graphics = options.showFrame ? SdlGraphics::CreateShown(_window, w, h, options.showFrame)
                                : SdlGraphics::CreateForWindow(_window, w, h);
  if (_graphics)
    Log::Info("Window: " + std::to_string(options.windowWidth) + "x" + std::to_string(options.windowHeight) +
              " showing " + std::to_string(w) + "x" + std::to_string(h) + " (" + _graphics->rendererName() + ")");
  _events = std::make_unique<SdlEventPump>(engine, w, h);
  engine.SetSideways(options.windowWidth > options.windowHeight);
  if (!_graphics) {
    Close();
    return false;
  }
  _text = std::make_unique<SdlText>(*_graphics);
  _mixer = std::make_unique<Mixer>();
  if (options.sound) {
    _audio = SdlAudioDevice::Open(*_mixer);
    if (_audio) AudioSource::SetBackend(_mixer.get());
  }
  return true;
}

void SdlPlatform::Close() {
  if (_mixer && AudioSource::backend() == _mixer.get()) AudioSource::SetBackend(nullptr);
  _audio.reset();
  _mixer.reset();
  _events.reset();
  _text.reset();
  _graphics.reset();
  if (_window) SDL_DestroyWindow(_window);
  _window = nullptr;
  if (_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  _videoStarted = false;
}

bool SdlPlatform::PumpEvents() {
  if (!_events) return false;
  const SdlEventPump::Result r = _events->Pump();
  if (r.toggleFrameRate) _frameRate.Toggle();
  return r.quit;
}

void SdlPlatform::DrawOverlay() {
  if (!_frameRate.visible || !_graphics || !_text) return;
  std::snprintf(_overlay, sizeof(_overlay), "%.0f fps  %.1f ms  (worst %.1f)", _frameRate.fps(),
                _frameRate.meanMilliseconds(), _frameRate.worstMilliseconds());
  const int size = std::max(12, _graphics->height() / 60);
  const Vec2 box = _text->Measure(_overlay, size, FontStyle::Bold);
  _graphics->FillRect({8.0f, 8.0f, box.x + 16.0f, box.y + 8.0f}, Color(0.0f, 0.0f, 0.0f, 0.6f));
  _text->DrawInBox(_overlay, {16.0f, 12.0f, box.x, box.y}, 0.0f, 0.0f, size, Color(0.6f, 1.0f, 0.6f, 1.0f),
                   FontStyle::Bold);
}

void SdlPlatform::Present(double frameSeconds) {
  if (!_graphics) return;
  _frameRate.Tick(frameSeconds);
  DrawOverlay();
  _graphics->Present();
  _text->EndFrame();
}

double SdlPlatform::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SdlPlatform::Run(const LoopOptions& options, FrameFunction frame, std::function<void()> finished) {
  FramePacer pacer(options);
  for (;;) {
    const double seconds = pacer.FrameSeconds();
    if (windowed() && PumpEvents()) break;
    if (!frame(seconds)) break;
    if (windowed()) Present(seconds);
    pacer.Wait();
  }
  if (finished) finished();
}

}  // namespace engine
