/*
 * Loads the scene's JSON, overrides single values in it by dotted path, and hands out typed values
 * with a fallback for each one that is missing or unusable. A section keeps a pointer into the
 * parsed JSON rather than a copy, so that JSON must outlive it, and overrides belong before
 * sections are made from it. The getters look a key up through Find, check its kind and range, and
 * report a bad value without throwing or changing the scene.
 */
#include "scene/SceneFile.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "engine/storage/Files.h"
#include "engine/base/Json.h"
#include "engine/base/Log.h"

using engine::Log;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace {

template <class T>
std::string RangeText(const char* what, T lo, T hi) {
  // Six decimals come out of to_string for a float, so 0.5 goes from "0.500000" to "0.5" and 2
  // from "2.000000" through "2." to "2". Whole numbers must skip the trimming, or 100 would turn
  // into "1".
  auto text = [](T v) {
    std::string t = std::to_string(v);
    if constexpr (std::is_floating_point_v<T>) {
      t.erase(t.find_last_not_of('0') + 1);
      if (!t.empty() && t.back() == '.') t.pop_back();
    }
    return t;
  };
  return std::string(what) + " from " + text(lo) + " to " + text(hi);
}

bool Finite(const json& v, float& out) {
  return engine::FitNumber(v, -SceneSection::kMaxNumber, SceneSection::kMaxNumber, out) == engine::NumberFit::Fits;
}

// Empty parts are kept, so "a..b" gives "a", "", "b" and an empty path gives one empty part. The
// result therefore has at least one element, which lets ApplyOverride use front() and back()
// freely.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    parts.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Accepts digits alone, so "-1" and "3x" are no index, while "03" is 3. The limit of 8 digits
// keeps the value at 99999999 or less, which fits an unsigned long on every platform, so stoul
// cannot throw.
std::optional<size_t> IndexOf(const std::string& s) {
  if (s.empty() || s.size() > 8 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return size_t(std::stoul(s));
}

// The kind a value must keep: numbers stay numbers (int or float), and so on.
const char* KindOf(const json& v) {
  if (v.is_number()) return "a number";
  if (v.is_boolean()) return "true or false";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "an array";
  if (v.is_object()) return "an object";
  return "null";
}

}  // namespace

// The top level is not checked to be an object here; ApplyOverride and the section constructor
// each test that themselves.
std::optional<json> SceneFile::Load(const std::filesystem::path& file) {
  std::optional<std::string> text = engine::Files::ReadFile(file);
  if (!text) {
    Log::Error("Scene: cannot read " + file.string());
    return std::nullopt;
  }
  return engine::ParseJson(*text, "Scene " + file.filename().string());
}

bool SceneFile::ApplyOverride(json& scene, std::string_view path, std::string_view value) {
  const std::string shown(path);
  const auto fail = [&](const std::string& why) {
    Log::Error("Scene override " + shown + ": " + why);
    return false;
  };
  if (!scene.is_object()) return fail("the scene is not an object");
  std::vector<std::string> parts = SplitPath(path);
  if (std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
    return fail("the path has an empty part");
  // A top-level name wins over a key of the same name inside a section. Otherwise the section is
  // put in front, also for longer paths: "ballSpawnRates.3" becomes "game", "ballSpawnRates", "3"
  // when game alone holds that key.
  if (!scene.contains(parts.front())) {
    // A key alone: the one section that holds it.
    std::vector<std::string> holders;
    for (auto it = scene.begin(); it != scene.end(); ++it)
      if (it.value().is_object() && it.value().contains(parts.front())) holders.push_back(it.key());
    if (holders.empty()) return fail("no section of the scene has \"" + parts.front() + "\"");
    if (holders.size() > 1) {
      std::string all;
      for (const std::string& h : holders) all += (all.empty() ? "" : ", ") + h;
      return fail("\"" + parts.front() + "\" is in several sections (" + all + "); name the section");
    }
    parts.insert(parts.begin(), holders.front());
  }
  json* at = &scene;
  // Walks to the container of the last part; with a single part it stays at the scene itself.
  // Nothing missing is created on the way.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& p = parts[i];
    const std::optional<size_t> index = IndexOf(p);
    // contains() comes first because operator[] on a missing key would insert a null into the
    // scene.
    if (at->is_object() && at->contains(p)) at = &(*at)[p];
    else if (at->is_array() && index && *index < at->size()) at = &(*at)[*index];
    else return fail("the scene has no \"" + p + "\" there");
  }
  // Parsing with exceptions off gives a discarded value for text that is not JSON, so a bare word
  // such as blue becomes a string, while 5 becomes a number.
  json parsed = json::parse(value, nullptr, false);
  if (parsed.is_discarded()) parsed = std::string(value);
  const std::string& last = parts.back();
  json* target = nullptr;
  if (at->is_array()) {
    // Arrays never grow: with 4 elements, index 3 is the last one accepted.
    const std::optional<size_t> index = IndexOf(last);
    if (!index || *index >= at->size())
      return fail("\"" + last + "\" is not an element of an array of " + std::to_string(at->size()));
    target = &(*at)[*index];
  } else if (at->is_object()) {
    // A new key has no old value to compare with, so it skips the kind check below.
    if (!at->contains(last)) {
      Log::Warning("Scene override " + shown + ": not in the scene file; added");
      (*at)[last] = std::move(parsed);
      return true;
    }
    target = &(*at)[last];
  } else {
    // Reaching this means the walk left the root, which is an object, so there are at least two
    // parts and size() - 2 is valid.
    return fail("\"" + parts[parts.size() - 2] + "\" holds no values");
  }
  // The string_view makes this compare text rather than pointers. Integers and floats count as one
  // kind, so 2.5 may replace 5.
  if (std::string_view(KindOf(*target)) != KindOf(parsed))
    return fail("\"" + std::string(value) + "\" is not " + KindOf(*target) + " like the value it replaces");
  *target = std::move(parsed);
  return true;
}

// An absent member is not logged; _object stays null and every getter then returns its fallback.
SceneSection::SceneSection(const json& root, std::string name) : _name(std::move(name)) {
  if (!root.is_object()) return;
  if (auto it = root.find(_name); it != root.end()) {
    if (it->is_object()) _object = &*it;
    else Log::Warning("Scene: \"" + _name + "\" is not an object; its defaults are used");
  }
}

// Wraps the object itself instead of looking up a member; it is held by address, so a temporary
// must not be passed.
SceneSection SceneSection::Of(const json& object, std::string name) {
  SceneSection s(std::move(name));
  if (object.is_object()) s._object = &object;
  else Log::Warning("Scene: \"" + s._name + "\" is not an object; its defaults are used");
  return s;
}

const json* SceneSection::List(const json& root, const char* name) {
  if (!root.is_object()) return nullptr;
  auto it = root.find(name);
  if (it == root.end()) return nullptr;
  if (!it->is_array()) {
    Log::Warning(std::string("Scene: \"") + name + "\" is not a list; it is left out");
    return nullptr;
  }
  return &*it;
}

// A key set to JSON null is found, so the getters report it as a wrong kind, unlike an absent key,
// which is silent.
const json* SceneSection::Find(const char* key) const {
  if (!_object) return nullptr;
  auto it = _object->find(key);
  return it == _object->end() ? nullptr : &*it;
}

void SceneSection::Wrong(const char* key, const std::string& expected) const {
  Log::Warning("Scene: " + _name + "." + key + " should be " + expected + "; the default is used");
}

// Out-of-range values are not clamped: 12 in a range of 0 to 10 gives the fallback, not 10. The
// fallback itself is not checked against the range.
float SceneSection::Float(const char* key, float fallback, float lo, float hi) const {
  const json* v = Find(key);
  if (!v) return fallback;
  float out = fallback;
  if (engine::FitNumber(*v, lo, hi, out) != engine::NumberFit::Fits) {
    Wrong(key, RangeText("a number", lo, hi));
    return fallback;
  }
  return out;
}

int SceneSection::Int(const char* key, int fallback, int lo, int hi) const {
  const json* v = Find(key);
  if (!v) return fallback;
  int out = fallback;
  if (engine::FitNumber(*v, lo, hi, out) != engine::NumberFit::Fits) {
    Wrong(key, RangeText("a whole number", lo, hi));
    return fallback;
  }
  return out;
}

bool SceneSection::Bool(const char* key, bool fallback) const {
  const json* v = Find(key);
  if (!v) return fallback;
  if (!v->is_boolean()) {
    Wrong(key, "true or false");
    return fallback;
  }
  return v->get<bool>();
}

std::string SceneSection::String(const char* key, const std::string& fallback) const {
  const json* v = Find(key);
  if (!v) return fallback;
  if (!v->is_string()) {
    Wrong(key, "a string");
    return fallback;
  }
  return v->get<std::string>();
}

// All or nothing: one bad element drops the whole list. An empty array is valid and gives an empty
// vector, not the fallback.
std::vector<float> SceneSection::Floats(const char* key, std::vector<float> fallback, float lo, float hi) const {
  const json* v = Find(key);
  if (!v) return fallback;
  std::vector<float> out;
  if (v->is_array() && v->size() <= kMaxListLength)
    for (const json& e : *v) {
      float f = 0.0f;
      if (engine::FitNumber(e, lo, hi, f) != engine::NumberFit::Fits) break;
      out.push_back(f);
    }
  // The size test catches both an early break and a list over the length limit: [1, "x", 3] stops
  // with one number read against three.
  if (!v->is_array() || out.size() != v->size()) {
    Wrong(key, RangeText("an array of numbers", lo, hi));
    return fallback;
  }
  return out;
}

Vec3 SceneSection::Vector(const char* key, Vec3 fallback) const {
  const json* v = Find(key);
  return v ? VectorOf(*v, key, fallback) : fallback;
}

Vec3 SceneSection::VectorOf(const json& v, const std::string& what, Vec3 fallback) const {
  Vec3 out(0.0f);
  return ReadVector(v, what, out) ? out : fallback;
}

// Checks every element before writing, so `out` is untouched on failure. With two numbers z is not
// written, so callers pass in a zero vector.
bool SceneSection::ReadVector(const json& v, const std::string& what, Vec3& out) const {
  if (!v.is_array() || v.size() < 2 || v.size() > 3 ||
      !std::all_of(v.begin(), v.end(), [](const json& e) {
        float f = 0.0f;
        return Finite(e, f);
      })) {
    Wrong(what.c_str(), "an array of 2 or 3 numbers within +-1e6");
    return false;
  }
  for (size_t i = 0; i < v.size(); ++i) Finite(v[i], out[int(i)]);
  return true;
}

std::optional<Vec3> SceneSection::OptionalVector(const char* key) const {
  const json* v = Find(key);
  Vec3 out(0.0f);
  if (!v || !ReadVector(*v, key, out)) return std::nullopt;
  return out;
}

Vec2 SceneSection::Pair(const char* key, Vec2 fallback) const {
  const json* v = Find(key);
  if (!v) return fallback;
  Vec2 out(0.0f);
  // The size test must stand before the element reads, since indexing a const array past its end
  // is undefined.
  if (!v->is_array() || v->size() != 2 || !Finite((*v)[0], out.x) || !Finite((*v)[1], out.y)) {
    Wrong(key, "an array of 2 numbers within +-1e6");
    return fallback;
  }
  return out;
}

engine::Color SceneSection::Colour(const char* key, engine::Color fallback) const {
  const json* v = Find(key);
  if (!v) return fallback;
  if (v->is_string())
    if (auto c = engine::Color::FromHex(v->get<std::string>())) return *c;
  Wrong(key, "a colour like \"#RRGGBB\"");
  return fallback;
}

// `out` must hold `count` defaults on entry. A shorter list leaves the rest as they were, and
// extra elements are ignored without a log line: with room for 3, the list ["#FF0000", 7] sets the
// first, logs the second and keeps the last two defaults.
void SceneSection::ColoursInto(const char* key, engine::Color* out, size_t count) const {
  const json* v = Find(key);
  if (!v) return;
  if (!v->is_array()) {
    Log::Warning("Scene: " + _name + "." + key + " should be a list of colours; the defaults are used");
    return;
  }
  for (size_t i = 0; i < v->size() && i < count; ++i) {
    const json& e = (*v)[i];
    std::optional<engine::Color> c = e.is_string() ? engine::Color::FromHex(e.get<std::string>()) : std::nullopt;
    if (c) out[i] = *c;
    else Log::Warning("Scene: " + _name + "." + key + "[" + std::to_string(i) + "] is not a colour; the default is used");
  }
}
