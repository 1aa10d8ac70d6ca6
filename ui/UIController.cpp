#include "ui/UIController.h"

#include <string>

#include "ads/AdManager.h"
#include "ads/AdOverlay.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/base/Log.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "audio/AudioManager.h"
#include "ui/InputController.h"
#include "ui/PlaySession.h"
#include "ui/TutorialController.h"
#include "engine/platform/Input.h"
#include "engine/scene/Time.h"
#include "services/AnalyticsController.h"

using engine::Ease;
namespace Tween = engine::Tween;
using engine::Vec3;

namespace {

constexpr float kIconsOfferX = 250.0f;
constexpr float kIconsRestartX = -250.0f;
constexpr float kDrawerOpenX = 75.0f;
constexpr float kDrawerClosedX = -250.0f;

void SetText(engine::Text* text, int value) {
  if (text) text->text = std::to_string(value);
}

// A panel takes taps only while it is shown: from its hide on, through its fade-out, its
// buttons refuse them (a tap still lands on it, so it reaches nothing below either).
void SetTakesTaps(engine::CanvasGroup* panel, bool takes) {
  if (panel) panel->interactable = takes;
}

void SetTakesTaps(engine::GameObject* object, bool takes) {
  if (object) SetTakesTaps(object->GetComponent<engine::CanvasGroup>(), takes);
}

}  // namespace

UIController::~UIController() {
  if (instance == this) instance = nullptr;
  if (AdsScreen::instance == this) AdsScreen::instance = nullptr;
}

void UIController::Awake() {
  instance = this;
  AdsScreen::instance = this;
  if (innerBar && innerBar->rectTransform()) innerBarMaxSize = innerBar->rectTransform()->width();
}

void UIController::Start() {
  if (settingsGroup) settingsInitPos = settingsGroup->transform().localPosition();
  // The switches show what is stored, not what the scene happened to start with.
  const bool soundOn = AudioManager::instance && AudioManager::instance->generalVolume() == 1.0f;
  if (soundOnBtn) soundOnBtn->SetActive(soundOn);
  if (soundOffBtn) soundOffBtn->SetActive(!soundOn);
  RefreshSwitchLabels();
}

void UIController::HitStop(float seconds) {
  if (_paused || seconds <= 0.0f) return;
  engine().time().timeScale = kHitStopTimeScale;
  _hitStopUntil = engine().time().realtimeAsDouble() + double(seconds);
}

void UIController::Update() {
  AudioManager::underAd = AdManager::instance && AdManager::instance->isAdOnScreen();
  if (_hitStopUntil >= 0.0 && !_paused && engine().time().realtimeAsDouble() >= _hitStopUntil) {
    _hitStopUntil = -1.0;
    if (engine().time().timeScale == kHitStopTimeScale) engine().time().timeScale = 1.0f;
  }
  if (_announcing && engine().time().realtimeAsDouble() >= _announcingUntil) _announcing = nullptr;
  if (!_announcing && !_announcements.empty() && !AnnouncementsHeld()) {
    Announcement next = std::move(_announcements.front());
    _announcements.pop_front();
    StartAnnouncement(std::move(next));
  }
  const engine::Input& input = engine().input();
  if (!input.GetKeyDown(engine::Key::Escape)) return;
  // Back closes the topmost thing open: a video (as its close control does, which refuses
  // until the video lets it), help, then the pause menu; otherwise it pauses.
  if (AdOverlay* ad = ShowingAd()) ad->Close();
  else if (helpPanel && helpPanel->gameObject().activeSelf() && helpPanel->alpha > 0.5f) HideHelpPanel();
  else if (restartAsked()) OnRestartCancelled();
  else if (_paused) OnResumeClicked();
  else OnPauseClicked();
}

// ---------------------------------------------------------------- pushed by the game

bool UIController::AnnouncementsHeld() const {
  const auto shown = [](const engine::GameObject* o) { return o && o->activeInHierarchy(); };
  const TutorialController* tutorial = TutorialController::instance;
  return _paused || (tutorial && shown(tutorial->powerupTutorial)) ||
         (helpPanel && shown(&helpPanel->gameObject())) || (gameOverPanel && shown(&gameOverPanel->gameObject()));
}

