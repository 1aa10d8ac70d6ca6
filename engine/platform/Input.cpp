/*
 * Turns pointer and key events, which may arrive at any moment, into a state that stays fixed for
 * a whole frame. Events update the live arrays and notify at once; BeginFrame then samples them
 * into the frame arrays that the queries here read. Down and up flags gather between samples, so a
 * press and release within one frame are both seen.
 */
#include "engine/platform/Input.h"

#include <cmath>
#include <string>

#include "engine/base/Log.h"

namespace engine {

bool Input::CheckPointerEvent(const char* what, Vec2 screenPx, int id) const {
  if (!ValidPointer(id)) {
    Log::Warning(std::string("Input: ") + what + " of pointer " + std::to_string(id) + " ignored (ids are 0.." +
                 std::to_string(kMaxPointers - 1) + ")");
    return false;
  }
  if (!std::isfinite(screenPx.x) || !std::isfinite(screenPx.y)) {
    Log::Warning(std::string("Input: ") + what + " of pointer " + std::to_string(id) +
                 " at a non-finite position ignored");
    return false;
  }
  return true;
}

void Input::PointerDown(Vec2 screenPx, int id) {
  if (!CheckPointerEvent("press", screenPx, id)) return;
  Pointer& p = _live[id];
  // Updated before the held check, so a repeated press still moves the pointer, while downPosition
  // keeps the first press.
  p.position = screenPx;
  if (p.flags & kHeld) {
    Log::Warning("Input: pointer " + std::to_string(id) + " pressed while already down; taken as a move");
    Notify(InputEvent::Type::PointerMove, screenPx, id, 0);
    return;
  }
  p.flags |= kHeld | kDown;
  p.downPosition = screenPx;
  Notify(InputEvent::Type::PointerDown, screenPx, id, 0);
}

void Input::PointerMove(Vec2 screenPx, int id) {
  if (!CheckPointerEvent("move", screenPx, id)) return;
  _live[id].position = screenPx;
  Notify(InputEvent::Type::PointerMove, screenPx, id, 0);
}

void Input::PointerUp(Vec2 screenPx, int id) {
  if (!CheckPointerEvent("release", screenPx, id)) return;
  Pointer& p = _live[id];
  if (!(p.flags & kHeld)) {
    Log::Warning("Input: pointer " + std::to_string(id) + " released without a press; ignored");
    return;
  }
  p.position = screenPx;
  // Clears held but leaves a pending down flag, which Sample needs to report a quick tap.
  p.flags = uint8_t((p.flags & ~kHeld) | kUp);
  Notify(InputEvent::Type::PointerUp, screenPx, id, 0);
}

void Input::KeyDown(int keyCode) {
  if (!ValidKey(keyCode)) {
    Log::Warning("Input: key code " + std::to_string(keyCode) + " out of range; ignored");
    return;
  }
  uint8_t& k = _keyLive[keyCode];
  // Auto-repeat sends more presses of a held key; one press is one press.
  if (k & kHeld) return;
  k |= kHeld | kDown;
  Notify(InputEvent::Type::KeyDown, Vec2(0.0f), 0, keyCode);
}

void Input::KeyUp(int keyCode) {
  if (!ValidKey(keyCode)) {
    Log::Warning("Input: key code " + std::to_string(keyCode) + " out of range; ignored");
    return;
  }
  uint8_t& k = _keyLive[keyCode];
  if (!(k & kHeld)) return;  // pressed before we had focus: nothing to release
  k = uint8_t((k & ~kHeld) | kUp);
  Notify(InputEvent::Type::KeyUp, Vec2(0.0f), 0, keyCode);
}

// Goes through PointerUp and KeyUp so that up flags and notifications are produced as for real
// releases. Checking held first avoids the warning for unpressed pointers.
void Input::ReleaseAll() {
  for (int id = 0; id < kMaxPointers; ++id)
    if (_live[id].flags & kHeld) PointerUp(_live[id].position, id);
  for (int code = 0; code < kKeyCodeCount; ++code)
    if (_keyLive[code] & kHeld) KeyUp(code);
}

// Returns the flags for this frame and leaves only held in the live state, so down and up last one
// frame. A tap that ended before sampling has down and up set; it reads as held, down and up now,
// and as nothing next frame.
uint8_t Input::Sample(uint8_t& live) {
  const bool held = (live & (kHeld | kDown)) != 0;
  const uint8_t frame = uint8_t((live & (kDown | kUp)) | (held ? kHeld : 0));
  live &= kHeld;
  return frame;
}

void Input::BeginFrame() {
  for (int i = 0; i < kMaxPointers; ++i) {
    _frame[i].flags = Sample(_live[i].flags);
    _frame[i].position = _live[i].position;
    _frame[i].downPosition = _live[i].downPosition;
  }
  for (int k = 0; k < kKeyCodeCount; ++k) _keyFrame[k] = Sample(_keyLive[k]);
}

// A pointer released this frame still counts, so its release can be handled before it disappears.
int Input::touchCount() const {
  int count = 0;
  for (const Pointer& p : _frame)
    if (p.flags & (kHeld | kUp)) ++count;
  return count;
}

Vec2 Input::PointerPosition(int pointer) const { return ValidPointer(pointer) ? _frame[pointer].position : Vec2(0.0f); }

Vec2 Input::PointerDownPosition(int pointer) const {
  return ValidPointer(pointer) ? _frame[pointer].downPosition : Vec2(0.0f);
}

}  // namespace engine
