#include "platform/web/WebPlatform.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "engine/scene/Engine.h"
#include "engine/base/Log.h"
#include "engine/platform/Haptics.h"
#include "engine/net/Url.h"
#include "engine/platform/Graphics.h"
#include "engine/platform/Screen.h"

namespace {

// The canvas fills the viewport but for a notched phone's safe areas (which show the page's
// backdrop, SetPageBackdrop): SDL then sizes its backing store as the canvas's CSS size times
// the device pixel ratio and follows the viewport when it changes. The page's own stylesheet
// says the same; saying it here keeps a bare page playable too.
EM_JS(void, FillViewport, (), {
  var canvas = Module.canvas || document.getElementById("canvas");
  if (!canvas) return;
  Module.canvas = canvas;
  var s = canvas.style;
  var inset = function(side) { return "env(safe-area-inset-" + side + ", 0px)"; };
  s.position = "fixed";
  s.left = inset("left");
  s.top = inset("top");
  s.width = "calc(100% - " + inset("left") + " - " + inset("right") + ")";
  s.height = "calc(100% - " + inset("top") + " - " + inset("bottom") + ")";
  s.display = "block";
  s.touchAction = "none";
  s.userSelect = "none";
  s.webkitUserSelect = "none";
});

// The colours around the game's screen: the page behind the canvas (a notched phone's safe
// areas) and the canvas's own letterbox where its frame is shown as a picture.
EM_JS(void, SetPageBackdrop, (int top, int bottom), {
  var css = function(c) { return "#" + (c & 0xFFFFFF).toString(16).padStart(6, "0"); };
  var gradient = "linear-gradient(" + css(top) + ", " + css(bottom) + ")";
  document.documentElement.style.background = css(bottom);
  document.body.style.background = gradient;
  if (Module.canvas) Module.canvas.style.background = gradient;
});

// The Vibration API where the browser has one (phones); elsewhere nothing happens.
EM_JS(void, VibrateFor, (int milliseconds), {
  if (navigator.vibrate) navigator.vibrate(milliseconds);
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

// WebGL's renderer when it rasterizes on the CPU (SwiftShader, Mesa's llvmpipe, ...), "none"
// without WebGL, "" with a GPU. Asked of a canvas of its own, which is let go at once: the
// page's canvas takes one kind of context for good.
EM_JS(char*, WebGlOnCpu, (), {
  var name = "";
  try {
    var gl = document.createElement("canvas").getContext("webgl");
    if (!gl) {
      name = "none";
    } else {
      var info = gl.getExtension("WEBGL_debug_renderer_info");
      var renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
      if (/SwiftShader|llvmpipe|softpipe|Software|Basic Render/i.test(renderer)) name = renderer;
      var lose = gl.getExtension("WEBGL_lose_context");
      if (lose) lose.loseContext();
    }
  } catch (e) {
    name = "";
  }
  var size = lengthBytesUTF8(name) + 1;
  var out = _malloc(size);
  stringToUTF8(name, out, size);
  return out;
});

// The canvas's backing store as the browser would size it: its CSS size times the device
// pixel ratio.
EM_JS(void, CanvasPixels, (int* width, int* height), {
  var canvas = Module.canvas;
  var r = canvas.getBoundingClientRect();
  var ratio = window.devicePixelRatio || 1;
  HEAP32[width >> 2] = Math.round((r.width || window.innerWidth) * ratio);
  HEAP32[height >> 2] = Math.round((r.height || window.innerHeight) * ratio);
});

// One frame (RGBA) into the canvas's 2D context, whose backing store is the frame's size; the
// canvas letterboxes it into its box as the GPU path does. The picture wraps the heap's bytes,
// made again only when the heap or the frame moves.
EM_JS(void, ShowPixels, (const uint8_t* rgba, int width, int height), {
  var canvas = Module.canvas;
  var s = Module.orbvaneFrame;
  if (!s || s.canvas !== canvas) {
    s = Module.orbvaneFrame = {canvas: canvas, ctx: canvas.getContext("2d", {alpha: false})};
    canvas.style.objectFit = "contain";
  }
  if (!s.ctx) return;
  // SDL sizes the canvas after the viewport when it changes; the frame keeps its own size.
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  if (!s.image || s.heap !== HEAPU8.buffer || s.at !== rgba || s.image.width !== width || s.image.height !== height) {
    s.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
    s.heap = HEAPU8.buffer;
    s.at = rgba;
  }
  s.ctx.putImageData(s.image, 0, 0);
});

EM_JS(char*, PageSearch, (), {
  var text = location.search || "";
  var size = lengthBytesUTF8(text) + 1;
  var out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

// ARGB words to RGBA bytes, alpha made opaque; four pixels at a time where the vector
// extension lowers to wasm SIMD.
void SwapRedBlue(const uint32_t* from, uint32_t* to, size_t count) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Bytes v;
    __builtin_memcpy(&v, from + i, 16);
    v = __builtin_shufflevector(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    v |= Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    __builtin_memcpy(to + i, &v, 16);
  }
  for (; i < count; ++i) {
    const uint32_t p = from[i];
    to[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
  }
}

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
  if (!options.window) return _window->Open(engine, options);
  FillViewport();
  Haptics::motor = [](int milliseconds) { VibrateFor(milliseconds); };
  int w = 0, h = 0;
  CanvasPixels(&w, &h);
  // The page's shape when the game starts sets the screen's: a tall phone plays on a tall
  // screen. A page turned or resized later letterboxes it.
  engine.screenHeight = FitScreenHeight(engine.screenWidth, engine.screenHeight, w, h, options.tallestAspect);
  const std::string onCpu = DrawOnCpu();
  if (onCpu.empty()) return OpenWindow(engine, options, w > h);
  // WebGL would rasterize every texture and triangle on the CPU anyway, through more layers:
  // the frame is drawn in the page, at the canvas's own resolution (the logical screen's at
  // most), and shown as one picture.
  const float scale = std::min({float(w) / float(engine.screenWidth), float(h) / float(engine.screenHeight), 1.0f});
  if (scale > 0.0f && std::isfinite(scale)) {
    engine.screenWidth = std::max(1, int(std::lround(float(engine.screenWidth) * scale)));
    engine.screenHeight = std::max(1, int(std::lround(float(engine.screenHeight) * scale)));
  }
  Log::Info("Page: WebGL draws on the CPU (" + onCpu + "); the page draws each " + std::to_string(engine.screenWidth) +
            "x" + std::to_string(engine.screenHeight) + " frame itself");
  PlatformOptions shown = options;
  shown.showFrame = [this](const uint32_t* argb, int width, int height) { Show(argb, width, height); };
  return OpenWindow(engine, shown, w > h);
}

bool WebPlatform::OpenWindow(Engine& engine, const PlatformOptions& options, bool sideways) {
  if (!_window->Open(engine, options)) return false;
  engine.SetSideways(sideways);
  return true;
}

void WebPlatform::FollowBackdrop() {
  const uint64_t backdrop = (uint64_t(PackArgb(graphics().letterboxTop())) << 32) | PackArgb(graphics().letterboxBottom());
  if (backdrop == _backdrop) return;
  _backdrop = backdrop;
  SetPageBackdrop(int(backdrop >> 32), int(backdrop & 0xFFFFFFFFu));
}

std::string WebPlatform::DrawOnCpu() {
  // ?draw=cpu or ?draw=gpu settles it either way (to compare the two on one machine).
  const std::vector<std::string> asked = PageQueryValues("draw");
  if (!asked.empty() && asked.back() == "gpu") return "";
  char* name = WebGlOnCpu();
  std::string found = name ? name : "";
  std::free(name);
  if (!asked.empty() && asked.back() == "cpu" && found.empty()) found = "asked for";
  return found;
}

void WebPlatform::Show(const uint32_t* argb, int width, int height) {
  // The frame's bytes are B, G, R, A; a canvas takes R, G, B, A (and opaque).
  const size_t count = size_t(width) * size_t(height);
  _rgba.resize(count);
  SwapRedBlue(argb, _rgba.data(), count);
  ShowPixels(reinterpret_cast<const uint8_t*>(_rgba.data()), width, height);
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
    FollowBackdrop();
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
