#pragma once
#include <SDL.h>

#include <array>

#include "engine/platform/Input.h"
#include "engine/base/Math.h"

namespace engine {

class Engine;

// Turns SDL's events into the engine's input and application events. Mouse and touch both
// drive pointers: the left button is pointer 0, each finger takes the lowest free pointer,
// so two touches are two pointers. Positions arrive in the logical screen (the renderer's
// letterbox maps them) and go to the engine in pixels with the origin at the bottom-left.
// Losing focus or being minimised pauses the application; getting both back resumes it.
class SdlEventPump {
public:
  struct Result {
    bool quit = false;       // the window was closed
    bool toggleFrameRate = false;  // F3
  };

  SdlEventPump(Engine& engine, int logicalWidth, int logicalHeight);

  // Every queued event.
  Result Pump();
  void Handle(const SDL_Event& event, Result& result);

  bool paused() const { return _paused; }
  // The engine's key code for an SDL key, or 0 when the engine has none.
  static int KeyCode(SDL_Keycode key);

private:
  Vec2 FromLogical(float x, float y) const;
  Vec2 FromNormalised(float x, float y) const;
  void SetFocus(bool focused, bool minimised);
  int FingerSlot(SDL_FingerID finger, bool claim);

  Engine& _engine;
  int _width;
  int _height;
  bool _mouseDown = false;
  bool _focused = true;
  bool _minimised = false;
  bool _paused = false;
  // Which finger holds each pointer id; pointer 0 is shared with the mouse.
  std::array<SDL_FingerID, Input::kMaxPointers> _fingers{};
  std::array<bool, Input::kMaxPointers> _fingerUsed{};
};

}  // namespace engine
