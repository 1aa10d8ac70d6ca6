#pragma once
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Math.h"

// The scene file (assets/scene.json): read and parsed in one place, and changed one value at a
// time for tuning runs. Every part of the game that takes values from it reads them through
// SceneSection, so a value of the wrong kind gets the same kind of line wherever it stands.
class SceneFile {
public:
  // Reads and parses a scene file; nullopt (logged) when it cannot.
  static std::optional<nlohmann::json> Load(const std::filesystem::path& file);
  // Sets one value of a loaded scene, for trying a tuning without editing the file.
  // `path` is dotted: "game.startingBallCount", "game.ballSpawnRates.3" (an array element), or
  // a key alone when exactly one section holds it ("startingBallCount"). `value` is JSON
  // (5, 2.5, true, [0,0,1]); anything else is taken as a string. A new value must keep the
  // kind of the one it replaces; a key the scene lacks is added only under its full path.
  // False, with a log line saying why, when the override cannot be applied.
  static bool ApplyOverride(nlohmann::json& scene, std::string_view path, std::string_view value);
};

// Reads the values of one object of the scene. A missing value takes the default the caller
// passes; a value of the wrong kind or out of range is logged ("Scene: game.shootPower should
// be ...; the default is used") and the default kept. Numbers must be finite and inside their
// range (by default +-1e6, beyond any value the scene means).
class SceneSection {
public:
  static constexpr float kMaxNumber = 1.0e6f;
  static constexpr size_t kMaxListLength = 4096;

  // The member `name` of the scene root; a member that is not an object is logged.
  SceneSection(const nlohmann::json& root, std::string name);
  // An object met inside another (a list element, a widget): `name` is its path for the log.
  static SceneSection Of(const nlohmann::json& object, std::string name);
  // The member `name` of the root when it is a list; a member of another kind is logged.
  static const nlohmann::json* List(const nlohmann::json& root, const char* name);

  bool present() const { return _object != nullptr; }
  const std::string& name() const { return _name; }
  const nlohmann::json* Find(const char* key) const;

  float Float(const char* key, float fallback, float lo = -kMaxNumber, float hi = kMaxNumber) const;
  int Int(const char* key, int fallback, int lo = -int(kMaxNumber), int hi = int(kMaxNumber)) const;
  bool Bool(const char* key, bool fallback) const;
  std::string String(const char* key, const std::string& fallback) const;
  std::vector<float> Floats(const char* key, std::vector<float> fallback, float lo = -kMaxNumber,
                            float hi = kMaxNumber) const;
  // Two or three numbers (a missing z is 0).
  engine::Vec3 Vector(const char* key, engine::Vec3 fallback) const;
  engine::Vec3 VectorOf(const nlohmann::json& v, const std::string& what, engine::Vec3 fallback) const;
  // The same for a value with no default: nullopt when it is missing or (logged) not a vector.
  std::optional<engine::Vec3> OptionalVector(const char* key) const;
  // Exactly two numbers.
  engine::Vec2 Pair(const char* key, engine::Vec2 fallback) const;
  // "#RRGGBB" or "#RRGGBBAA".
  engine::Color Colour(const char* key, engine::Color fallback) const;
  // A list of colours over `out`: each element that is not a colour keeps its default.
  template <size_t N>
  void Colours(const char* key, std::array<engine::Color, N>& out) const {
    ColoursInto(key, out.data(), N);
  }

private:
  explicit SceneSection(std::string name) : _name(std::move(name)) {}
  void ColoursInto(const char* key, engine::Color* out, size_t count) const;
  bool ReadVector(const nlohmann::json& v, const std::string& what, engine::Vec3& out) const;
  void Wrong(const char* key, const std::string& expected) const;

  std::string _name;
  const nlohmann::json* _object = nullptr;
};
