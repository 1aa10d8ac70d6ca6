#include "platform/web/WebPlatform.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "engine/base/Log.h"
#include "engine/net/Url.h"
#include "engine/platform/Graphics.h"

namespace {

// The canvas fills the viewport: SDL then sizes its backing store as the canvas's CSS size
// times the device pixel ratio and follows the viewport when it changes. The page's own
// stylesheet may say the same; saying it here keeps a bare page playable too.
EM_JS(void, FillViewport, (), {
  var canvas = Module.canvas || document.getElementById("canvas");
  if (!canvas) return;
  Module.canvas = canvas;
  var s = canvas.style;
  s.position = "fixed";
  s.left = "0";
  s.top = "0";
  s.width = "100%";
  s.height = "100%";
  s.display = "block";
  s.touchAction = "none";
  s.userSelect = "none";
  s.webkitUserSelect = "none";
});

// The page's lifecycle listeners. They are added after SDL's own (made with the window), so
// SDL has queued its focus and visibility events by the time ours run, and the pump sees them.
EM_JS(void, ListenToPage, (), {
  var report = function(kind) { Module._orbvane_page_event(kind); };
  document.addEventListener("visibilitychange", function() { report(document.visibilityState === "hidden" ? 0 : 1); });
  window.addEventListener("blur", function() { report(2); });
  window.addEventListener("focus", function() { report(3); });
  window.addEventListener("pagehide", function() { report(4); });
  window.addEventListener("beforeunload", function() { report(4); });
  // A page kept in the back/forward cache comes back with its game already quit: start anew.
  window.addEventListener("pageshow", function(e) { if (e.persisted) location.reload(); });
});

// A still picture: the loop runs a few times a second instead of at every display frame, so
// the device can idle; the player's first touch or key brings the display's rate back at once
// (and so does any change of the picture, seen at the next slow frame).
EM_JS(void, SetResting, (int resting), {
  if (!Module.orbvaneWakeListening) {
    Module.orbvaneWakeListening = true;
    var wake = function() {
      if (!Module.orbvaneResting) return;
      Module.orbvaneResting = false;
      _emscripten_set_main_loop_timing(1, 1);
    };
    ["pointerdown", "touchstart", "keydown", "wheel", "pointermove"].forEach(function(type) {
      window.addEventListener(type, wake, {capture: true, passive: true});
    });
  }
  Module.orbvaneResting = !!resting;
});
EM_JS(int, IsResting, (), { return Module.orbvaneResting ? 1 : 0; });

// Urgent: the page is pausing or leaving, so a save that failed a moment ago is tried again.
EM_JS(void, PersistFiles, (int urgent), {
  if (Module.orbvaneStorage) Module.orbvaneStorage.persist(urgent);
});

// For the page's observers (tests, benchmarks): frames run, and when the first one was drawn
// (milliseconds since navigation started).
EM_JS(void, ReportFrame, (int frame), {
  if (frame == 1) Module.firstFrameMs = Math.round(performance.now());
  Module.frames = frame;
});

EM_JS(char*, PageSearch, (), {
  var text = location.search || "";
  var size = lengthBytesUTF8(text) + 1;
  var out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void orbvane_page_event(int kind) {
  if (engine::WebPlatform* p = engine::WebPlatform::current()) p->OnPageEvent(engine::WebPlatform::PageEvent(kind));
}

// Another tab of the same profile takes the game over (TabLock.js): this one quits as a closed
// app does, so everything it holds is saved, and then draws no more frames.
extern "C" EMSCRIPTEN_KEEPALIVE void orbvane_hand_over() {
  if (engine::WebPlatform* p = engine::WebPlatform::current()) p->HandOver();
}

namespace engine {

WebPlatform* WebPlatform::_current = nullptr;

WebPlatform::WebPlatform(std::unique_ptr<Platform> window) : _window(std::move(window)) {}

WebPlatform::~WebPlatform() {
  if (_current == this) _current = nullptr;
  if (_running) emscripten_cancel_main_loop();
}

bool WebPlatform::Open(Engine& engine, const PlatformOptions& options) {
  if (options.window) FillViewport();
  return _window->Open(engine, options);
}

double WebPlatform::Seconds() const { return emscripten_get_now() / 1000.0; }

void WebPlatform::SyncFiles() { PersistFiles(1); }

void WebPlatform::Run(const LoopOptions&, FrameFunction frame, std::function<void()> finished) {
  // A page's frames are the browser's: always paced by it and given their real length.
  _frame = std::move(frame);
  _finished = std::move(finished);
  _current = this;
  _running = true;
  ListenToPage();
  // 0 frames per second: the browser's frame callback (requestAnimationFrame). Not simulating
  // an endless loop, so the caller's Run returns and main ends; the runtime stays alive.
  emscripten_set_main_loop_arg(&WebPlatform::FrameCallback, this, 0, 0);
}

void WebPlatform::FrameCallback(void* self) { static_cast<WebPlatform*>(self)->Frame(); }

void WebPlatform::Frame() {
  if (_done) return;
  if (PumpEvents()) {
    Finish();
    return;
  }
  const double seconds = _clock.Tick(Seconds());
  if (!_frame(seconds)) {
    Finish();
    return;
  }
  if (windowed()) {
    Present(seconds);
    // How long a still page waits between frames.
    constexpr int kStillFramesBeforeRest = 30, kRestingFrameMs = 100;
    // Woken by the player: the still frames count again from there.
    if (_resting && !IsResting()) {
      _resting = false;
      _stillFrames = 0;
    }
    if (graphics().pictureChanged()) {
      _stillFrames = 0;
      if (_resting) {
        emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
        SetResting(0);
        _resting = false;
      }
    } else if (++_stillFrames >= kStillFramesBeforeRest && !_resting) {
      emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, kRestingFrameMs);
      SetResting(1);
      _resting = true;
    }
  }
  PersistFiles(0);
  ReportFrame(int(++_frames));
}

void WebPlatform::Finish() {
  if (_done) return;
  _done = true;
  if (_running) emscripten_cancel_main_loop();
  _running = false;
  Log::Info("Page: leaving; the game quits as a closed app does");
  if (_finished) _finished();
  SyncFiles();
}

void WebPlatform::HandOver() {
  if (_done) return;
  engine::Log::Info("Page: the game moves to another tab; this one saves and stops");
  Finish();
}

void WebPlatform::OnPageEvent(PageEvent event) {
  if (_done) return;
  if (event == PageEvent::Leaving) {
    Finish();
    return;
  }
  // The frame callback stops while the page is hidden: SDL's queued focus and visibility
  // events are handled now, so the game pauses (and saves) before the page goes away.
  if (PumpEvents()) {
    Finish();
    return;
  }
  if (event == PageEvent::Hidden || event == PageEvent::Blurred) SyncFiles();
}

namespace {
std::string PageQuery() {
  char* search = PageSearch();
  std::string text = search ? search : "";
  std::free(search);
  return text;
}
}  // namespace

std::string WebPlatform::PageLink() { return LinkFromQuery(PageQuery()); }

std::vector<std::string> WebPlatform::PageQueryValues(std::string_view name) {
  std::vector<std::string> values;
  for (auto& [key, value] : ParseQuery(PageQuery()))
    if (key == name) values.push_back(std::move(value));
  return values;
}

std::string WebPlatform::LinkFromQuery(std::string_view query) {
  std::string link;
  int found = 0;
  for (auto& [name, value] : ParseQuery(query)) {
    if (name != "link") continue;
    link = std::move(value);
    ++found;
  }
  if (found > 1) Log::Warning("Page address: more than one deep link; using the last, " + link);
  return link;
}

}  // namespace engine
