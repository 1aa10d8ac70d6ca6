/*
 * Builds the game-over panel and runs its continue offer, a countdown ring that can end in four
 * ways: a tap beside the button, the button itself, the ring running out, or no offer being
 * possible at all. All four meet in OnTapToSkipClicked, where adSkipped decides whether a call
 * closes the offer or restarts the game. The delayed "tap to skip" runs as an Invoke on the
 * UIController kept by Build, so Build has to come before Show. Help can freeze the ring through
 * _countdownHeld and _heldFill and let it go on later.
 */
#include "ui/panels/GameOverPanel.h"

#include "ads/AdManager.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "services/AnalyticsController.h"
#include "ui/PlaySession.h"
#include "ui/UIController.h"
#include "ui/panels/HudKit.h"

using engine::GameObject;
using engine::Vec3;
namespace Tween = engine::Tween;

namespace {

// Local x of the icon strip for its two states. The icons sit at -250 and 250 inside the strip, so
// a strip at 250 brings the watch icon to 250 - 250 = 0, the middle of the window, and a strip at
// -250 brings the restart icon there. The other icon is then 500 away, outside the 220-wide
// window.
constexpr float kIconsOfferX = 250.0f;
constexpr float kIconsRestartX = -250.0f;

}  // namespace

// Call it once: each call appends this panel's two score texts to the interface's lists again.
void GameOverPanel::Build(const HudKit& kit, GameObject& canvas, UIController& ui) {
  _ui = &ui;
  panel = &kit.Panel("GameOverPanel", canvas);
  GameObject& gameOver = panel->gameObject();
  // Under the continue / restart button, so a tap anywhere else skips the offer.
  GameObject& tapToStart = kit.Fill("TapToStartBtn", gameOver);
  kit.ButtonOn(tapToStart, "", [this] { OnTapToSkipClicked(); });
  // The Image exists because ButtonOn has just added it; Fill makes only the rect. It is made
  // transparent instead of being removed, as the button needs it to receive taps.
  tapToStart.GetComponent<engine::Image>()->color.a = 0.0f;
  // Off until ShowTapToSkip, so in the first second of an offer a tap beside the big button does
  // nothing.
  tapToStart.SetActive(false);
  tapToStartBtn = &tapToStart;
  kit.Label("GameOverTitleTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 640.0f}, {900.0f, 110.0f}}, "GAME OVER", 84);
  kit.Label("GameOverScoreLabelTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 520.0f}, {600.0f, 50.0f}}, "SCORE", 36,
            palette::kSoftLight);
  ui.currentScoreTxts.push_back(
      &kit.Label("GameOverScoreTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 430.0f}, {800.0f, 130.0f}}, "0", 110));
  kit.Label("GameOverBestLabelTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 320.0f}, {600.0f, 44.0f}}, "BEST", 32,
            palette::kSoftLight);
  ui.bestScoreTxts.push_back(
      &kit.Label("GameOverBestScoreTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 262.0f}, {600.0f, 70.0f}}, "0", 56));
  engine::Text& newBest = kit.Label("GameOverNewBestTxt", gameOver, {{0.5f, 0.5f}, {0.0f, 175.0f}, {800.0f, 80.0f}},
                                    "NEW BEST!", 60, palette::kGold);
  newBest.gameObject().SetActive(false);
  newBestTxt = &newBest;
  GameObject& continueButton = kit.Widget("ContinueButton", gameOver, {{0.5f, 0.5f}, {0.0f, -90.0f}, {360.0f, 360.0f}});
  kit.ButtonOn(continueButton, "continue_button", [this] { OnContinueClicked(); });
  GameObject& circle = kit.Fill("ContinueCircle", continueButton);
  continueCircle = &circle.AddComponent<engine::Image>();
  continueCircle->sprite = "continue_ring";
  continueCircle->type = engine::ImageType::Filled;
  continueCircle->fillMethod = engine::FillMethod::Radial360;
  // The ring covers the button as its child; without this it would take the presses meant for the
  // button below.
  continueCircle->raycastTarget = false;
  // The strip of icons slides inside the button: only the icon in the middle shows.
  GameObject& window =
      kit.Widget("ContinueIconsWindow", continueButton, {{0.5f, 0.5f}, {0.0f, 0.0f}, {220.0f, 220.0f}});
  window.AddComponent<engine::RectMask>();
  GameObject& icons = kit.Widget("ContinueIconsParent", window, {{0.5f, 0.5f}, {250.0f, 0.0f}, {700.0f, 200.0f}});
  continueIconsParent = icons.GetComponent<engine::RectTransform>();
  kit.Picture("WatchToContinueIcon", icons, {{0.5f, 0.5f}, {-250.0f, 0.0f}, {200.0f, 200.0f}}, "watch_icon");
  kit.Picture("RestartIcon", icons, {{0.5f, 0.5f}, {250.0f, 0.0f}, {200.0f, 200.0f}}, "restart_icon");
  continueTxt = &kit.Label("ContinueTxt", gameOver, {{0.5f, 0.5f}, {0.0f, -340.0f}, {900.0f, 130.0f}},
                           "CONTINUE?\nWATCH A SHORT VIDEO", 52);
  continueTxt->SetAlpha(0.0f);
  tapToSkipTxt =
      &kit.Label("TapToSkipTxt", gameOver, {{0.5f, 0.0f}, {0.0f, 260.0f}, {700.0f, 70.0f}}, "TAP TO SKIP", 40);
  tapToSkipTxt->SetAlpha(0.0f);
}

// Chooses between two openings: with no video ready, or a continue already used, the game ends at
// once with the restart icon in place; otherwise the countdown starts.
void GameOverPanel::Show(bool newBest, bool helpOpen) {
  // Must be cleared before OnTapToSkipClicked can run below: a true left from the last game would
  // make that call restart instead of ending this game.
  adSkipped = false;
  SetTakesTaps(panel, true);
  _countdownHeld = false;
  if (newBestTxt) newBestTxt->gameObject().SetActive(newBest);
  if (panel) {
    panel->gameObject().SetActive(true);
    Tween::Alpha(panel->gameObject(), 1.0f, 0.25f);
  }
  if (tapToStartBtn) tapToStartBtn->SetActive(false);
  if (!AdManager::instance->isRewardBasedVideoLoaded() || PlaySession::instance->ContinuedWithAd()) {
    OnTapToSkipClicked();
    // The call above has started the quarter-second slide to the restart icon. Here it is replaced
    // by a near-instant move, since no watch icon was on offer to slide away from.
    if (continueIconsParent) {
      Tween::Cancel(continueIconsParent->gameObject());
      Tween::MoveLocalX(continueIconsParent->gameObject(), kIconsRestartX, 0.01f);
    }
    return;
  }
  if (continueIconsParent) Tween::MoveLocalX(continueIconsParent->gameObject(), kIconsOfferX, 0.01f);
  StartCountdown(1.0f);
  // The countdown was started only to fill the ring; under help it is stopped again at once, and
  // ResumeCountdown later starts it from the full 1.0.
  if (helpOpen) {
    _countdownHeld = true;
    _heldFill = 1.0f;
    if (continueCircle) Tween::Cancel(continueCircle->gameObject());
  }
  if (_ui) {
    // A call still pending from an earlier Show would bring the skip button up too early in this
    // offer.
    _ui->CancelInvoke(&UIController::ShowTapToSkip);
    _ui->Invoke(&UIController::ShowTapToSkip, 1.0f);
  }
  if (tapToSkipTxt) Tween::Alpha(tapToSkipTxt->gameObject(), 0.0f, 0.01f);
  if (continueTxt) Tween::Alpha(continueTxt->gameObject(), 1.0f, 0.25f);
}

void GameOverPanel::StartCountdown(float from) {
  if (!continueCircle) return;
  engine::Image* ring = continueCircle;
  Tween::Cancel(ring->gameObject());
  ring->SetFillAmount(from);
  Tween::Value(ring->gameObject(), from, 0.0f, 5.0f * from, [ring](float f) { ring->SetFillAmount(f); })
      .OnComplete([this] { OnTapToSkipClicked(); });
}

void GameOverPanel::ShowTapToSkip() {
  if (tapToSkipTxt) Tween::Alpha(tapToSkipTxt->gameObject(), 1.0f, 0.25f);
  if (tapToStartBtn) tapToStartBtn->SetActive(true);
}

// The first call ends the offer: it drops the saved session, empties the ring, shows the restart
// icon and reports the real game over. With adSkipped already set, a call restarts the game
// instead.
void GameOverPanel::OnTapToSkipClicked() {
  engine::Log::Info("tap to skip");
  // Keeps a later ResumeCountdown, when help closes, from starting the ring of an offer that is
  // over.
  _countdownHeld = false;
  if (adSkipped) {
    PlaySession::instance->RestartGame();
    return;
  }
  PlaySession::instance->ClearSavedSession();
  adSkipped = true;
  if (continueCircle) {
    // The countdown's completion calls this same method; left running, it would find adSkipped set
    // and restart the game by itself.
    Tween::Cancel(continueCircle->gameObject());
    continueCircle->SetFillAmount(0.0f);
  }
  if (continueIconsParent) {
    GameObject& icons = continueIconsParent->gameObject();
    Tween::Cancel(icons);
    // Runs in real time, so the icon changes even while game time is slowed or stopped. The
    // completion then sets x exactly and keeps y and z.
    Tween::MoveLocalX(icons, kIconsRestartX, 0.25f).IgnoreTimeScale().OnComplete([&icons] {
      Vec3 p = icons.transform().localPosition();
      p.x = kIconsRestartX;
      icons.transform().SetLocalPosition(p);
    });
  }
  if (continueTxt) Tween::Alpha(continueTxt->gameObject(), 0.0f, 0.25f);
  if (tapToSkipTxt) Tween::Alpha(tapToSkipTxt->gameObject(), 0.0f, 0.25f);
  PlaySession::instance->ReallyGameOver();
}

// One button with two jobs: while the offer stands it starts the video, and once adSkipped is set
// it restarts.
void GameOverPanel::OnContinueClicked() {
  if (continueCircle) Tween::Cancel(continueCircle->gameObject());
  if (adSkipped) {
    PlaySession::instance->RestartGame();
    return;
  }
  AnalyticsController::instance->LogAdStarted("Continue");
  AdManager::instance->ShowRewardBasedVideo();
  AdManager::SetRewardedVideoHandler([](bool success) { PlaySession::instance->OnContinueVideoFinished(success); });
  // Taking the offer closes it the same way as skipping it, so the next press of the button
  // restarts.
  OnTapToSkipClicked();
}

// Taps are refused from the first moment, while the panel is still visible for its quarter-second
// fade.
void GameOverPanel::Hide() {
  SetTakesTaps(panel, false);
  FadeOutAndHide(panel, 0.0f);
}

void GameOverPanel::Close() {
  if (_ui) _ui->CancelInvoke(&UIController::ShowTapToSkip);
  _countdownHeld = false;
  // The countdown's end would give up the new game's saved session.
  if (continueCircle) Tween::Cancel(continueCircle->gameObject());
  if (panel && panel->gameObject().activeSelf()) Hide();
}

// Freezes only a countdown that is really running, which the tween check tells. A second call
// while held changes nothing, so the first stored fill stays: a ring stopped at 0.6 has 3 seconds
// left.
void GameOverPanel::HoldCountdown() {
  const bool offerRunning = panel && panel->gameObject().activeSelf() && !adSkipped && continueCircle &&
                            Tween::IsTweening(continueCircle->gameObject());
  if (offerRunning && !_countdownHeld) {
    _countdownHeld = true;
    _heldFill = continueCircle->fillAmount();
    Tween::Cancel(continueCircle->gameObject());
  }
}

void GameOverPanel::ResumeCountdown() {
  if (_countdownHeld) {
    _countdownHeld = false;
    // An offer that ended during the hold, or a ring with nothing left, is not started again.
    if (!adSkipped && _heldFill > 0.0f) StartCountdown(_heldFill);
  }
}
