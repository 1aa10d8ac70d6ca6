/*
 * Builds the head-start offer, animates it in and out, and passes the result of its video to
 * PlaySession. Show makes the panel visible and tappable; Hide closes it and switches the game's
 * input back on. The panel's `interactable` flag is more than a tap switch here: isOpen reads it
 * to tell an open offer from one that is fading out.
 */
#include "ui/panels/HeadstartPanel.h"

#include "ads/AdManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "services/AnalyticsController.h"
#include "ui/InputController.h"
#include "ui/PlaySession.h"
#include "ui/panels/HudKit.h"

using engine::Ease;
using engine::GameObject;
using engine::Vec3;
namespace Tween = engine::Tween;

void HeadstartPanel::Build(const HudKit& kit, GameObject& canvas) {
  panel = &kit.Panel("HeadstartOfferPanel", canvas);
  // Grown upward for its balls: its buttons stay where a player (and the page tests) tap them.
  GameObject& offer =
      kit.Widget("HeadstartOfferPopup", panel->gameObject(), {{0.5f, 0.5f}, {0.0f, 70.0f}, {820.0f, 900.0f}});
  offer.AddComponent<engine::Image>().sprite = "popup";
  popup = &offer;
  kit.Label("HeadstartTitleTxt", offer, {{0.5f, 1.0f}, {0.0f, -75.0f}, {700.0f, 90.0f}}, "HEAD START", 60);
  kit.Label("HeadstartOfferTxt", offer, {{0.5f, 1.0f}, {0.0f, -240.0f}, {700.0f, 150.0f}},
            "Start this game with these five balls on the board?", 46, palette::kInk);
  // The balls themselves, in the theme's art: the offer shows what it gives.
  kit.Picture("HeadstartBalls", offer, {{0.5f, 1.0f}, {0.0f, -410.0f}, {700.0f, 140.0f}}, "headstart_balls");
  // The inset of 110 makes room at the left of the caption. The text rect is 560 - 110 - 40 = 410
  // wide and moved right by 55, which leaves 130 free on the left and 20 on the right.
  kit.CaptionedButton("HeadstartWatchButton", offer, {{0.5f, 0.0f}, {0.0f, 260.0f}, {560.0f, 130.0f}}, "watch_button",
                      "WATCH A VIDEO", 44, engine::Color::White(), [this] { OnWatchClicked(); }, 110.0f);
  kit.CaptionedButton("HeadstartDeclineButton", offer, {{0.5f, 0.0f}, {0.0f, 100.0f}, {340.0f, 96.0f}},
                      "decline_button", "NO, THANKS", 38, palette::kInk, [this] { Hide(); });
}

void HeadstartPanel::Show() {
  SetTakesTaps(panel, true);
  if (panel) {
    panel->gameObject().SetActive(true);
    Tween::Alpha(panel->gameObject(), 1.0f, 0.25f);
  }
  if (popup) {
    popup->transform().SetLocalScale(Vec3(0.0f));
    // Stops a shrink still running from Hide, which would work against the growth started next.
    Tween::Cancel(*popup);
    Tween::Scale(*popup, 1.0f, 0.75f).SetEase(Ease::OutElastic);
  }
}

// The popup starts shrinking at once while the fade of the whole panel waits 0.2 seconds, so the
// panel goes inactive after 0.45 seconds. Input returns immediately, not at the end of the fade.
void HeadstartPanel::Hide() {
  SetTakesTaps(panel, false);
  FadeOutAndHide(panel, 0.2f);
  if (popup) Tween::Scale(*popup, 0.0f, 0.25f).SetEase(Ease::OutSine);
  InputController::instance->EnableInputs();
}

// The panel object stays active through its fade-out, so being active is not enough; Hide clears
// `interactable` first, and this turns false at that moment.
bool HeadstartPanel::isOpen() const { return panel && panel->gameObject().activeSelf() && panel->interactable; }

// Does not close the panel itself: the outcome, success or not, goes to PlaySession.
void HeadstartPanel::OnWatchClicked() {
  AnalyticsController::instance->LogAdStarted("Headstart");
  AdManager::instance->ShowRewardBasedVideo();
  AdManager::SetRewardedVideoHandler([](bool success) { PlaySession::instance->OnHeadstartVideoFinished(success); });
}
