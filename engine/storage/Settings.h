#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine {

// Deployment settings: flat string keys ("analytics.host", "ads.fill") read from
// assets/settings.json and overridden from the command line with --set key=value.
class Settings {
public:
  // Nested objects flatten to dotted keys; scalars are kept as their text.
  bool LoadFile(const std::string& path);
  // The same from the file's text; `name` names it in the log lines. False (logged) when the
  // text is not a JSON object.
  bool LoadText(std::string_view text, const std::string& name);
  void LoadJson(const nlohmann::json& object, const std::string& prefix = "");
  // "key=value"; false (and a log line) when there is no '='.
  bool ApplyOverride(std::string_view assignment);
  void Set(std::string key, std::string value) { _values[std::move(key)] = std::move(value); }

  bool Has(std::string_view key) const { return _values.find(std::string(key)) != _values.end(); }
  std::string GetString(std::string_view key, std::string_view fallback = "") const;
  // A value that is not a finite number (text, "inf", "nan", beyond a float) keeps the
  // fallback, with a line naming the key.
  float GetFloat(std::string_view key, float fallback) const;
  int GetInt(std::string_view key, int fallback) const;
  // The same, and a number outside [lo, hi] is refused too: a line, and the fallback.
  float GetFloat(std::string_view key, float fallback, float lo, float hi) const;
  int GetInt(std::string_view key, int fallback, int lo, int hi) const;
  bool GetBool(std::string_view key, bool fallback) const;
  const std::map<std::string, std::string, std::less<>>& values() const { return _values; }

private:
  std::map<std::string, std::string, std::less<>> _values;
};

}  // namespace engine