void UIController::StartAnnouncement(Announcement a) {
  // The one before (showing, or still fading) gives way at once: two big texts never share
  // the screen.
  if (_lastAnnounced && _lastAnnounced != a.text) {
    Tween::Cancel(_lastAnnounced->gameObject());
    _lastAnnounced->SetAlpha(0.0f);
  }
  _announcing = _lastAnnounced = a.text;
  _announcingUntil = engine().time().realtimeAsDouble() + double(a.seconds);
  if (a.show) a.show();
}

void UIController::Announce(engine::Text* text, float seconds, std::function<void()> show) {
  if (!text) return;
  if (_announcing == text || (!_announcing && _announcements.empty() && !AnnouncementsHeld())) {
    StartAnnouncement({text, seconds, std::move(show)});
    return;
  }
  // A waiting message of the same text is brought up to date rather than said twice.
  for (Announcement& waiting : _announcements)
    if (waiting.text == text) {
      waiting = {text, seconds, std::move(show)};
      return;
    }
  _announcements.push_back({text, seconds, std::move(show)});
}

void UIController::SetHealthBarPercentage(float value, bool announce) {
  if (innerBar) {
    engine::Image* bar = innerBar;
    Tween::Cancel(bar->gameObject());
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

void UIController::UpdateInnerBarWidth(float value) {
  if (innerBar && innerBar->rectTransform()) innerBar->rectTransform()->SetWidth(value);
}

void UIController::SetBestScore(int score) {
  for (engine::Text* t : bestScoreTxts) SetText(t, score);
  // A best score raised past the one this game started with is a new best, once per game;
  // a first game ever (best 0) has nothing to beat.
  const bool playing = PlaySession::instance && PlaySession::instance->SessionState() == GameState::Game;
  if (playing && !_newBest && _bestAtStart > 0 && score > _bestAtStart) {
    _newBest = true;
    engine::Text* text = newBestTxt;
    Announce(text, 2.1f, [text] {
      engine::GameObject& o = text->gameObject();
      Tween::Cancel(o);
      o.transform().SetLocalScale(Vec3(0.4f));
      Tween::Scale(o, 1.0f, 0.6f).SetEase(Ease::OutElastic);
      Tween::Alpha(o, 1.0f, 0.1f);
      Tween::Alpha(o, 0.0f, 0.5f).Delay(1.6f);
    });
  }
}

void UIController::SetCurrentScore(int score) {
  for (engine::Text* t : currentScoreTxts) SetText(t, score);
  // A score back at 0 is a new game: remember the best it has to beat.
  if (score == 0 && PlaySession::instance) {
    _bestAtStart = PlaySession::instance->bestScore();
    _newBest = false;
  }
}

void UIController::SetPowerupCountTxt(PowerupType type, int count) { SetText(CountTxt(type), count); }

engine::GameObject* UIController::AdOverlayParent() const {
  return InputController::instance && InputController::instance->canvas ? &InputController::instance->canvas->gameObject()
                                                                        : nullptr;
}

void UIController::OnBannerShow() {
  if (!settingsGroup) return;
  const engine::Vec2 banner = AdManager::instance->GetBannerSize();
  const int screenHeight = engine().screenHeight;
  if (screenHeight <= 0) {
    engine::Log::Error("Banner room: the screen has no height; the settings stay in place");
    return;
  }
  // Pixels to canvas units: 1920 on most screens, more on a tall one that keeps its width.
  const float lift = banner.y * engine::Canvas::SizeOf(engine()).y / float(screenHeight);
  settingsGroup->transform().SetLocalPosition(Vec3(settingsInitPos.x, settingsInitPos.y + lift, 0.0f));
}

void UIController::OnBannerHide() {
  if (settingsGroup) settingsGroup->transform().SetLocalPosition(settingsInitPos);
}

void UIController::ShowFirstLoading() {
  if (firstLoadingPanel) firstLoadingPanel->SetActive(true);
}

void UIController::HideFirstLoading() {
  if (firstLoadingPanel) firstLoadingPanel->SetActive(false);
}

void UIController::ShowLastChance(bool show) {
  const auto pulse = [show](engine::GameObject* o, bool on) {
    if (!o) return;
    Tween::Cancel(*o);
    o->transform().SetLocalScale(Vec3(1.0f));
    if (show && on) Tween::Scale(*o, 1.18f, 0.3f).SetEase(Ease::InOutSine).Loops(-1, engine::LoopType::PingPong);
  };
  for (const PowerupInfo& p : kPowerups)
    pulse(powerupButtons[size_t(p.type)], PlaySession::instance->PowerupCount(p.type) >= 1);
  pulse(healthBar, PlaySession::instance->isEligibleForRainbow());
  if (lastChanceTxt) {
    engine::GameObject& o = lastChanceTxt->gameObject();
    Tween::Cancel(o);
    if (show) {
      o.transform().SetLocalScale(Vec3(0.5f));
      Tween::Scale(o, 1.0f, 0.4f).SetEase(Ease::OutBack);
      Tween::Alpha(o, 1.0f, 0.15f);
    } else {
      lastChanceTxt->SetAlpha(0.0f);
    }
  }
}

// ---------------------------------------------------------------- HUD buttons

void UIController::OnComboBarClicked() {
  if (PlaySession::instance->isEligibleForRainbow()) PlaySession::instance->PlaceRainbow();
}

void UIController::OnPowerupClicked(PowerupType type) {
  if (PlaySession::instance->PowerupCount(type) >= 1) PlaySession::instance->UsePowerup(type);
  else ShakeCounter(CountTxt(type), PowerupOf(type).emptyShake);
}

void UIController::ShakeCounter(engine::Text* counter, float degrees) {
  if (!counter) return;
  engine::GameObject& object = counter->gameObject();
  Tween::Cancel(object);
  object.transform().SetLocalRotation(engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  object.transform().SetLocalScale(Vec3(1.0f));
  Tween::RotateZ(object, degrees, 0.25f).SetEase(Ease::Shake);
  Tween::Scale(object, 1.2f, 0.25f).SetEase(Ease::Shake);
}

void UIController::OnSettingsClicked() {
  AnalyticsController::instance->LogSettingsClicked();
  if (!settingsSubButtons) return;
  engine::GameObject* drawer = settingsSubButtons;
  Tween::Cancel(*drawer);
  SetTakesTaps(drawer, !settingsOpen);
  if (settingsOpen) {
    Tween::MoveLocalX(*drawer, kDrawerClosedX, 0.25f).SetEase(Ease::OutSine).OnComplete([drawer] {
      drawer->SetActive(false);
    });
    settingsOpen = false;
  } else {
    drawer->SetActive(true);
    Tween::MoveLocalX(*drawer, kDrawerOpenX, 0.25f).SetEase(Ease::OutSine);
    settingsOpen = true;
  }
}

void UIController::OnSoundBtnClicked() {
  AudioManager& audio = *AudioManager::instance;
  const bool wasOn = audio.generalVolume() == 1.0f;
  audio.SetGeneralVolume(wasOn ? 0.0f : 1.0f);
  if (soundOffBtn) soundOffBtn->SetActive(wasOn);
  if (soundOnBtn) soundOnBtn->SetActive(!wasOn);
  AnalyticsController::instance->LogSfxChanged(soundOnBtn && soundOnBtn->activeSelf());
  RefreshSwitchLabels();
}

void UIController::OnThemeButtonClicked() { PlaySession::instance->ToggleTheme(); }

// ---------------------------------------------------------------- panels

void UIController::ShowGameOverPanel() {
  adSkipped = false;
  SetTakesTaps(gameOverPanel, true);
  _countdownHeld = false;
  if (gameOverNewBestTxt) gameOverNewBestTxt->gameObject().SetActive(_newBest);
  // The panel says it now; the flash on the HUD would only sit under its title.
  if (newBestTxt) {
    Tween::Cancel(newBestTxt->gameObject());
    newBestTxt->SetAlpha(0.0f);
  }
  if (gameOverPanel) {
    gameOverPanel->gameObject().SetActive(true);
    Tween::Alpha(gameOverPanel->gameObject(), 1.0f, 0.25f);
  }
  if (tapToStartBtn) tapToStartBtn->SetActive(false);
  if (!AdManager::instance->isRewardBasedVideoLoaded() || PlaySession::instance->ContinuedWithAd()) {
    OnTapToSkipClicked();
    if (continueIconsParent) {
      Tween::Cancel(continueIconsParent->gameObject());
      Tween::MoveLocalX(continueIconsParent->gameObject(), kIconsRestartX, 0.01f);
    }
    return;
  }
  if (continueIconsParent) Tween::MoveLocalX(continueIconsParent->gameObject(), kIconsOfferX, 0.01f);
  StartCountdown(1.0f);
  // Help opened before the game ended keeps the countdown waiting until it closes.
  if (helpPanel && helpPanel->gameObject().activeSelf()) {
    _countdownHeld = true;
    _heldFill = 1.0f;
    if (continueCircle) Tween::Cancel(continueCircle->gameObject());
  }
  CancelInvoke(&UIController::ShowTapToSkip);
  Invoke(&UIController::ShowTapToSkip, 1.0f);
  if (taptoSkipTxt) Tween::Alpha(taptoSkipTxt->gameObject(), 0.0f, 0.01f);
  if (continueTxt) Tween::Alpha(continueTxt->gameObject(), 1.0f, 0.25f);
}

void UIController::StartCountdown(float from) {
  if (!continueCircle) return;
  engine::Image* ring = continueCircle;
  Tween::Cancel(ring->gameObject());
  ring->SetFillAmount(from);
  Tween::Value(ring->gameObject(), from, 0.0f, 5.0f * from, [ring](float f) { ring->SetFillAmount(f); })
      .OnComplete([this] { OnTapToSkipClicked(); });
}

void UIController::ShowTapToSkip() {
  if (taptoSkipTxt) Tween::Alpha(taptoSkipTxt->gameObject(), 1.0f, 0.25f);
  if (tapToStartBtn) tapToStartBtn->SetActive(true);
}

void UIController::OnTapToSkipClicked() {
  engine::Log::Info("tap to skip");
  _countdownHeld = false;
  if (adSkipped) {
    PlaySession::instance->RestartGame();
    return;
  }
  PlaySession::instance->ClearSavedSession();
  adSkipped = true;
  if (continueCircle) {
    Tween::Cancel(continueCircle->gameObject());
    continueCircle->SetFillAmount(0.0f);
  }
  if (continueIconsParent) {
    engine::GameObject& icons = continueIconsParent->gameObject();
    Tween::Cancel(icons);
    Tween::MoveLocalX(icons, kIconsRestartX, 0.25f).IgnoreTimeScale().OnComplete([&icons] {
      Vec3 p = icons.transform().localPosition();
      p.x = kIconsRestartX;
      icons.transform().SetLocalPosition(p);
    });
  }
  if (continueTxt) Tween::Alpha(continueTxt->gameObject(), 0.0f, 0.25f);
  if (taptoSkipTxt) Tween::Alpha(taptoSkipTxt->gameObject(), 0.0f, 0.25f);
  PlaySession::instance->ReallyGameOver();
}

void UIController::OnContinueClicked() {
  if (continueCircle) Tween::Cancel(continueCircle->gameObject());
  if (adSkipped) {
    PlaySession::instance->RestartGame();
    return;
  }
  AnalyticsController::instance->LogAdStarted("Continue");
  AdManager::instance->ShowRewardBasedVideo();
  AdManager::SetRewardedVideoHandler([](bool success) { PlaySession::instance->OnContinueVideoFinished(success); });
  OnTapToSkipClicked();
}

void UIController::FadeOutAndHide(engine::CanvasGroup* panel, float delay, bool realTime) {
  if (!panel) return;
  engine::GameObject* object = &panel->gameObject();
  Tween::Alpha(*object, 0.0f, 0.25f).Delay(delay).IgnoreTimeScale(realTime).OnComplete([object] {
    object->SetActive(false);
  });
}

void UIController::HideGameOverPanel() {
  SetTakesTaps(gameOverPanel, false);
  FadeOutAndHide(gameOverPanel, 0.0f);
}

void UIController::CloseGamePanels() {
  CancelInvoke(&UIController::ShowTapToSkip);
  _countdownHeld = false;
  // The countdown's end would give up the new game's saved session.
  if (continueCircle) Tween::Cancel(continueCircle->gameObject());
  if (gameOverPanel && gameOverPanel->gameObject().activeSelf()) HideGameOverPanel();
  if (headstartOfferPanel && headstartOfferPanel->gameObject().activeSelf() && headstartOfferPanel->interactable)
    HideHeadstartOfferPanel();
  if (_paused) {
    ClosePauseMenu();
    if (_inputsBeforePause) InputController::instance->EnableInputs();
  }
  // Messages of the game given up are not said in the next one.
  _announcements.clear();
}

void UIController::ShowHeadstartOfferPanel() {
  SetTakesTaps(headstartOfferPanel, true);
  if (headstartOfferPanel) {
    headstartOfferPanel->gameObject().SetActive(true);
    Tween::Alpha(headstartOfferPanel->gameObject(), 1.0f, 0.25f);
  }
  if (headstartOfferPopup) {
    headstartOfferPopup->transform().SetLocalScale(Vec3(0.0f));
    Tween::Cancel(*headstartOfferPopup);
    Tween::Scale(*headstartOfferPopup, 1.0f, 0.75f).SetEase(Ease::OutElastic);
  }
}

void UIController::HideHeadstartOfferPanel() {
  SetTakesTaps(headstartOfferPanel, false);
  FadeOutAndHide(headstartOfferPanel, 0.2f);
  if (headstartOfferPopup) Tween::Scale(*headstartOfferPopup, 0.0f, 0.25f).SetEase(Ease::OutSine);
  InputController::instance->EnableInputs();
}

void UIController::OnHeadStartWatchClicked() {
  AnalyticsController::instance->LogAdStarted("Headstart");
  AdManager::instance->ShowRewardBasedVideo();
  AdManager::SetRewardedVideoHandler([](bool success) { PlaySession::instance->OnHeadstartVideoFinished(success); });
}

void UIController::OnWatchRewardedForNextBallClicked() {
  AdManager::instance->ShowRewardBasedVideo();
  AdManager::SetRewardedVideoHandler([](bool success) { PlaySession::instance->OnNextBallVideoFinished(success); });
  PlaySession::instance->Stats().ballLevelUpPromptClick += 1;
}

// Help's tweens run in real time: it opens from the pause menu too, while game time stands.
void UIController::ShowHelpPanel() {
  AnalyticsController::instance->LogHelpClicked();
  SetTakesTaps(helpPanel, true);
  if (helpPanel) {
    engine::GameObject& panel = helpPanel->gameObject();
    Tween::Cancel(panel);
    panel.SetActive(true);
    Tween::Alpha(panel, 1.0f, 0.25f).IgnoreTimeScale();
  }
  if (helpPopup) {
    helpPopup->transform().SetLocalScale(Vec3(0.05f));
    Tween::Cancel(*helpPopup);
    Tween::Scale(*helpPopup, 1.0f, 0.75f).SetEase(Ease::OutElastic).IgnoreTimeScale();
  }
  // A continue offer running underneath waits for the player to come back.
  const bool offerRunning = gameOverPanel && gameOverPanel->gameObject().activeSelf() && !adSkipped && continueCircle &&
                            Tween::IsTweening(continueCircle->gameObject());
  if (offerRunning && !_countdownHeld) {
    _countdownHeld = true;
    _heldFill = continueCircle->fillAmount();
    Tween::Cancel(continueCircle->gameObject());
  }
}

void UIController::HideHelpPanel() {
  SetTakesTaps(helpPanel, false);
  FadeOutAndHide(helpPanel, 0.2f, true);
  if (helpPopup) Tween::Scale(*helpPopup, 0.05f, 0.25f).SetEase(Ease::OutSine).IgnoreTimeScale();
  if (_countdownHeld) {
    _countdownHeld = false;
    if (!adSkipped && _heldFill > 0.0f) StartCountdown(_heldFill);
  }
}

void UIController::OnPauseClicked() {
  // No menu opens under a video: it would wait, unseen, under the overlay.
  if (_paused || !pausePanel || ShowingAd()) return;
  const PlaySession* gc = PlaySession::instance;
  if (gc && gc->SessionState() != GameState::Game) return;
  _paused = true;
  _timeScaleBeforePause = engine().time().timeScale;
  engine().time().timeScale = 0.0f;
  // Whatever had input off (a panel, a shot on its way) keeps it off after the pause.
  _inputsBeforePause = InputController::instance->inputsAllowed;
  InputController::instance->DisableInputs();
  RefreshSwitchLabels();
  SetTakesTaps(pausePanel, true);
  engine::GameObject& panel = pausePanel->gameObject();
  Tween::Cancel(panel);
  panel.SetActive(true);
  Tween::Alpha(panel, 1.0f, 0.2f).IgnoreTimeScale();
  // It opens on the menu itself, whatever the last one closed on (the card fades out with it).
  OnRestartCancelled();
  if (pausePopup) {
    pausePopup->transform().SetLocalScale(Vec3(0.6f));
    Tween::Cancel(*pausePopup);
    Tween::Scale(*pausePopup, 1.0f, 0.4f).SetEase(Ease::OutElastic).IgnoreTimeScale();
  }
}

AdOverlay* UIController::ShowingAd() const {
  const engine::GameObject* parent = AdOverlayParent();
  if (!parent) return nullptr;
  for (engine::GameObject* child : parent->children())
    if (auto* ad = child->GetComponent<AdOverlay>(); ad && child->activeSelf() && !ad->finished()) return ad;
  return nullptr;
}

void UIController::ClosePauseMenu() {
  if (!_paused) return;
  _paused = false;
  SetTakesTaps(pausePanel, false);
  engine().time().timeScale = _timeScaleBeforePause > 0.0f ? _timeScaleBeforePause : 1.0f;
  if (pausePanel) {
    Tween::Cancel(pausePanel->gameObject());
    FadeOutAndHide(pausePanel, 0.0f, true);
  }
  if (helpPanel && helpPanel->gameObject().activeSelf()) HideHelpPanel();
}

void UIController::OnResumeClicked() {
  if (!_paused) return;
  ClosePauseMenu();
  if (_inputsBeforePause) InputController::instance->EnableInputs();
}

void UIController::OnRestartClicked() {
  if (!_paused) return;
  if (!restartConfirm) {
    OnRestartConfirmed();
    return;
  }
  if (pausePopup) pausePopup->SetActive(false);
  restartConfirm->SetActive(true);
  restartConfirm->transform().SetLocalScale(Vec3(0.6f));
  Tween::Cancel(*restartConfirm);
  Tween::Scale(*restartConfirm, 1.0f, 0.3f).SetEase(Ease::OutBack).IgnoreTimeScale();
}

bool UIController::restartAsked() const { return _paused && restartConfirm && restartConfirm->activeSelf(); }

void UIController::OnRestartConfirmed() {
  if (!_paused) return;
  ClosePauseMenu();
  // The game given up is over: its saved session goes, and a fresh one starts.
  PlaySession::instance->ClearSavedSession();
  PlaySession::instance->RestartGame();
}

void UIController::OnRestartCancelled() {
  if (restartConfirm) restartConfirm->SetActive(false);
  if (pausePopup) pausePopup->SetActive(true);
}

void UIController::OnVibrationBtnClicked() {
  AudioManager& audio = *AudioManager::instance;
  audio.SetVibrationOn(!audio.vibrationOn());
  // Switched on, it buzzes once, so the player feels what it does.
  if (audio.vibrationOn()) audio.Vibrate(30);
  RefreshSwitchLabels();
}

void UIController::OnMusicBtnClicked() {
  AudioManager& audio = *AudioManager::instance;
  audio.SetMusicOn(!audio.musicOn());
  RefreshSwitchLabels();
}

void UIController::RefreshSwitchLabels() {
  if (!AudioManager::instance) return;
  if (pauseSoundTxt) pauseSoundTxt->text = AudioManager::instance->generalVolume() == 1.0f ? "SOUND: ON" : "SOUND: OFF";
  if (pauseMusicTxt) pauseMusicTxt->text = AudioManager::instance->musicOn() ? "MUSIC: ON" : "MUSIC: OFF";
  if (pauseVibrationTxt)
    pauseVibrationTxt->text = AudioManager::instance->vibrationOn() ? "VIBRATION: ON" : "VIBRATION: OFF";
}

void UIController::LateUpdate() {
  // The intro's target rings sit on the tutorial ball.
  TutorialController* tutorial = TutorialController::instance;
  const engine::Transform* ball = PlaySession::instance ? PlaySession::instance->FirstBoardBall() : nullptr;
  if (tutorial && tutorial->isInTutorial && tutorial->targetIndicator && ball && engine::Camera::main) {
    const engine::Vec3 screen = engine::Camera::main->WorldToScreenPoint(ball->position());
    const engine::Vec2 at = engine::Vec2(screen.x, screen.y) / engine::Canvas::ScaleFactorOf(engine());
    tutorial->targetIndicator->transform().SetLocalPosition(engine::Vec3(at, 0.0f));
  }
  if (!nextBallOfferButton) return;
  engine::GameObject* bubble = PlaySession::instance ? PlaySession::instance->RewardedNextBall() : nullptr;
  const bool show = bubble && bubble->activeInHierarchy() && engine::Camera::main;
  engine::GameObject& button = nextBallOfferButton->gameObject();
  if (button.activeSelf() != show) button.SetActive(show);
  if (!show) return;
  const engine::Vec3 screen = engine::Camera::main->WorldToScreenPoint(bubble->transform().position());
  const engine::Vec2 at = engine::Vec2(screen.x, screen.y) / engine::Canvas::ScaleFactorOf(engine());
  button.transform().SetLocalPosition(engine::Vec3(at, 0.0f));
  // It grows in with the bubble.
  button.transform().SetLocalScale(bubble->transform().localScale());
}
