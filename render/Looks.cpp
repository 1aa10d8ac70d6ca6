#include "render/Looks.h"

#include <string>

#include "engine/Json.h"
#include "engine/Log.h"

using engine::Color;
using nlohmann::json;

namespace {

Color Hex(const char* hex) { return Color::FromHex(hex).value_or(Color::White()); }

void ReadColor(const json& object, const std::string& where, const char* key, Color& out) {
  auto it = object.find(key);
  if (it == object.end()) return;
  if (it->is_string()) {
    if (auto c = Color::FromHex(it->get<std::string>())) {
      out = *c;
      return;
    }
  }
  engine::Log::Warning("Scene: " + where + "." + key + " should be a colour like \"#RRGGBB\"; the default is used");
}

void ReadColors(const json& object, const std::string& where, const char* key, std::array<Color, 16>& out) {
  auto it = object.find(key);
  if (it == object.end()) return;
  if (!it->is_array()) {
    engine::Log::Warning("Scene: " + where + "." + key + " should be a list of colours; the defaults are used");
    return;
  }
  for (size_t i = 0; i < it->size() && i < out.size(); ++i) {
    const json& v = (*it)[i];
    std::optional<Color> c = v.is_string() ? Color::FromHex(v.get<std::string>()) : std::nullopt;
    if (c) out[i] = *c;
    else
      engine::Log::Warning("Scene: " + where + "." + key + "[" + std::to_string(i) +
                           "] is not a colour; the default is used");
  }
}

void ReadFloat(const json& object, const std::string& where, const char* key, float& out) {
  auto it = object.find(key);
  if (it == object.end()) return;
  float v = out;
  if (engine::FitNumber(*it, -1.0e6f, 1.0e6f, v) == engine::NumberFit::Fits) out = v;
  else engine::Log::Warning("Scene: " + where + "." + key + " should be a number within +-1e6; the default is used");
}

void ReadVec2(const json& object, const std::string& where, const char* key, engine::Vec2& out) {
  auto it = object.find(key);
  if (it == object.end()) return;
  engine::Vec2 v(0.0f);
  if (it->is_array() && it->size() == 2 &&
      engine::FitNumber((*it)[0], -1.0e6f, 1.0e6f, v.x) == engine::NumberFit::Fits &&
      engine::FitNumber((*it)[1], -1.0e6f, 1.0e6f, v.y) == engine::NumberFit::Fits)
    out = v;
  else engine::Log::Warning("Scene: " + where + "." + key + " should be [x, y] within +-1e6; the default is used");
}

template <size_t N>
std::array<Color, 16> Palette(const char* const (&hex)[N]) {
  static_assert(N == 16);
  std::array<Color, 16> out;
  for (size_t i = 0; i < N; ++i) out[i] = Hex(hex[i]);
  return out;
}

}  // namespace

