#pragma once
#include <array>
#include <cstdint>

#include "engine/base/Math.h"

namespace engine {

// Key codes. Printable keys use their ASCII code (lower-case letters), as SDL's keycodes
// do; the backend maps the rest.
enum class Key : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 273, DownArrow, RightArrow, LeftArrow,
  F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// One event as it was fed, for recorders.
struct InputEvent {
  enum class Type { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp };
  Type type = Type::PointerMove;
  Vec2 position{0.0f};  // pointer events
  int id = 0;           // pointer events
  int key = 0;          // key events
};

// Sees every event Input accepts, as it is fed (rejected ones are only logged).
class InputObserver {
public:
  virtual ~InputObserver() = default;
  virtual void OnInputEvent(const InputEvent& event) = 0;
};

// Pointer and keyboard state for one frame. Events are fed between frames (by the platform
// backend, a script or a test) and take effect when the engine samples them at the start
// of the next frame, so every component sees the same input all frame long.
//
// Pointer 0 is the primary pointer: the left mouse button or the first touch. Screen
// positions are pixels with the origin at the bottom-left. Feeding allocates nothing.
class Input {
public:
  static constexpr int kMaxPointers = 10;
  static constexpr int kKeyCodeCount = 512;

  // --- fed between frames
  void PointerDown(Vec2 screenPx, int id = 0);
  void PointerMove(Vec2 screenPx, int id = 0);
  void PointerUp(Vec2 screenPx, int id = 0);
  void KeyDown(int keyCode);
  void KeyUp(int keyCode);
  void KeyDown(Key key) { KeyDown(int(key)); }
  void KeyUp(Key key) { KeyUp(int(key)); }
  // Lets go of every pointer and key (focus lost): each shows as released next frame.
  void ReleaseAll();
  // One observer at a time; null removes it.
  void SetObserver(InputObserver* observer) { _observer = observer; }

  // Frame step 2: what was fed since the last call becomes this frame's input.
  void BeginFrame();

  // --- this frame
  // Pointers down, or released this frame.
  int touchCount() const;
  // Down this frame. A press and a release fed within one frame show down, held and up.
  bool GetMouseButtonDown(int pointer) const { return Frame(pointer, kDown); }
  // Held in this frame: down now, or pressed during it.
  bool GetMouseButton(int pointer) const { return Frame(pointer, kHeld); }
  bool GetMouseButtonUp(int pointer) const { return Frame(pointer, kUp); }
  // The primary pointer's latest position.
  Vec2 mousePosition() const { return _frame[0].position; }
  Vec2 PointerPosition(int pointer) const;
  // Where the pointer last went down.
  Vec2 PointerDownPosition(int pointer) const;

  bool GetKeyDown(Key key) const { return GetKeyDown(int(key)); }
  bool GetKey(Key key) const { return GetKey(int(key)); }
  bool GetKeyUp(Key key) const { return GetKeyUp(int(key)); }
  bool GetKeyDown(int keyCode) const { return KeyFrame(keyCode, kDown); }
  bool GetKey(int keyCode) const { return KeyFrame(keyCode, kHeld); }
  bool GetKeyUp(int keyCode) const { return KeyFrame(keyCode, kUp); }

private:
  // Live flags: kHeld = down right now, kDown / kUp = pressed / released since the last
  // sample. Frame flags: kHeld = held this frame, kDown / kUp as sampled.
  static constexpr uint8_t kHeld = 1;
  static constexpr uint8_t kDown = 2;
  static constexpr uint8_t kUp = 4;

  struct Pointer {
    uint8_t flags = 0;
    Vec2 position{0.0f};
    Vec2 downPosition{0.0f};
  };

  static bool ValidPointer(int id) { return id >= 0 && id < kMaxPointers; }
  static bool ValidKey(int code) { return code >= 0 && code < kKeyCodeCount; }
  static uint8_t Sample(uint8_t& live);
  bool CheckPointerEvent(const char* what, Vec2 screenPx, int id) const;
  void Notify(InputEvent::Type type, Vec2 position, int id, int key) const {
    if (_observer) _observer->OnInputEvent({type, position, id, key});
  }
  bool Frame(int pointer, uint8_t flag) const { return ValidPointer(pointer) && (_frame[pointer].flags & flag); }
  bool KeyFrame(int code, uint8_t flag) const { return ValidKey(code) && (_keyFrame[code] & flag); }

  std::array<Pointer, kMaxPointers> _live{};
  std::array<Pointer, kMaxPointers> _frame{};
  std::array<uint8_t, kKeyCodeCount> _keyLive{};
  std::array<uint8_t, kKeyCodeCount> _keyFrame{};
  InputObserver* _observer = nullptr;
};

}  // namespace engine
