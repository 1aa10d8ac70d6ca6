/*
 * Keeps settings as one flat map of strings and converts an entry to a number or a flag only when
 * it is read. LoadFile hands its text to LoadText, which parses it and lets LoadJson flatten it
 * into the map; ApplyOverride writes to the same map. The last write to a key wins, so overrides
 * must come after the load they are meant to beat. A malformed value is noticed at the read, which
 * logs it and returns the caller's fallback.
 */
#include "engine/storage/Settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <type_traits>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/base/Log.h"

namespace engine {

bool Settings::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Warning("Settings: cannot read " + path);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LoadText(text, path);
}

bool Settings::LoadText(std::string_view text, const std::string& name) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
  // catches.
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Log::Error("Settings: " + name + " is not a JSON object");
    return false;
  }
  LoadJson(j);
  return true;
}

// Recurses with the path so far as the prefix: {"ads":{"fill":0.5}} ends as "ads.fill" = "0.5".
// Keys already in the map stay unless the object names them again.
void Settings::LoadJson(const nlohmann::json& object, const std::string& prefix) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
    const auto& v = it.value();
    // Strings are taken out with get because dump would keep their quotes. A null still makes a
    // key, with empty text, and an array is stored whole as its JSON text.
    if (v.is_object()) LoadJson(v, key);
    else if (v.is_string()) _values[key] = v.get<std::string>();
    else if (v.is_null()) _values[key] = "";
    else _values[key] = v.dump();
  }
}

bool Settings::ApplyOverride(std::string_view assignment) {
  const auto eq = assignment.find('=');
  // Only the first '=' splits: "a=b=c" sets "a" to "b=c", and "a=" stores an empty value. An empty
  // key is refused.
  if (eq == std::string_view::npos || eq == 0) {
    Log::Error("Settings: override \"" + std::string(assignment) + "\" is not key=value");
    return false;
  }
  _values[std::string(assignment.substr(0, eq))] = std::string(assignment.substr(eq + 1));
  return true;
}

std::string Settings::GetString(std::string_view key, std::string_view fallback) const {
  auto it = _values.find(key);
  return it == _values.end() ? std::string(fallback) : it->second;
}

namespace {

std::string NumberText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The whole text must be a finite number (and inside [lo, hi]); anything else keeps the
// fallback, with a line.
template <class T>
T ParseOr(std::string_view key, const std::string& text, T fallback, T lo, T hi, const char* what) {
  T v{};
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  std::string why;
  // from_chars stops at the first character it cannot use, so the end test is what refuses "12px",
  // or "3.5" read as an int.
  if (ec != std::errc() || p != text.data() + text.size()) why = std::string("is not ") + what;
  else if constexpr (std::is_floating_point_v<T>) {
    // NaN has to be caught here, since both range comparisons below are false for it.
    if (!std::isfinite(v)) why = std::string("is not ") + what;
  }
  if (why.empty() && (v < lo || v > hi)) why = "is outside " + NumberText(double(lo)) + ".." + NumberText(double(hi));
  if (why.empty()) return v;
  Log::Warning("Settings: " + std::string(key) + " = \"" + text + "\" " + why + "; the default " +
               NumberText(double(fallback)) + " is kept");
  return fallback;
}

}  // namespace

float Settings::GetFloat(std::string_view key, float fallback) const {
  return GetFloat(key, fallback, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
}

int Settings::GetInt(std::string_view key, int fallback) const {
  return GetInt(key, fallback, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

float Settings::GetFloat(std::string_view key, float fallback, float lo, float hi) const {
  auto it = _values.find(key);
  return it == _values.end() ? fallback : ParseOr(key, it->second, fallback, lo, hi, "a number");
}

int Settings::GetInt(std::string_view key, int fallback, int lo, int hi) const {
  auto it = _values.find(key);
  return it == _values.end() ? fallback : ParseOr(key, it->second, fallback, lo, hi, "an integer");
}

bool Settings::GetBool(std::string_view key, bool fallback) const {
  auto it = _values.find(key);
  if (it == _values.end()) return fallback;
  const auto& s = it->second;
  // The match is exact and case-sensitive, so "True" is logged and gives the fallback.
  if (s == "true" || s == "1" || s == "yes" || s == "on") return true;
  if (s == "false" || s == "0" || s == "no" || s == "off") return false;
  Log::Warning("Settings: " + std::string(key) + " = \"" + s + "\" is not a flag");
  return fallback;
}

}  // namespace engine
