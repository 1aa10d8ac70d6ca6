#include "tools/InputScript.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <limits>

#include "engine/scene/Engine.h"
#include "engine/base/Json.h"
#include "engine/base/Log.h"

namespace {

struct NameOf {
  ScriptEvent::Type type;
  const char* name;
};
constexpr NameOf kNames[] = {
    {ScriptEvent::Type::PointerDown, "down"}, {ScriptEvent::Type::PointerMove, "move"},
    {ScriptEvent::Type::PointerUp, "up"},     {ScriptEvent::Type::KeyDown, "keydown"},
    {ScriptEvent::Type::KeyUp, "keyup"},      {ScriptEvent::Type::Pause, "pause"},
    {ScriptEvent::Type::Resume, "resume"},    {ScriptEvent::Type::Quit, "quit"},
};

std::optional<ScriptEvent::Type> TypeNamed(const std::string& name) {
  for (const NameOf& n : kNames)
    if (name == n.name) return n.type;
  return std::nullopt;
}

bool IsPointer(ScriptEvent::Type t) {
  return t == ScriptEvent::Type::PointerDown || t == ScriptEvent::Type::PointerMove || t == ScriptEvent::Type::PointerUp;
}
bool IsKey(ScriptEvent::Type t) { return t == ScriptEvent::Type::KeyDown || t == ScriptEvent::Type::KeyUp; }

}  // namespace

const char* ScriptEventName(ScriptEvent::Type type) {
  for (const NameOf& n : kNames)
    if (n.type == type) return n.name;
  return "?";
}

InputRecorder::InputRecorder(engine::Engine& engine, const std::string& path) : _engine(engine), _out(path) {
  if (!_out) engine::Log::Error("Record: cannot write " + path);
  else _engine.input().SetObserver(this);
}

InputRecorder::~InputRecorder() {
  if (_out) _engine.input().SetObserver(nullptr);
}

void InputRecorder::OnInputEvent(const engine::InputEvent& e) {
  ScriptEvent s;
  switch (e.type) {
    case engine::InputEvent::Type::PointerDown: s.type = ScriptEvent::Type::PointerDown; break;
    case engine::InputEvent::Type::PointerMove: s.type = ScriptEvent::Type::PointerMove; break;
    case engine::InputEvent::Type::PointerUp: s.type = ScriptEvent::Type::PointerUp; break;
    case engine::InputEvent::Type::KeyDown: s.type = ScriptEvent::Type::KeyDown; break;
    case engine::InputEvent::Type::KeyUp: s.type = ScriptEvent::Type::KeyUp; break;
  }
  s.position = e.position;
  s.id = e.id;
  s.key = e.key;
  Write(s);
}

void InputRecorder::Application(ScriptEvent::Type type) {
  ScriptEvent s;
  s.type = type;
  Write(s);
}

void InputRecorder::Write(const ScriptEvent& e) {
  if (!_out) return;
  // Input fed now is sampled by the next frame.
  nlohmann::json j;
  j["frame"] = _engine.time().frameCount() + 1;
  j["type"] = ScriptEventName(e.type);
  if (IsPointer(e.type)) {
    j["x"] = e.position.x;
    j["y"] = e.position.y;
    j["id"] = e.id;
  } else if (IsKey(e.type)) {
    j["key"] = e.key;
  }
  _out << j.dump() << '\n';
  _out.flush();
}

std::optional<InputScript> InputScript::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    engine::Log::Error("Script: cannot read " + path);
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text, path);
}

InputScript InputScript::Parse(std::string_view text, const std::string& name) {
  // Pointer ids the engine tells apart; screen coordinates far beyond any screen are damage.
  constexpr int kMaxPointerId = 1023;
  constexpr float kMaxCoordinate = 1.0e6f;
  InputScript script;
  int number = 0;
  uint64_t lastFrame = 0;
  size_t skipped = 0;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    auto skip = [&](const std::string& why) {
      engine::Log::Error("Script: " + name + ":" + std::to_string(number) + ": " + why + "; line skipped");
      ++skipped;
    };
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      skip("not a JSON object");
      continue;
    }
    ScriptEvent e;
    auto frame = j.find("frame");
    if (frame == j.end() || !frame->is_number_unsigned()) {
      skip("no frame number");
      continue;
    }
    e.frame = frame->get<uint64_t>();
    auto type = j.find("type");
    if (type == j.end() || !type->is_string()) {
      skip("no type");
      continue;
    }
    auto named = TypeNamed(type->get<std::string>());
    if (!named) {
      skip("unknown type " + type->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      continue;
    }
    if (e.frame < lastFrame) {
      skip("frame " + std::to_string(e.frame) + " comes after frame " + std::to_string(lastFrame));
      continue;
    }
    e.type = *named;
    if (IsPointer(e.type)) {
      if (engine::FitNumber(j.value("x", nlohmann::json()), -kMaxCoordinate, kMaxCoordinate, e.position.x) !=
              engine::NumberFit::Fits ||
          engine::FitNumber(j.value("y", nlohmann::json()), -kMaxCoordinate, kMaxCoordinate, e.position.y) !=
              engine::NumberFit::Fits) {
        skip("a pointer event needs x and y, numbers within +-1e6");
        continue;
      }
      if (j.contains("id") && engine::FitNumber(j["id"], 0, kMaxPointerId, e.id) != engine::NumberFit::Fits) {
        skip("a pointer id is a whole number from 0 to " + std::to_string(kMaxPointerId));
        continue;
      }
    } else if (IsKey(e.type)) {
      if (!j.contains("key") || !j["key"].is_number_integer() ||
          engine::FitNumber(j["key"], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), e.key) !=
              engine::NumberFit::Fits) {
        skip("a key event needs a key, a whole number");
        continue;
      }
    }
    lastFrame = e.frame;
    script._events.push_back(e);
  }
  if (skipped > 0)
    engine::Log::Warning("Script: " + name + ": " + std::to_string(skipped) + " of " + std::to_string(number) +
                         " lines skipped");
  return script;
}

std::vector<ScriptEvent::Type> InputScript::FeedFrame(engine::Engine& engine) {
  std::vector<ScriptEvent::Type> application;
  const uint64_t frame = engine.time().frameCount() + 1;
  engine::Input& input = engine.input();
  while (_next < _events.size() && _events[_next].frame <= frame) {
    const ScriptEvent& e = _events[_next++];
    switch (e.type) {
      case ScriptEvent::Type::PointerDown: input.PointerDown(e.position, e.id); break;
      case ScriptEvent::Type::PointerMove: input.PointerMove(e.position, e.id); break;
      case ScriptEvent::Type::PointerUp: input.PointerUp(e.position, e.id); break;
      case ScriptEvent::Type::KeyDown: input.KeyDown(e.key); break;
      case ScriptEvent::Type::KeyUp: input.KeyUp(e.key); break;
      default: application.push_back(e.type); break;
    }
  }
  return application;
}
