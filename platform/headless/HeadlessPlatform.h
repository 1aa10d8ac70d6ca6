#pragma once
#include <functional>

#include "engine/platform/Graphics.h"
#include "engine/platform/Platform.h"

namespace engine {

// The machine-free backend: no window, no events, no sound device, frames of exactly
// LoopOptions::frameSeconds on a virtual clock. Tests, bots, benchmarks and screenshots run on
// it, and it is the smallest whole backend, so a new one starts as a copy of this pair of files
// (docs/architecture.md, "Adding a backend"). Each function below says what the contract
// (engine/platform/Platform.h) asks of it and what this backend does instead of the machine.
//
// It includes nothing of SDL or any other library. Drawing, where a caller wants it without a
// window, comes from the offscreen maker the program hands over (the desktop program hands
// engine::CreateOffscreen, SDL's software renderer): the program picks the drawing, not this
// backend. Screenshots are drawn offscreen by the program itself (app/GameWindow).
class HeadlessPlatform : public Platform {
public:
  using OffscreenMaker = std::function<Offscreen(int width, int height)>;

  // drawing: makes the target graphics() and fonts() return; none: they are never asked for
  // (no window is open, Platform.h).
  explicit HeadlessPlatform(OffscreenMaker drawing = {});
  ~HeadlessPlatform() override;
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  // --- window and events
  // Open: make the window, its drawing target, fonts, input and sound device; fail (logged)
  // only when the window cannot be had; a window of another shape than the engine's screen
  // may reshape the screen first (options.tallestAspect). Here: there is none to open, so a
  // window asked for is refused and anything else succeeds at once; the screen keeps its shape.
  bool Open(Engine& engine, const PlatformOptions& options) override;
  // Close: give back all Open took; safe to call twice. Here: the offscreen target, if made.
  void Close() override;
  // windowed: true while a window shows the frames. Here: never.
  bool windowed() const override { return false; }
  // PumpEvents: feed the machine's input to engine.input() and report the window closed.
  // Here: no events ever come, and nothing is closed.
  bool PumpEvents() override { return false; }
  // paused: the window lost focus or was hidden. Here: never.
  bool paused() const override { return false; }

  // --- drawing
  // graphics, fonts: the window's target and its fonts. Here: an offscreen target of the
  // engine's screen size from the maker given at construction, made at the first call.
  Graphics& graphics() override;
  Fonts& fonts() override;
  // Present: draw the overlays and show the frame. Here: nothing is shown.
  void Present(double) override {}

  // --- audio device
  // mixer: the mixer feeding the sound card, or null to run silent. Here: silent.
  Mixer* mixer() override { return nullptr; }

  // --- clock
  // Seconds: a monotonic clock. Here: the game time of the frames run so far, so a run is
  // the same however fast the machine is.
  double Seconds() const override { return _seconds; }

  // --- files and preferences
  // SyncFiles: the engine's Files and Preferences write to a disk; nothing more is needed.

  // --- main loop
  // Run: call frame once a frame until it says stop, then finished once. Here: every frame is
  // options.frameSeconds long (the fixed step, whatever options.fixedStep says), paced to the
  // wall clock only when options.paced (a real-time run).
  void Run(const LoopOptions& options, FrameFunction frame, std::function<void()> finished) override;

private:
  Offscreen& Drawing();

  Engine* _engine = nullptr;
  OffscreenMaker _makeDrawing;
  Offscreen _drawing;
  double _seconds = 0.0;
};

}  // namespace engine
