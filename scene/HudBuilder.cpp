#include "scene/HudBuilder.h"

#include <string>

#include "scene/SceneFile.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"
#include "ui/panels/HudKit.h"

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace {

// The scene's "hud" section: a widget's entry there replaces its panel's layout.
class SceneLayouts final : public WidgetLayouts {
public:
  explicit SceneLayouts(const json& scene) : _hud(scene, "hud") {}

  void Apply(const char* name, WidgetLayout& layout) const override {
    const json* entry = _hud.Find(name);
    if (!entry || !entry->is_object()) return;
    const SceneSection widget = SceneSection::Of(*entry, std::string("hud.") + name);
    layout.anchor = widget.Pair("anchor", layout.anchor);
    layout.pos = widget.Pair("pos", layout.pos);
    layout.size = widget.Pair("size", layout.size);
  }

private:
  const SceneSection _hud;
};

// A big announcement across the middle of the screen, outlined so it reads over any board.
engine::Text& Announcer(GameObject& o, Vec2 pos, int fontSize, engine::Color colour) {
  auto* rect = o.GetComponent<engine::RectTransform>();
  if (!rect) rect = &o.AddComponent<engine::RectTransform>();
  rect->anchorMin = rect->anchorMax = Vec2(0.5f);
  rect->sizeDelta = Vec2(1000.0f, 190.0f);
  o.transform().SetLocalPosition(Vec3(pos, 0.0f));
  auto& text = *o.GetComponent<engine::Text>();
  text.fontSize = fontSize;
  text.bestFit = true;
  text.minFontSize = 40;
  text.alignment = engine::TextAnchor::MiddleCenter;
  text.color = colour.WithAlpha(text.color.a);
  text.outlineWidth = 7.0f;
  text.outlineColor = palette::kDeepOutline;
  return text;
}

// The big moments: a combo and a full charge meter, one at a time in the band under the bar,
// over the top rows of the board and clear of the middle, where the player aims.
void StyleAnnouncers(GameObject& canvas) {
  if (GameObject* combo = canvas.Find("ComboAnnouncerTxt")) Announcer(*combo, {0.0f, 600.0f}, 120, palette::kGold);
  if (GameObject* ready = canvas.Find("RainbowAnnouncerTxt")) {
    engine::Text& text = Announcer(*ready, {0.0f, 600.0f}, 80, engine::Color::White());
    text.text = "RAINBOW READY!\nTAP THE BAR";
  }
}

// The loading panels cover the whole canvas, above every widget, and take every press while
// they show: an invisible catcher, as the loading art is drawn by the renderer.
void RaiseLoadingPanels(UIController& ui, GameObject& canvas) {
  for (GameObject* loading : {ui.themeLoadingPanel, ui.firstLoadingPanel}) {
    if (!loading) continue;
    if (!loading->GetComponent<engine::RectTransform>()) {
      auto& rect = loading->AddComponent<engine::RectTransform>();
      rect.anchorMin = Vec2(0.0f);
      rect.anchorMax = Vec2(1.0f);
      rect.sizeDelta = Vec2(0.0f);
    }
    if (!loading->GetComponent<engine::Image>()) loading->AddComponent<engine::Image>().SetAlpha(0.0f);
    const bool active = loading->activeSelf();
    loading->SetParent(nullptr, false);
    loading->SetParent(&canvas, false);
    loading->SetActive(active);
  }
}

}  // namespace

void HudBuilder::Build(engine::Engine& engine, const json& scene, GameObject& canvas, UIController& ui,
                       TutorialController& tutorial) {
  const SceneLayouts layouts(scene);
  const HudKit kit(engine, layouts);
  // In drawing order: a later panel lies over the ones before it.
  ui.nextBallOffer.Build(kit, canvas);
  ui.bar.Build(kit, canvas, ui);
  ui.powerups.Build(kit, canvas);
  ui.settings.Build(kit, canvas, ui);
  ui.gameOver.Build(kit, canvas, ui);
  ui.headstart.Build(kit, canvas);
  ui.pause.Build(kit, canvas, ui);
  ui.help.Build(kit, canvas, ui);
  tutorial.BuildIntroHints(kit, canvas);
  tutorial.BuildPowerupTutorial(kit, canvas);
  StyleAnnouncers(canvas);
  RaiseLoadingPanels(ui, canvas);
}
