/*
 * Lays out a button with a count badge for each power-up and turns a tap into its use or a shake
 * of the count. The arrays are filled by Build and indexed by the power-up's type. The number on a
 * badge is only what SetCount last wrote: taps and pulses ask PlaySession for the real count, so
 * whoever changes that has to call SetCount too.
 */
#include "ui/panels/PowerupButtons.h"

#include <string>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/PlaySession.h"
#include "ui/panels/HudKit.h"

using engine::Ease;
using engine::GameObject;
using engine::Vec3;
namespace Tween = engine::Tween;

void PowerupButtons::Build(const HudKit& kit, GameObject& canvas) {
  // In the strip under the board, left of the ball counter: clear of the board, the bar and the
  // launcher's pull, and above the settings button even when a banner lifts it.
  auto counter = [&](const char* badgeName, const char* textName, GameObject& button) -> engine::Text& {
    // Big enough that its count is 12 CSS px on a 390-px-wide phone.
    GameObject& badge = kit.Widget(badgeName, button, {{1.0f, 1.0f}, {-12.0f, -12.0f}, {64.0f, 64.0f}});
    badge.AddComponent<engine::Image>().sprite = "badge";
    // The badge overlaps the button's corner and must not catch the taps meant for it.
    badge.GetComponent<engine::Image>()->raycastTarget = false;
    return kit.TextOn(kit.Widget(textName, badge, {{0.5f, 0.5f}, {0.0f, 0.0f}, {56.0f, 48.0f}}), "0", 36);
  };
  for (const PowerupInfo& p : kPowerups) {
    const std::string name(p.name);
    // The place follows the type's value, not the table's order: 0 sits at 90, 1 at 215, 2 at 340,
    // which leaves 15 between buttons 110 wide.
    const float x = 90.0f + 125.0f * float(int(p.type));
    GameObject& button = kit.Widget((name + "Button").c_str(), canvas, {{0.0f, 0.0f}, {x, 360.0f}, {110.0f, 110.0f}});
    const PowerupType type = p.type;
    kit.ButtonOn(button, std::string(p.sprite), [this, type] { OnClicked(type); });
    // The type's value is the index, so the values have to stay below kPowerupCount.
    countTxts[size_t(type)] = &counter((name + "Badge").c_str(), (name + "CountTxt").c_str(), button);
    buttons[size_t(type)] = &button;
  }
  // The last chance's hint, under the power-up buttons it points at.
  engine::Text& hint =
      kit.Label("LastChanceTxt", canvas, {{0.0f, 0.0f}, {170.0f, 470.0f}, {300.0f, 60.0f}}, "USE IT!", 44, palette::kGold);
  hint.outlineWidth = 4.0f;
  hint.outlineColor = palette::kDeepOutline;
  hint.raycastTarget = false;
  // The hint stays active and is hidden by its alpha alone, which ShowHint fades in.
  hint.SetAlpha(0.0f);
  lastChanceTxt = &hint;
}

void PowerupButtons::SetCount(PowerupType type, int count) { SetText(CountTxt(type), count); }

void PowerupButtons::OnClicked(PowerupType type) {
  if (PlaySession::instance->PowerupCount(type) >= 1) PlaySession::instance->UsePowerup(type);
  else ShakeCounter(CountTxt(type), PowerupOf(type).emptyShake);
}

void PowerupButtons::ShakeCounter(engine::Text* counter, float degrees) {
  if (!counter) return;
  GameObject& object = counter->gameObject();
  // A shake cut short by a quick second tap leaves the counter tilted and scaled, so both are
  // reset before the new one starts.
  Tween::Cancel(object);
  object.transform().SetLocalRotation(engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  object.transform().SetLocalScale(Vec3(1.0f));
  Tween::RotateZ(object, degrees, 0.25f).SetEase(Ease::Shake);
  Tween::Scale(object, 1.2f, 0.25f).SetEase(Ease::Shake);
}

void PowerupButtons::PulseHeld(bool show) {
  for (const PowerupInfo& p : kPowerups) {
    const bool held = PlaySession::instance->PowerupCount(p.type) >= 1;
    // Buttons of power-ups not held get an explicit off, which stops one whose last charge has
    // gone.
    Pulse(buttons[size_t(p.type)], show && held);
  }
}

void PowerupButtons::ShowHint(bool show) {
  if (!lastChanceTxt) return;
  GameObject& o = lastChanceTxt->gameObject();
  // Without this a fade-in still running would bring the hint back after it was hidden.
  Tween::Cancel(o);
  if (show) {
    o.transform().SetLocalScale(Vec3(0.5f));
    Tween::Scale(o, 1.0f, 0.4f).SetEase(Ease::OutBack);
    Tween::Alpha(o, 1.0f, 0.15f);
  } else {
    lastChanceTxt->SetAlpha(0.0f);
  }
}
