/*
 * Drains SDL's event queue and passes presses, keys and pauses on to the engine. Pump sends each
 * event through Handle, which drives the engine's Input directly and leaves window closing and the
 * F3 toggle in the Result for the caller. Mouse and fingers share one table of pointer holders, so
 * a move or release counts only if its press was taken, and a pause empties that table.
 */
#include "platform/sdl/SdlEventPump.h"

#include <algorithm>

#include "engine/scene/Engine.h"
#include "engine/base/Log.h"

namespace engine {

SdlEventPump::SdlEventPump(Engine& engine, int logicalWidth, int logicalHeight)
    : _engine(engine), _width(logicalWidth), _height(logicalHeight) {}

int SdlEventPump::KeyCode(SDL_Keycode key) {
  // Maps by distance from F1, so F3 becomes Key::F1 + 2; Key must number F1 to F12 in a row, as
  // SDL does.
  if (key >= SDLK_F1 && key <= SDLK_F12) return int(Key::F1) + int(key - SDLK_F1);
  switch (key) {
    case SDLK_UP: return int(Key::UpArrow);
    case SDLK_DOWN: return int(Key::DownArrow);
    case SDLK_RIGHT: return int(Key::RightArrow);
    case SDLK_LEFT: return int(Key::LeftArrow);
    // A phone's Back key is the desktop's Escape.
    case SDLK_AC_BACK: return int(Key::Escape);
    default: break;
  }
  // SDL's codes below 128 are ASCII, so the A key passes as 97.
  if (key > 0 && key < 128) return int(key);
  return 0;
}

Vec2 SdlEventPump::FromLogical(float x, float y) const {
  // Presses in the letterbox bars land on the nearest edge of the screen.
  x = std::clamp(x, 0.0f, float(_width - 1));
  y = std::clamp(y, 0.0f, float(_height - 1));
  // Flips y: on a screen 100 high, 0 becomes 99 and 99 becomes 0.
  return {x, float(_height - 1) - y};
}

Vec2 SdlEventPump::FromNormalised(float x, float y) const { return FromLogical(x * float(_width), y * float(_height)); }

// Looks for the finger's existing pointer first, so its id stays the same until it lifts. Only a
// press claims a free one; -1 means the finger has none and its event is dropped.
int SdlEventPump::FingerSlot(SDL_FingerID finger, bool claim) {
  for (int i = 0; i < Input::kMaxPointers; ++i)
    if (_fingerUsed[size_t(i)] && _fingers[size_t(i)] == finger) return i;
  if (!claim) return -1;
  for (int i = 0; i < Input::kMaxPointers; ++i) {
    if (_fingerUsed[size_t(i)] || (i == 0 && _mouseDown)) continue;
    _fingerUsed[size_t(i)] = true;
    _fingers[size_t(i)] = finger;
    return i;
  }
  return -1;
}

void SdlEventPump::SetFocus(bool focused, bool minimised) {
  _focused = focused;
  _minimised = minimised;
  const bool pause = !_focused || _minimised;
  // Two causes make one pause: minimising after focus is lost changes nothing here, and the engine
  // hears only real changes.
  if (pause == _paused) return;
  _paused = pause;
  if (pause) {
    // Releases may go elsewhere during a pause; one that still arrives finds no holder and is
    // ignored.
    _mouseDown = false;
    _fingerUsed.fill(false);
  }
  Log::Info(pause ? "Window: focus lost; application paused" : "Window: focus back; application resumed");
  _engine.Pause(pause);
}

void SdlEventPump::Handle(const SDL_Event& e, Result& result) {
  Input& input = _engine.input();
  switch (e.type) {
    case SDL_QUIT: result.quit = true; break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: result.quit = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: _engine.SetSideways(e.window.data1 > e.window.data2); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: SetFocus(false, _minimised); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: SetFocus(true, _minimised); break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: SetFocus(_focused, true); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: SetFocus(_focused, false); break;
        default: break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events under this id; taking them would press twice for
      // one finger.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || _mouseDown) break;
      // A finger on pointer 0 keeps it; the mouse then waits for the finger to lift.
      if (_fingerUsed[0]) break;
      _mouseDown = true;
      input.PointerDown(FromLogical(float(e.button.x), float(e.button.y)), 0);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !_mouseDown) break;
      input.PointerMove(FromLogical(float(e.motion.x), float(e.motion.y)), 0);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !_mouseDown) break;
      _mouseDown = false;
      input.PointerUp(FromLogical(float(e.button.x), float(e.button.y)), 0);
      break;
    case SDL_FINGERDOWN: {
      const int id = FingerSlot(e.tfinger.fingerId, true);
      if (id >= 0) input.PointerDown(FromNormalised(e.tfinger.x, e.tfinger.y), id);
      break;
    }
    case SDL_FINGERMOTION: {
      const int id = FingerSlot(e.tfinger.fingerId, false);
      if (id >= 0) input.PointerMove(FromNormalised(e.tfinger.x, e.tfinger.y), id);
      break;
    }
    case SDL_FINGERUP: {
      const int id = FingerSlot(e.tfinger.fingerId, false);
      if (id < 0) break;
      _fingerUsed[size_t(id)] = false;
      input.PointerUp(FromNormalised(e.tfinger.x, e.tfinger.y), id);
      break;
    }
    case SDL_KEYDOWN: {
      // A held key gives a single KeyDown.
      if (e.key.repeat) break;
      if (e.key.keysym.sym == SDLK_F3) result.toggleFrameRate = true;
      if (const int code = KeyCode(e.key.keysym.sym)) input.KeyDown(code);
      break;
    }
    case SDL_KEYUP:
      if (const int code = KeyCode(e.key.keysym.sym)) input.KeyUp(code);
      break;
    default: break;
  }
}

SdlEventPump::Result SdlEventPump::Pump() {
  Result result;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e, result);
  return result;
}

}  // namespace engine
