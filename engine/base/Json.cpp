/*
 * Writes and parses JSON text, turning a parse error into a logged line and nullopt, and gathers
 * notes about stored values of the wrong kind or range. CheckedReader files each problem under a
 * path with list indexes removed, and Lines turns the entries into text in the order they were
 * first met.
 */
#include "engine/base/Json.h"

#include <charconv>
#include <cmath>

#include "engine/base/Log.h"

namespace engine {

double JsonFloat(float value) {
  if (!std::isfinite(value)) return double(value);
  char text[64];
  auto written = std::to_chars(text, text + sizeof text, value);  // shortest round-trip text of the float
  // from_chars leaves its target untouched on failure, so the widened float stands as the
  // fallback.
  double result = double(value);
  std::from_chars(text, written.ptr, result);
  return result;
}

std::string DumpIndented(const nlohmann::json& value) {
  return value.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string DumpCompact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> ParseJson(std::string_view text, std::string_view what) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    Log::Error(std::string(what) + ": " + e.what());
    return std::nullopt;
  }
}

// A missing key is no problem and is not noted; numbers such as 0 or 1 are refused, with `out`
// kept.
void CheckedReader::Bool(const nlohmann::json& object, std::string_view key, bool& out, std::string_view path) {
  if (!object.is_object()) return;
  auto it = object.find(key);
  if (it == object.end()) return;
  if (it->is_boolean()) {
    out = it->get<bool>();
    return;
  }
  Note(path, key, DumpCompact(*it) + " is not true or false; ignored");
}

void CheckedReader::Note(std::string_view path, std::string_view key, const std::string& what) {
  // "balls[12]" files under "balls[]", so one line covers every element.
  std::string generic, shown;
  // The inner loop stops just before the ']', so the next pass copies it.
  for (size_t i = 0; i < path.size(); ++i) {
    generic += path[i];
    if (path[i] == '[') {
      while (i + 1 < path.size() && path[i + 1] != ']') ++i;
    }
  }
  shown = path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
  generic = generic.empty() ? std::string(key) : generic + "." + std::string(key);
  for (Note_& n : _notes)
    if (n.key == generic) {
      // Later problems at this path only raise the count, even when their text differs.
      ++n.count;
      return;
    }
  _notes.push_back({generic, shown + ": " + what, 1});
}

std::vector<std::string> CheckedReader::Lines() const {
  std::vector<std::string> lines;
  for (const Note_& n : _notes)
    lines.push_back(n.count > 1 ? n.first + " (and " + std::to_string(n.count - 1) + " more like it)" : n.first);
  return lines;
}

}  // namespace engine
