#include "ui/UIController.h"

#include "ads/AdManager.h"
#include "ads/AdOverlay.h"
#include "audio/AudioManager.h"
#include "engine/platform/Input.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "ui/InputController.h"
#include "ui/PlaySession.h"
#include "ui/TutorialController.h"
#include "ui/panels/HudKit.h"

namespace Tween = engine::Tween;

UIController::~UIController() {
  if (instance == this) instance = nullptr;
  if (AdsScreen::instance == this) AdsScreen::instance = nullptr;
}

void UIController::Awake() {
  instance = this;
  AdsScreen::instance = this;
}

void UIController::Start() {
  settings.Start();
  pause.RefreshSwitchLabels();
}

void UIController::HitStop(float seconds) {
  if (pause.isPaused() || seconds <= 0.0f) return;
  engine().time().timeScale = kHitStopTimeScale;
  _hitStopUntil = engine().time().realtimeAsDouble() + double(seconds);
}

void UIController::Update() {
  AudioManager::underAd = AdManager::instance && AdManager::instance->isAdOnScreen();
  if (_hitStopUntil >= 0.0 && !pause.isPaused() && engine().time().realtimeAsDouble() >= _hitStopUntil) {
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
  else if (help.isOpen() && help.panel->alpha > 0.5f) HideHelpPanel();
  else if (pause.restartAsked()) pause.confirm.OnCancelled();
  else if (pause.isPaused()) pause.Resume();
  else OnPauseClicked();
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
  nextBallOffer.Follow(engine());
}

// ---------------------------------------------------------------- messages

bool UIController::AnnouncementsHeld() const {
  const auto shown = [](const engine::GameObject* o) { return o && o->activeInHierarchy(); };
  const TutorialController* tutorial = TutorialController::instance;
  return pause.isPaused() || (tutorial && shown(tutorial->powerupTutorial)) ||
         (help.panel && shown(&help.panel->gameObject())) || (gameOver.panel && shown(&gameOver.panel->gameObject()));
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

// ---------------------------------------------------------------- the HUD's values

void UIController::SetBestScore(int score) {
  for (engine::Text* t : bestScoreTxts) SetText(t, score);
  // A best score raised past the one this game started with is a new best, once per game;
  // a first game ever (best 0) has nothing to beat.
  const bool playing = PlaySession::instance && PlaySession::instance->SessionState() == GameState::Game;
  if (playing && !_newBest && _bestAtStart > 0 && score > _bestAtStart) {
    _newBest = true;
    Announce(bar.newBestTxt, 2.1f, [this] { bar.FlashNewBest(); });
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

void UIController::ShowLastChance(bool show) {
  powerups.PulseHeld(show);
  const bool eligible = PlaySession::instance->isEligibleForRainbow();
  Pulse(bar.healthBar, show && eligible);
  powerups.ShowHint(show);
}

engine::GameObject* UIController::AdOverlayParent() const {
  return InputController::instance && InputController::instance->canvas ? &InputController::instance->canvas->gameObject()
                                                                        : nullptr;
}

AdOverlay* UIController::ShowingAd() const {
  const engine::GameObject* parent = AdOverlayParent();
  if (!parent) return nullptr;
  for (engine::GameObject* child : parent->children())
    if (auto* ad = child->GetComponent<AdOverlay>(); ad && child->activeSelf() && !ad->finished()) return ad;
  return nullptr;
}

void UIController::OnBannerShow() { settings.OnBannerShow(engine()); }

void UIController::OnBannerHide() { settings.OnBannerHide(); }

void UIController::ShowFirstLoading() {
  if (firstLoadingPanel) firstLoadingPanel->SetActive(true);
}

void UIController::HideFirstLoading() {
  if (firstLoadingPanel) firstLoadingPanel->SetActive(false);
}

// ---------------------------------------------------------------- the panels

void UIController::ShowGameOverPanel() {
  // The panel says it now; the flash on the HUD would only sit under its title.
  bar.HideNewBest();
  gameOver.Show(_newBest, help.isOpen());
}

void UIController::ShowHelpPanel() {
  help.Show();
  gameOver.HoldCountdown();
}

void UIController::HideHelpPanel() {
  help.Hide();
  gameOver.ResumeCountdown();
}

void UIController::OnPauseClicked() {
  if (!ShowingAd()) pause.Open();
}

void UIController::OnSoundBtnClicked() {
  settings.ToggleSound();
  pause.RefreshSwitchLabels();
}

void UIController::CloseGamePanels() {
  gameOver.Close();
  if (headstart.isOpen()) headstart.Hide();
  pause.Resume();
  // Messages of the game given up are not said in the next one.
  _announcements.clear();
}
