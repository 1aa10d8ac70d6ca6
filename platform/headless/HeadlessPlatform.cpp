#include "platform/headless/HeadlessPlatform.h"

#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/platform/FramePacer.h"
#include "engine/scene/Engine.h"

namespace engine {

HeadlessPlatform::HeadlessPlatform(OffscreenMaker drawing) : _makeDrawing(std::move(drawing)) {}

HeadlessPlatform::~HeadlessPlatform() { Close(); }

bool HeadlessPlatform::Open(Engine& engine, const PlatformOptions& options) {
  Close();
  if (options.window) {
    Log::Error("Window: the headless backend has no window to open");
    return false;
  }
  _engine = &engine;
  return true;
}

void HeadlessPlatform::Close() {
  _drawing = Offscreen();
  _engine = nullptr;
}

Offscreen& HeadlessPlatform::Drawing() {
  if (!_drawing && _engine && _makeDrawing) _drawing = _makeDrawing(_engine->screenWidth, _engine->screenHeight);
  if (!_drawing) {
    // A caller drew without a window on a backend given nothing to draw with: a fault of the
    // program, not of the machine, so it stops here rather than draw into nothing.
    Log::Error("Headless: drawing asked for, but no offscreen target could be made");
    std::abort();
  }
  return _drawing;
}

Graphics& HeadlessPlatform::graphics() { return *Drawing().graphics; }

Fonts& HeadlessPlatform::fonts() { return *Drawing().fonts; }

void HeadlessPlatform::Run(const LoopOptions& options, FrameFunction frame, std::function<void()> finished) {
  LoopOptions fixed = options;
  fixed.fixedStep = true;
  FramePacer pacer(fixed);
  for (;;) {
    const double seconds = pacer.FrameSeconds();
    _seconds += seconds;
    if (!frame(seconds)) break;
    pacer.Wait();
  }
  if (finished) finished();
}

}  // namespace engine
