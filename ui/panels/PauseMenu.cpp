/*
 * Builds the pause card and, while it is up, holds the game clock at zero and the input off. Build
 * has to run first: Open does nothing without the panel, and the handlers for closing and
 * restarting do nothing unless Open has set the paused flag. Open saves the clock's scale and the
 * input flag; Close restores only the clock, and Resume calls Close and then restores the input. A
 * confirmed restart goes through Close alone.
 */
#include "ui/panels/PauseMenu.h"

#include "audio/AudioManager.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/InputController.h"
#include "ui/PlaySession.h"
#include "ui/UIController.h"
#include "ui/panels/HudKit.h"

using engine::Ease;
using engine::GameObject;
using engine::Vec3;
namespace Tween = engine::Tween;

void PauseMenu::Build(const HudKit& kit, GameObject& canvas, UIController& ui) {
  _ui = &ui;
  // The handlers keep this pointer or `this`, so the interface and the menu must outlive the
  // buttons and stay at the same address.
  UIController* u = &ui;
  panel = &kit.Panel("PausePanel", canvas);
  GameObject& card = kit.Widget("PausePopup", panel->gameObject(), {{0.5f, 0.5f}, {0.0f, 0.0f}, {760.0f, 1150.0f}});
  card.AddComponent<engine::Image>().sprite = "popup";
  popup = &card;
  kit.Label("PauseTitleTxt", card, {{0.5f, 1.0f}, {0.0f, -80.0f}, {600.0f, 100.0f}}, "PAUSED", 64);
  const engine::Color white = engine::Color::White();
  const engine::Color ink = palette::kInk;
  // The default rows are 150 apart and 120 high, so 30 stays free between them; the last, at
  // -1010, ends 80 above the foot of the 1150-high card.
  kit.CaptionedButton("ResumeButton", card, {{0.5f, 1.0f}, {0.0f, -260.0f}, {580.0f, 120.0f}}, "menu_button", "RESUME",
                      46, white, [this] { Resume(); });
  kit.CaptionedButton("RestartButton", card, {{0.5f, 1.0f}, {0.0f, -410.0f}, {580.0f, 120.0f}}, "menu_button",
                      "RESTART", 46, white, [this] { OnRestartClicked(); });
  soundTxt = &kit.CaptionedButton("PauseSoundButton", card, {{0.5f, 1.0f}, {0.0f, -560.0f}, {580.0f, 120.0f}},
                                  "menu_button_quiet", "SOUND: ON", 44, ink, [u] { u->OnSoundBtnClicked(); });
  musicTxt = &kit.CaptionedButton("PauseMusicButton", card, {{0.5f, 1.0f}, {0.0f, -710.0f}, {580.0f, 120.0f}},
                                  "menu_button_quiet", "MUSIC: ON", 44, ink, [this] { OnMusicClicked(); });
  vibrationTxt = &kit.CaptionedButton("PauseVibrationButton", card, {{0.5f, 1.0f}, {0.0f, -860.0f}, {580.0f, 120.0f}},
                                      "menu_button_quiet", "VIBRATION: ON", 44, ink, [this] { OnVibrationClicked(); });
  kit.CaptionedButton("PauseHelpButton", card, {{0.5f, 1.0f}, {0.0f, -1010.0f}, {580.0f, 120.0f}}, "menu_button_quiet",
                      "HOW TO PLAY", 44, ink, [u] { u->ShowHelpPanel(); });
  // Hung from the panel, not from the card: Ask hides the card and would hide its own child with
  // it.
  confirm.Build(kit, panel->gameObject(), *this);
}

void PauseMenu::Open() {
  // A second Open would save the stopped clock's 0 as the scale to go back to.
  if (_paused || !panel) return;
  const PlaySession* session = PlaySession::instance;
  if (session && session->SessionState() != GameState::Game) return;
  engine::Time& time = _ui->engine().time();
  _paused = true;
  _timeScaleBeforePause = time.timeScale;
  time.timeScale = 0.0f;
  // Whatever had input off (a panel, a shot on its way) keeps it off after the pause.
  _inputsBeforePause = InputController::instance->inputsAllowed;
  // The flag is read before this call, which may change it.
  InputController::instance->DisableInputs();
  RefreshSwitchLabels();
  SetTakesTaps(panel, true);
  GameObject& o = panel->gameObject();
  // A fade-out left from the last Close would otherwise go on and hide the reopened panel.
  Tween::Cancel(o);
  o.SetActive(true);
  // The clock stands at 0 here, so a tween on game time would not move.
  Tween::Alpha(o, 1.0f, 0.2f).IgnoreTimeScale();
  // The card fades out with the menu, so it may still be up from the last one.
  confirm.OnCancelled();
  if (popup) {
    popup->transform().SetLocalScale(Vec3(0.6f));
    Tween::Cancel(*popup);
    Tween::Scale(*popup, 1.0f, 0.4f).SetEase(Ease::OutElastic).IgnoreTimeScale();
  }
}

void PauseMenu::Close() {
  if (!_paused) return;
  _paused = false;
  SetTakesTaps(panel, false);
  engine::Time& time = _ui->engine().time();
  // A saved 0.5 comes back as 0.5, but a saved 0 becomes 1, so closing does not leave the clock
  // stopped.
  time.timeScale = _timeScaleBeforePause > 0.0f ? _timeScaleBeforePause : 1.0f;
  if (panel) {
    Tween::Cancel(panel->gameObject());
    FadeOutAndHide(panel, 0.0f, true);
  }
  if (_ui->help.isOpen()) _ui->HideHelpPanel();
}

void PauseMenu::Resume() {
  if (!_paused) return;
  Close();
  // Close leaves the saved flag alone, so it still holds what Open found.
  if (_inputsBeforePause) InputController::instance->EnableInputs();
}

void PauseMenu::OnRestartClicked() {
  if (!_paused) return;
  confirm.Ask();
}

// The card can stay active while the menu fades out after a confirmed restart, so its own flag is
// not enough.
bool PauseMenu::restartAsked() const { return _paused && confirm.isShown(); }

void PauseMenu::OnMusicClicked() {
  AudioManager& audio = *AudioManager::instance;
  audio.SetMusicOn(!audio.musicOn());
  RefreshSwitchLabels();
}

void PauseMenu::OnVibrationClicked() {
  AudioManager& audio = *AudioManager::instance;
  audio.SetVibrationOn(!audio.vibrationOn());
  // Switched on, it buzzes once, so the player feels what it does.
  if (audio.vibrationOn()) audio.Vibrate(30);
  RefreshSwitchLabels();
}

void PauseMenu::RefreshSwitchLabels() {
  const AudioManager* audio = AudioManager::instance;
  if (!audio) return;
  // Only a volume of exactly 1 reads as on, the same test the settings drawer makes; 0.5 shows
  // OFF.
  if (soundTxt) soundTxt->text = audio->generalVolume() == 1.0f ? "SOUND: ON" : "SOUND: OFF";
  if (musicTxt) musicTxt->text = audio->musicOn() ? "MUSIC: ON" : "MUSIC: OFF";
  if (vibrationTxt) vibrationTxt->text = audio->vibrationOn() ? "VIBRATION: ON" : "VIBRATION: OFF";
}
