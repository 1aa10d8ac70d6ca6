#include "game/GameSaveData.h"

#include <exception>
#include <limits>
#include <utility>

#include "engine/base/Json.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

ordered_json VecToJson(const engine::Vec3& v) {
  ordered_json o = ordered_json::object();
  o["x"] = engine::JsonFloat(v.x);
  o["y"] = engine::JsonFloat(v.y);
  o["z"] = engine::JsonFloat(v.z);
  return o;
}

// Positions and speeds far beyond the board are damage; the restore puts such balls back on it.
constexpr float kMaxCoordinate = 1.0e6f;

engine::Vec3 VecFromJson(const json& object, std::string_view key, engine::CheckedReader& reader,
                         const std::string& path) {
  engine::Vec3 v{0.0f};
  if (!object.is_object()) return v;
  auto it = object.find(key);
  if (it == object.end()) return v;
  const std::string at = path + "." + std::string(key);
  reader.Number(*it, "x", v.x, -kMaxCoordinate, kMaxCoordinate, at);
  reader.Number(*it, "y", v.y, -kMaxCoordinate, kMaxCoordinate, at);
  reader.Number(*it, "z", v.z, -kMaxCoordinate, kMaxCoordinate, at);
  return v;
}

// What each statistics counter can hold: flags 0..1, themes -1..3, merge levels 0..16, scores
// any int >= 0, other counters 0..kMaxCounter.
std::pair<int, int> StatRange(std::string_view name) {
  if (name == "isHeadStartPrompted" || name == "isHeadStartUsed") return {0, 1};
  if (name == "startingTheme" || name == "endingTheme") return {-1, 3};
  if (name == "currentHighestMerge" || name == "bestMerge") return {0, 16};
  if (name == "score" || name == "bestScore") return {0, std::numeric_limits<int>::max()};
  return {0, GameSaveData::kMaxCounter};
}

// The statistics fields with their names, in declaration order, for both directions.
template <class Stats, class F>
void ForEachStat(Stats& s, F&& f) {
  f("currentHighestMerge", s.currentHighestMerge);
  f("bestMerge", s.bestMerge);
  f("occuredPowerups", s.occuredPowerups);
  f("collectedBombs", s.collectedBombs);
  f("collectedMagnets", s.collectedMagnets);
  f("occuredExtraBalls", s.occuredExtraBalls);
  f("collectedExtraBalls", s.collectedExtraBalls);
  f("usedBombs", s.usedBombs);
  f("usedMagnets", s.usedMagnets);
  f("comboCount", s.comboCount);
  f("maxComboReached", s.maxComboReached);
  f("filledRainbows", s.filledRainbows);
  f("usedRainbows", s.usedRainbows);
  f("startingTheme", s.startingTheme);
  f("endingTheme", s.endingTheme);
  f("ballLevelUpPromptCount", s.ballLevelUpPromptCount);
  f("ballLevelUpPromptClick", s.ballLevelUpPromptClick);
  f("ballLevelUpCount", s.ballLevelUpCount);
  f("isHeadStartPrompted", s.isHeadStartPrompted);
  f("isHeadStartUsed", s.isHeadStartUsed);
  f("score", s.score);
  f("bestScore", s.bestScore);
}

// A power-up's stock sits among the record's own members, so its name must be free.
constexpr bool PowerupFieldsFree() {
  constexpr std::string_view kOwn[] = {"currentScore", "currentHealth", "currentBallCount", "alreadyContinuedWithAd",
                                       "balls", "stats"};
  for (const PowerupInfo& p : kPowerups)
    for (std::string_view own : kOwn)
      if (p.saveField == own) return false;
  return true;
}
static_assert(PowerupFieldsFree(), "a power-up's saveField must not name a member of the saved session");

}  // namespace

ordered_json GameSaveData::ToJson() const {
  ordered_json o = ordered_json::object();
  o["currentScore"] = currentScore;
  o["currentHealth"] = engine::JsonFloat(currentHealth);
  o["currentBallCount"] = currentBallCount;
  for (const PowerupInfo& p : kPowerups) o[std::string(p.saveField)] = powerupCounts[p.type];
  o["alreadyContinuedWithAd"] = alreadyContinuedWithAd;
  ordered_json list = ordered_json::array();
  for (const BallData& b : balls) {
    ordered_json ball = ordered_json::object();
    ball["type"] = b.type;
    ball["position"] = VecToJson(b.position);
    ball["rotation"] = VecToJson(b.rotation);
    ball["shootable"] = b.shootable;
    ball["currentVelocity"] = VecToJson(b.currentVelocity);
    list.push_back(std::move(ball));
  }
  o["balls"] = std::move(list);
  ordered_json s = ordered_json::object();
  ForEachStat(stats, [&](const char* name, const int& value) { s[name] = value; });
  o["stats"] = std::move(s);
  return o;
}

std::string GameSaveData::ToText() const {
  return ToJson().dump(2, ' ', false, json::error_handler_t::replace);
}

GameSaveData GameSaveData::FromJson(const json& object, engine::CheckedReader& reader) {
  GameSaveData d;
  constexpr int kIntMax = std::numeric_limits<int>::max();
  reader.Number(object, "currentScore", d.currentScore, 0, kIntMax);
  reader.Number(object, "currentHealth", d.currentHealth, 0.0f, 100.0f);
  // The counter goes below 0 in play when shots outrun merges.
  reader.Number(object, "currentBallCount", d.currentBallCount, -kMaxCounter, kMaxCounter);
  for (const PowerupInfo& p : kPowerups) reader.Number(object, p.saveField, d.powerupCounts[p.type], 0, kMaxStock);
  reader.Bool(object, "alreadyContinuedWithAd", d.alreadyContinuedWithAd);
  if (auto it = object.find("balls"); it != object.end() && it->is_array()) {
    d.balls.reserve(it->size());
    size_t index = 0;
    for (const json& item : *it) {
      const std::string path = "balls[" + std::to_string(index++) + "]";
      if (!item.is_object()) continue;
      BallData b;
      // A type beyond int saturates, and then names no ball of any theme: the restore refuses it.
      reader.Number(item, "type", b.type, std::numeric_limits<int>::min(), kIntMax, path);
      b.position = VecFromJson(item, "position", reader, path);
      b.rotation = VecFromJson(item, "rotation", reader, path);
      reader.Bool(item, "shootable", b.shootable, path);
      b.currentVelocity = VecFromJson(item, "currentVelocity", reader, path);
      d.balls.push_back(b);
    }
  }
  if (auto it = object.find("stats"); it != object.end() && it->is_object())
    ForEachStat(d.stats, [&](const char* name, int& value) {
      const auto [lo, hi] = StatRange(name);
      reader.Number(*it, name, value, lo, hi, "stats");
    });
  return d;
}

GameSaveData GameSaveData::FromJson(const json& object) {
  engine::CheckedReader reader;
  return FromJson(object, reader);
}

std::optional<GameSaveData> GameSaveData::FromText(std::string_view text, std::string& error,
                                                   std::vector<std::string>* problems) {
  json parsed;
  try {
    parsed = json::parse(text);
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    error = "the top level is not a JSON object";
    return std::nullopt;
  }
  engine::CheckedReader reader;
  GameSaveData data = FromJson(parsed, reader);
  if (problems) *problems = reader.Lines();
  return data;
}
