/*
 * Builds the top of the play screen and animates its charge bar and new-best flash. SetCharge
 * moves the bar to a new value and switches the rainbow icon and the shine between their full and
 * not-full looks. A tap on the bar is passed to PlaySession, which decides whether a rainbow may
 * be placed. Build must run first, as it fills the pointers the other methods animate and adds the
 * score texts to the interface's lists.
 */
#include "ui/panels/HudBar.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/PlaySession.h"
#include "ui/UIController.h"
#include "ui/panels/HudKit.h"

using engine::Ease;
using engine::GameObject;
using engine::Vec3;
namespace Tween = engine::Tween;

void HudBar::Build(const HudKit& kit, GameObject& canvas, UIController& ui) {
  // Tapping a full bar buys the rainbow ball.
  GameObject& bar = kit.Widget("HealthBar", canvas, {{0.5f, 1.0f}, {0.0f, -170.0f}, {620.0f, 70.0f}});
  healthBar = &bar;
  kit.ButtonOn(bar, "healthbar_back", [this] { OnClicked(); });
  GameObject& inner = kit.Fill("InnerBar", bar);
  innerBar = &inner.AddComponent<engine::Image>();
  innerBar->sprite = "healthbar_fill";
  innerBar->type = engine::ImageType::Filled;
  innerBar->fillMethod = engine::FillMethod::Horizontal;
  innerBar->raycastTarget = false;
  innerBar->SetFillAmount(0.0f);
  GameObject& rainbow = kit.Widget("RainbowGroup", bar, {{1.0f, 0.5f}, {40.0f, 0.0f}, {110.0f, 110.0f}});
  rainbowGroup = &rainbow.AddComponent<engine::CanvasGroup>();
  // Dim is the look of a bar that is not full, the same 0.25 that SetCharge fades back to.
  rainbowGroup->alpha = 0.25f;
  // The group overlaps the end of the bar; letting taps through keeps that end of the button
  // working.
  rainbowGroup->blocksRaycasts = false;
  GameObject& icon = kit.Fill("RainbowIcon", rainbow);
  icon.AddComponent<engine::Image>().sprite = "rainbow_icon";
  icon.GetComponent<engine::Image>()->raycastTarget = false;
  rainbowIcon = &icon;
  // The shine is looked up under the canvas, not created here. If it is absent, radialShine stays
  // null and SetCharge goes without it.
  if (GameObject* shine = canvas.Find("RadialShine")) {
    radialShine = &shine->AddComponent<engine::CanvasGroup>();
    radialShine->alpha = 0.0f;
    radialShine->blocksRaycasts = false;
  }

  // Scores: the current one big in the middle, the best one labelled at the left.
  ui.currentScoreTxts.push_back(
      &kit.Label("CurrentScoreTxt", canvas, {{0.5f, 1.0f}, {0.0f, -75.0f}, {420.0f, 100.0f}}, "0", 72));
  kit.Label("BestLabelTxt", canvas, {{0.0f, 1.0f}, {130.0f, -42.0f}, {220.0f, 40.0f}}, "BEST", 28, palette::kSoftLight);
  ui.bestScoreTxts.push_back(
      &kit.Label("BestScoreTxt", canvas, {{0.0f, 1.0f}, {130.0f, -88.0f}, {220.0f, 56.0f}}, "0", 42));
  // Beating the best score in play: a flash under the bar.
  engine::Text& newBest = kit.Label("NewBestTxt", canvas, {{0.5f, 1.0f}, {0.0f, -360.0f}, {900.0f, 130.0f}},
                                    "NEW BEST!", 96, palette::kGold);
  newBest.outlineWidth = 6.0f;
  newBest.outlineColor = palette::kDeepOutline;
  // Hidden by alpha while the object stays active, so FlashNewBest only has to animate it.
  newBest.SetAlpha(0.0f);
  newBestTxt = &newBest;

  // Pause: the top-right corner, clear of the bar and the rainbow.
  GameObject& pause = kit.Widget("PauseButton", canvas, {{1.0f, 1.0f}, {-75.0f, -75.0f}, {100.0f, 100.0f}});
  UIController* u = &ui;
  kit.ButtonOn(pause, "pause_button", [u] { u->OnPauseClicked(); });
}

// `value` is the filled share, 0 to 1, and only exactly 1.0f counts as full: 0.99 still gets the
// dim look. Each call with 1.0f and `announce` set announces again, even if the bar was full
// before.
void HudBar::SetCharge(float value, bool announce) {
  if (innerBar) {
    engine::Image* bar = innerBar;
    Tween::Cancel(bar->gameObject());
    // Starts from the fill now on screen, not from the last target. If a move from 0.3 to 0.6 is
    // interrupted at 0.45, the new one goes on from 0.45 without a jump. The cancel above keeps
    // two tweens from writing the same fill.
    Tween::Value(bar->gameObject(), bar->fillAmount(), value, 0.5f, [bar](float f) { bar->SetFillAmount(f); })
        .SetEase(Ease::OutSine);
  }
  if (rainbowGroup) Tween::Cancel(rainbowGroup->gameObject());
  if (value == 1.0f) {
    if (rainbowGroup) Tween::Alpha(rainbowGroup->gameObject(), 1.0f, 0.25f);
    if (radialShine) Tween::Alpha(radialShine->gameObject(), 1.0f, 0.25f);
    if (announce) PlaySession::instance->RainbowAnnounce();
    if (rainbowIcon)
      Tween::Scale(*rainbowIcon, 1.5f, 0.25f).SetEase(Ease::OutSine).Loops(2, engine::LoopType::PingPong);
  } else {
    if (rainbowGroup) Tween::Alpha(rainbowGroup->gameObject(), 0.25f, 0.25f);
    if (radialShine) Tween::Alpha(radialShine->gameObject(), 0.0f, 0.25f);
    if (rainbowIcon) rainbowIcon->transform().SetLocalScale(Vec3(1.0f));
  }
}

void HudBar::OnClicked() {
  // The button stays live at every charge, so this check is what makes a tap on a partly filled
  // bar do nothing.
  if (PlaySession::instance->isEligibleForRainbow()) PlaySession::instance->PlaceRainbow();
}

// The text pops in within 0.1 seconds, starts to fade at 1.6 and is gone at 2.1. It needs the text
// made by Build.
void HudBar::FlashNewBest() {
  GameObject& o = newBestTxt->gameObject();
  // Also drops the delayed fade-out of an earlier flash, which would otherwise blank this one too
  // soon.
  Tween::Cancel(o);
  o.transform().SetLocalScale(Vec3(0.4f));
  Tween::Scale(o, 1.0f, 0.6f).SetEase(Ease::OutElastic);
  Tween::Alpha(o, 1.0f, 0.1f);
  Tween::Alpha(o, 0.0f, 0.5f).Delay(1.6f);
}

void HudBar::HideNewBest() {
  if (!newBestTxt) return;
  // Cancel comes before the alpha is set, or a running fade would make the text visible again. The
  // scale may stop midway; FlashNewBest sets it anew.
  Tween::Cancel(newBestTxt->gameObject());
  newBestTxt->SetAlpha(0.0f);
}
