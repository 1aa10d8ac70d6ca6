#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class Engine;
class Fonts;
class Graphics;
class Mixer;

struct PlatformOptions {
  // False: no window, no events, no sound (headless runs, screenshots, CI).
  bool window = true;
  int windowWidth = 540;
  int windowHeight = 960;
  std::string title = "Orbvane";
  bool sound = true;
  // A portrait window taller than the engine's screen makes the screen taller, up to this
  // height / width (engine/platform/Screen.h); 0 keeps its shape, letterboxed.
  float tallestAspect = 0.0f;
  // Where set, the window's frames are drawn offscreen on the CPU and each finished frame
  // (ARGB, rows `width` pixels apart) is handed here to be shown: a page whose WebGL itself
  // rasterizes on the CPU shows it as one picture.
  std::function<void(const uint32_t* argb, int width, int height)> showFrame;
};

// How the main loop paces its frames.
struct LoopOptions {
  // Each frame is exactly this much game time (headless: reproducible runs); otherwise a
  // frame is given the real time it took, clamped (engine/scene/FrameClock.h).
  bool fixedStep = false;
  // Frames keep to the wall clock at frameSeconds apart (a window, a real-time headless run);
  // unpaced fixed frames run as fast as they can.
  bool paced = true;
  double frameSeconds = 1.0 / 60.0;
};

// The platform contract: what the engine needs from the machine it runs on. A backend
// (platform/sdl on the desktop, platform/web in a browser) implements it; nothing above the
// engine touches the machine any other way.
//
//   window and events  Open/Close, PumpEvents (input goes straight to the engine's Input;
//                      losing focus pauses the application), paused
//   drawing            graphics() and fonts() of the window (engine/platform/Graphics.h);
//                      offscreen targets come from CreateOffscreen there
//   audio device       mixer(), fed to the sound card (or nothing: the game runs silent)
//   clock              Seconds(), monotonic real time
//   files, preferences the engine's own (Files, Preferences) in the data directory;
//                      SyncFiles makes what was written durable where a disk is not
//   HTTP               the engine's HttpClient; a backend without sockets supplies its own
//   main loop          Run: the platform owns the loop and calls the application's frame
//                      function, so a browser's frame callback can drive it
class Platform {
public:
  // Runs one frame of `frameSeconds` of game time; false to stop the loop.
  using FrameFunction = std::function<bool(double frameSeconds)>;

  virtual ~Platform() = default;

  // --- window and events
  // False (logged) when the window or its target cannot be made. A missing sound device is
  // not a failure. Without a window, nothing of the machine is opened.
  virtual bool Open(Engine& engine, const PlatformOptions& options) = 0;
  virtual void Close() = 0;
  // A window is open (graphics() and fonts() are then valid).
  virtual bool windowed() const = 0;
  // Feeds the events since the last call to the engine; true once the window was closed.
  virtual bool PumpEvents() = 0;
  // The application is paused because the window lost focus or was minimised.
  virtual bool paused() const = 0;

  // --- drawing
  virtual Graphics& graphics() = 0;
  virtual Fonts& fonts() = 0;
  // Draws the platform's overlays (the frame-rate counter) and shows the frame.
  virtual void Present(double frameSeconds) = 0;

  // --- audio device
  // The mixer behind the sound card; null when the game runs silent.
  virtual Mixer* mixer() = 0;

  // --- clock
  // Seconds on a monotonic clock.
  virtual double Seconds() const = 0;

  // --- files and preferences
  // Makes the files written so far durable (a disk needs nothing; a browser's storage does).
  virtual void SyncFiles() {}

  // --- main loop
  // Calls frame once per frame until it returns false or the window is closed, then
  // finished, once. Per frame: events, frame(seconds), Present (with a window), pacing. A
  // desktop backend returns after finished; a browser's may return at once and run the frames
  // from its frame callback, so whatever frame and finished use must outlive this call.
  virtual void Run(const LoopOptions& options, FrameFunction frame, std::function<void()> finished) = 0;
};

// The backend linked in; never null.
std::unique_ptr<Platform> CreatePlatform();

}  // namespace engine
