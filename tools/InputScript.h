#pragma once
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/Input.h"

namespace engine {
class Engine;
}

// One recorded input: pointer, key or application event, and the frame that samples it.
struct ScriptEvent {
  enum class Type { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Pause, Resume, Quit };
  uint64_t frame = 0;
  Type type = Type::PointerMove;
  engine::Vec2 position{0.0f};
  int id = 0;
  int key = 0;
};

// Writes every input the engine receives as JSON lines (--record FILE):
//   {"frame":12,"type":"down","x":540.0,"y":300.0,"id":0}
class InputRecorder : public engine::InputObserver {
public:
  InputRecorder(engine::Engine& engine, const std::string& path);
  ~InputRecorder() override;
  bool ok() const { return bool(_out); }
  void OnInputEvent(const engine::InputEvent& e) override;
  void Application(ScriptEvent::Type type);

private:
  void Write(const ScriptEvent& e);
  engine::Engine& _engine;
  std::ofstream _out;
};

// Replays a recorded file (--script FILE): before each frame it feeds that frame's events.
class InputScript {
public:
  // nullopt (with a log line) when the file can't be read. Lines that are not events (not
  // JSON, a missing or out-of-range field, a frame before the previous line's) are reported
  // with their line number and skipped.
  static std::optional<InputScript> Load(const std::string& path);
  // The same from the file's text; `name` names it in the log lines.
  static InputScript Parse(std::string_view text, const std::string& name);
  const std::vector<ScriptEvent>& events() const { return _events; }
  // Feeds the events for the frame about to run; returns application events for the caller.
  std::vector<ScriptEvent::Type> FeedFrame(engine::Engine& engine);
  bool finished() const { return _next >= _events.size(); }
  uint64_t lastFrame() const { return _events.empty() ? 0 : _events.back().frame; }

private:
  std::vector<ScriptEvent> _events;
  size_t _next = 0;
};

const char* ScriptEventName(ScriptEvent::Type type);