Looks Looks::Defaults() {
  Looks l;
  ThemeLook& abstract = l.themes[0];
  abstract.backgroundTop = Hex("#1A1036");
  abstract.backgroundBottom = Hex("#0B0820");
  abstract.boardTop = Hex("#2A1B5E");
  abstract.boardBottom = Hex("#171040");
  abstract.wall = Hex("#9D8CFF");
  abstract.line = Hex("#FFFFFF18");
  abstract.text = Hex("#FFFFFF");
  abstract.balls = Palette({"#FF4D6D", "#FF9F1C", "#FFE14D", "#8BE04A", "#1FD1A5", "#27C4F5", "#3A6BFF", "#8B5CF6",
                            "#E15BF0", "#FF6FB5", "#F2F2F2", "#FFB86B", "#4DF0D8", "#B4F06A", "#FF3D3D", "#FFFFFF"});
  abstract.accents = Palette({"#8A1030", "#B34A00", "#C28A00", "#2F7A12", "#0A6B55", "#0A5A8A", "#1A2A99", "#3E1A8C",
                              "#7A1290", "#A0205F", "#7A7A9A", "#A05010", "#0A7A8A", "#4A8A10", "#801010", "#FFFFFF"});
  ThemeLook& fruits = l.themes[1];
  fruits.backgroundTop = Hex("#7A4A26");
  fruits.backgroundBottom = Hex("#5A3418");
  fruits.boardTop = Hex("#FFF4DC");
  fruits.boardBottom = Hex("#F6E2B8");
  fruits.wall = Hex("#A8683A");
  fruits.line = Hex("#E8574A40");
  fruits.text = Hex("#4A2A10");
  fruits.balls = Palette({"#C1121F", "#6A2C91", "#7CC242", "#4B2C6E", "#F7A541", "#FF8A1A", "#D62828", "#C9D64A",
                          "#FFB38A", "#9D0208", "#FFB703", "#6F4E37", "#E9B824", "#E8B070", "#2D7A4F", "#FFFFFF"});
  fruits.accents = Palette({"#5A3A1A", "#C9A8E0", "#3A7A1A", "#9A7AB8", "#E2553A", "#E06A00", "#F2D24A", "#7A5A2A",
                            "#E04A4A", "#F0C040", "#D8342A", "#3A2A1A", "#3A8A2A", "#F4E8C8", "#A8D88A", "#FFFFFF"});
  ThemeLook& billiards = l.themes[2];
  billiards.backgroundTop = Hex("#3B1F0E");
  billiards.backgroundBottom = Hex("#26130A");
  billiards.boardTop = Hex("#1F7A45");
  billiards.boardBottom = Hex("#155C33");
  billiards.wall = Hex("#12502C");
  billiards.line = Hex("#E9D8A6");
  billiards.text = Hex("#FFFFFF");
  billiards.balls = Palette({"#F5C518", "#1F4FBF", "#D62828", "#5E2B97", "#F77F00", "#1B7F3B", "#7B2D26", "#151515",
                             "#F5C518", "#1F4FBF", "#D62828", "#5E2B97", "#F77F00", "#1B7F3B", "#7B2D26", "#FAFAF2"});
  billiards.accents = Palette({"#FAFAF2", "#FAFAF2", "#FAFAF2", "#FAFAF2", "#FAFAF2", "#FAFAF2", "#FAFAF2", "#FAFAF2",
                               "#FAFAF2", "#FAFAF2", "#FAFAF2", "#FAFAF2", "#FAFAF2", "#FAFAF2", "#FAFAF2", "#FAFAF2"});
  ThemeLook& hockey = l.themes[3];
  hockey.backgroundTop = Hex("#1C2A3A");
  hockey.backgroundBottom = Hex("#0E1824");
  hockey.boardTop = Hex("#F4F9FF");
  hockey.boardBottom = Hex("#DCE9F5");
  hockey.wall = Hex("#FFD23F");
  hockey.line = Hex("#C8102E");
  hockey.text = Hex("#10243A");
  hockey.balls = Palette({"#E63946", "#F4A261", "#F6D743", "#8AC926", "#2A9D8F", "#48CAE4", "#1D4ED8", "#7B2CBF",
                          "#D63AF9", "#FF70A6", "#BDBDBD", "#A0522D", "#00F5D4", "#FFFFFF", "#FF5400", "#FFFFFF"});
  hockey.accents = Palette({"#1A1A1A", "#1A1A1A", "#1A1A1A", "#1A1A1A", "#1A1A1A", "#1A1A1A", "#1A1A1A", "#1A1A1A",
                            "#1A1A1A", "#1A1A1A", "#1A1A1A", "#1A1A1A", "#1A1A1A", "#1A1A1A", "#1A1A1A", "#1A1A1A"});
  return l;
}

Looks Looks::FromScene(const json& scene) {
  Looks l = Defaults();
  if (!scene.is_object()) return l;
  if (auto ball = scene.find("ball"); ball != scene.end() && ball->is_object())
    ReadFloat(*ball, "ball", "radius", l.ballRadius);
  auto it = scene.find("looks");
  if (it == scene.end()) return l;
  if (!it->is_object()) {
    engine::Log::Warning("Scene: \"looks\" is not an object; the default looks are used");
    return l;
  }
  const json& looks = *it;
  ReadFloat(looks, "looks", "worldTextHeight", l.worldTextHeight);
  ReadVec2(looks, "looks", "shadowOffset", l.shadowOffset);
  ReadFloat(looks, "looks", "shadowAlpha", l.shadowAlpha);
  ReadColor(looks, "looks", "aimDots", l.aimDots);
  ReadFloat(looks, "looks", "aimDotSpacing", l.aimDotSpacing);
  ReadFloat(looks, "looks", "aimDotRadius", l.aimDotRadius);
  ReadColor(looks, "looks", "ghost", l.ghost);
  if (auto themes = looks.find("themes"); themes != looks.end() && themes->is_object()) {
    for (int i = 0; i < kThemeCount; ++i) {
      const std::string name(ThemeName(ThemeType(i)));
      auto t = themes->find(name);
      if (t == themes->end()) continue;
      const std::string where = "looks.themes." + name;
      if (!t->is_object()) {
        engine::Log::Warning("Scene: " + where + " is not an object; its defaults are used");
        continue;
      }
      ThemeLook& look = l.themes[size_t(i)];
      ReadColor(*t, where, "backgroundTop", look.backgroundTop);
      ReadColor(*t, where, "backgroundBottom", look.backgroundBottom);
      ReadColor(*t, where, "boardTop", look.boardTop);
      ReadColor(*t, where, "boardBottom", look.boardBottom);
      ReadColor(*t, where, "wall", look.wall);
      ReadColor(*t, where, "line", look.line);
      ReadColor(*t, where, "text", look.text);
      ReadColors(*t, where, "balls", look.balls);
      ReadColors(*t, where, "accents", look.accents);
    }
  }
  return l;
}

const ThemeLook& Looks::Theme(ThemeType theme) const {
  const int i = int(theme);
  return themes[size_t(i >= 0 && i < kThemeCount ? i : 0)];
}
