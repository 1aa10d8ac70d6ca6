#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/FrameClock.h"
#include "engine/platform/Platform.h"

namespace engine {

// The browser around the engine. The window, its drawing (SDL's renderer on WebGL), input
// and sound are the SDL backend's, which Emscripten's SDL maps onto the page's canvas; this
// class adds what a page has and a desktop has not:
//
//   main loop   the browser's frame callback: each frame gets the real time since the last
//               (clamped, engine/scene/FrameClock.h); the engine runs its fixed physics steps in it
//   canvas      the page's canvas fills the viewport; its backing store is the viewport times
//               the device pixel ratio, and the logical screen is letterboxed into it. Where
//               WebGL itself rasterizes on the CPU (no GPU: SwiftShader), the page draws the
//               frame offscreen as the desktop does without a GPU, at the canvas's resolution
//               (the logical screen's at most, with the engine's screen sized to it), and puts
//               it into a 2D canvas as one picture each frame
//   lifecycle   a page hidden or blurred pauses the application at once (its frame callback
//               stops with it) and saves; pagehide or beforeunload quits as closing the app
//               does; a page brought back from the back/forward cache starts afresh
//   files       the data directory lives in memory and is kept in IndexedDB (WebStorage.js):
//               restored before main, copied after each frame that changed it
//   one tab     only the tab holding the profile's lock runs the game (TabLock.js); handing
//               the game to another tab quits this one as closing it would
class WebPlatform : public Platform {
public:
  // The data directory the page keeps.
  static constexpr const char* kDataDir = "/data";

  explicit WebPlatform(std::unique_ptr<Platform> window);
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  bool Open(Engine& engine, const PlatformOptions& options) override;
  void Close() override { _window->Close(); }
  bool windowed() const override { return _window->windowed(); }
  bool PumpEvents() override { return _window->PumpEvents(); }
  bool paused() const override { return _window->paused(); }
  Graphics& graphics() override { return _window->graphics(); }
  Fonts& fonts() override { return _window->fonts(); }
  void Present(double frameSeconds) override { _window->Present(frameSeconds); }
  Mixer* mixer() override { return _window->mixer(); }

  double Seconds() const override;
  // Starts copying what changed to IndexedDB (one transaction; at most one more waits).
  void SyncFiles() override;
  // Returns at once: the browser calls the frames.
  void Run(const LoopOptions& options, FrameFunction frame, std::function<void()> finished) override;

  // The deep link the page's address carries in its "link" query member, decoded; "" when
  // there is none. With several, the last counts, as on the command line.
  static std::string PageLink();
  static std::string LinkFromQuery(std::string_view query);
  // Every value of one member of the page address's query, decoded, in order.
  static std::vector<std::string> PageQueryValues(std::string_view name);

  // The page's lifecycle, as the listeners report it.
  enum class PageEvent { Hidden = 0, Shown = 1, Blurred = 2, Focused = 3, Leaving = 4 };
  void OnPageEvent(PageEvent event);
  // Another tab takes the game over: quit and save as a closed page does, then stop.
  void HandOver();
  static WebPlatform* current() { return _current; }

private:
  // WebGL's renderer where it draws on the CPU (or why the page draws itself), "" with a GPU.
  static std::string DrawOnCpu();
  // Opens the SDL window (the page's canvas) and starts sideways or upright.
  bool OpenWindow(Engine& engine, const PlatformOptions& options, bool sideways);
  void Show(const uint32_t* argb, int width, int height);
  static void FrameCallback(void* self);
  void Frame();
  void Finish();
  // The page around the game's screen (letterbox bands, the safe areas of a notched phone)
  // takes the frame's backdrop.
  void FollowBackdrop();

  std::unique_ptr<Platform> _window;
  FrameFunction _frame;
  std::function<void()> _finished;
  FrameClock _clock;
  bool _running = false;
  bool _done = false;
  long _frames = 0;
  // Frames in a row whose picture did not change; past a few the page's loop slows down.
  int _stillFrames = 0;
  bool _resting = false;
  // The shown frame's RGBA, kept between frames.
  std::vector<uint32_t> _rgba;
  uint64_t _backdrop = 0;
  static WebPlatform* _current;
};

}  // namespace engine
