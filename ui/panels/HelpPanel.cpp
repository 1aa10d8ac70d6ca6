/*
 * Lays out the help card from a table of texts and opens and closes it. Build walks the table from
 * top to bottom, then adds the ball ladder and a close button that goes through UIController. Show
 * and Hide run their tweens on real time, because with game time stopped they would otherwise
 * never move.
 */
#include "ui/panels/HelpPanel.h"

#include <string>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "services/AnalyticsController.h"
#include "ui/UIController.h"
#include "ui/panels/HudKit.h"

using engine::Ease;
using engine::GameObject;
using engine::Vec3;
namespace Tween = engine::Tween;

namespace {

struct Section {
  const char* head;
  const char* body;
};
// The card has room for these five. Each takes 195 units from -200 down, which leaves y at -1175
// for the balls' heading. A sixth would push that heading to -1370, onto the ladder, whose
// position is 1560 - 195 = 1365 below the card's top.
constexpr Section kSections[] = {
    {"AIM AND SHOOT", "Drag back from the launcher and let go: the ball flies the other way. The dots show its path."},
    {"MERGE AND COMBO", "Two balls with the same number merge into the next one and score. Quick merges in a row make a combo."},
    {"CHARGE AND RAINBOW", "Combos fill the bar at the top. When it is full, tap it for a rainbow ball that merges with any ball."},
    {"PICKUPS", "Hit a +1 for an extra ball, or a star for a power-up, before its ring runs out."},
    {"DYNAMITE AND MAGNET", "Dynamite blasts the board apart. The magnet pulls balls of one kind together."},
};

}  // namespace

void HelpPanel::Build(const HudKit& kit, GameObject& canvas, UIController& ui) {
  panel = &kit.Panel("HelpPanel", canvas);
  // Raised and kept short enough that its last row stays above a banner's strip.
  GameObject& card = kit.Widget("HelpPopup", panel->gameObject(), {{0.5f, 0.5f}, {0.0f, 100.0f}, {960.0f, 1560.0f}});
  card.AddComponent<engine::Image>().sprite = "help_popup";
  popup = &card;
  kit.Label("HelpTitleTxt", card, {{0.5f, 1.0f}, {-30.0f, -78.0f}, {640.0f, 100.0f}}, "HOW TO PLAY", 60);
  float y = -200.0f;
  int i = 0;
  for (const Section& section : kSections) {
    // The index makes the object names unique, HelpHead0 to HelpHead4 and the same for the bodies.
    // HudKit hands these names to its layouts, so reordering the table changes which section a
    // name stands for.
    const std::string n = std::to_string(i++);
    kit.Label(("HelpHead" + n).c_str(), card, {{0.5f, 1.0f}, {0.0f, y}, {860.0f, 48.0f}}, section.head, 38,
              palette::kAccentInk)
        .alignment = engine::TextAnchor::MiddleLeft;
    kit.Label(("HelpBody" + n).c_str(), card, {{0.5f, 1.0f}, {0.0f, y - 105.0f}, {860.0f, 150.0f}}, section.body, 36,
              palette::kInk)
        .alignment = engine::TextAnchor::UpperLeft;
    y -= 195.0f;
  }
  kit.Label("HelpBallsHead", card, {{0.5f, 1.0f}, {0.0f, y}, {860.0f, 48.0f}}, "THE BALLS, SMALL TO BIG", 38,
            palette::kAccentInk)
      .alignment = engine::TextAnchor::MiddleLeft;
  kit.Picture("HelpBallLadder", card, {{0.5f, 0.0f}, {0.0f, 195.0f}, {740.0f, 330.0f}}, "ball_ladder");
  GameObject& close = kit.Widget("HelpCloseButton", card, {{1.0f, 1.0f}, {-75.0f, -75.0f}, {100.0f, 100.0f}});
  UIController* u = &ui;
  kit.ButtonOn(close, "close_button", [u] { u->HideHelpPanel(); });
}

void HelpPanel::Show() {
  AnalyticsController::instance->LogHelpClicked();
  SetTakesTaps(panel, true);
  if (panel) {
    GameObject& o = panel->gameObject();
    // Reopening during a fade-out has to cancel it: its completion would switch the panel off
    // again after it was shown.
    Tween::Cancel(o);
    o.SetActive(true);
    Tween::Alpha(o, 1.0f, 0.25f).IgnoreTimeScale();
  }
  if (popup) {
    popup->transform().SetLocalScale(Vec3(0.05f));
    Tween::Cancel(*popup);
    Tween::Scale(*popup, 1.0f, 0.75f).SetEase(Ease::OutElastic).IgnoreTimeScale();
  }
}

void HelpPanel::Hide() {
  SetTakesTaps(panel, false);
  // The last argument asks for real time, matching the popup's shrink below.
  FadeOutAndHide(panel, 0.2f, true);
  if (popup) Tween::Scale(*popup, 0.05f, 0.25f).SetEase(Ease::OutSine).IgnoreTimeScale();
}

// Stays true through the fade-out, about 0.45 seconds after Hide, until the panel object is
// switched off.
bool HelpPanel::isOpen() const { return panel && panel->gameObject().activeSelf(); }
