#pragma once
#include <array>
#include <deque>
#include <functional>
#include <vector>

#include "ads/AdsScreen.h"
#include "core/Powerups.h"
#include "engine/scene/Component.h"
#include "engine/base/Math.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace engine

// The on-screen interface: the HUD (health bar, scores, power-up counters, settings drawer,
// banner room, loading panels) and the modal panels (game over with its continue offer,
// head start, help). The game pushes its numbers here; the scene's buttons call the handlers.
class AdOverlay;

class UIController : public engine::ComponentT<UIController>, public AdsScreen {
public:
  static inline UIController* instance = nullptr;

  engine::Image* innerBar = nullptr;                  // scene
  engine::CanvasGroup* rainbowGroup = nullptr;        // scene
  engine::GameObject* rainbowIcon = nullptr;          // scene
  engine::CanvasGroup* radialShine = nullptr;         // scene
  float innerBarMaxSize = 0.0f;
  engine::CanvasGroup* gameOverPanel = nullptr;       // scene
  engine::CanvasGroup* headstartOfferPanel = nullptr; // scene
  engine::GameObject* headstartOfferPopup = nullptr;  // scene
  engine::CanvasGroup* helpPanel = nullptr;           // scene
  engine::GameObject* helpPopup = nullptr;            // scene
  std::vector<engine::Text*> bestScoreTxts;           // scene
  std::vector<engine::Text*> currentScoreTxts;        // scene
  // The power-ups' counters, one per kPowerups entry (on their buttons' badges).
  std::array<engine::Text*, kPowerupCount> powerupCountTxts{};  // scene
  engine::Image* continueCircle = nullptr;            // scene
  engine::RectTransform* continueIconsParent = nullptr; // scene
  engine::Text* taptoSkipTxt = nullptr;               // scene
  engine::GameObject* tapToStartBtn = nullptr;        // scene
  engine::Text* continueTxt = nullptr;                // scene
  // The tap target of the next-ball offer: the offer itself is a bubble on the board, so
  // this button follows it on screen while it shows.
  engine::RectTransform* nextBallOfferButton = nullptr; // scene
  engine::Text* nextBallOfferTxt = nullptr;           // scene; the bubble's caption
  engine::RectTransform* settingsGroup = nullptr;     // scene
  engine::GameObject* settingsSubButtons = nullptr;   // scene
  engine::GameObject* soundOnBtn = nullptr;           // scene
  engine::GameObject* soundOffBtn = nullptr;          // scene
  engine::Vec3 settingsInitPos{0.0f};
  engine::GameObject* themeLoadingPanel = nullptr;    // scene; switched by the theme change
  engine::GameObject* firstLoadingPanel = nullptr;    // scene
  bool adSkipped = false;
  bool settingsOpen = false;
  // Beyond the classic HUD: the best-score flash, the pause menu and its switches.
  engine::Text* newBestTxt = nullptr;                 // scene
  engine::Text* gameOverNewBestTxt = nullptr;         // scene
  engine::CanvasGroup* pausePanel = nullptr;          // scene
  engine::GameObject* pausePopup = nullptr;           // scene
  engine::Text* pauseSoundTxt = nullptr;              // scene
  engine::Text* pauseMusicTxt = nullptr;              // scene
  engine::Text* pauseVibrationTxt = nullptr;          // scene
  engine::GameObject* restartConfirm = nullptr;       // scene; the pause menu's "restart?" card
  // The power-up buttons, one per kPowerups entry, and the hint the last chance shows.
  std::array<engine::GameObject*, kPowerupCount> powerupButtons{};  // scene
  engine::Text* lastChanceTxt = nullptr;              // scene
  engine::GameObject* healthBar = nullptr;            // scene

  ~UIController() override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;

  // --- pushed by the game
  // `announce` false (a restored game): a full bar shows full without its celebration.
  void SetHealthBarPercentage(float value, bool announce = true);
  // A big message (combo, rainbow ready, new best): one at a time, each for its `seconds`,
  // the rest waiting in turn, and none while a tutorial card, a panel or the pause menu is up.
  // `show` starts its animation; a message on a text already showing replaces it in place.
  void Announce(engine::Text* text, float seconds, std::function<void()> show);
  bool announcing() const { return _announcing != nullptr; }
  // A short freeze of play (game time nearly stops) for this many real seconds: a big moment
  // lands. Never while paused; a pause during it keeps it for after.
  void HitStop(float seconds);
  static constexpr float kHitStopTimeScale = 0.05f;
  size_t announcementsWaiting() const { return _announcements.size(); }
  void UpdateInnerBarWidth(float value);
  void SetBestScore(int score);
  void SetCurrentScore(int score);
  engine::Text* CountTxt(PowerupType type) const { return powerupCountTxts[size_t(type)]; }
  void SetPowerupCountTxt(PowerupType type, int count);
  void SetDynamiteCountTxt(int count) { SetPowerupCountTxt(PowerupType::Dynamite, count); }
  void SetMagnetCountTxt(int count) { SetPowerupCountTxt(PowerupType::Magnet, count); }
  void OnBannerShow() override;
  void OnBannerHide() override;
  engine::GameObject* AdOverlayParent() const override;
  void ShowFirstLoading();
  void HideFirstLoading();
  // The game would be over but for a held power-up: its button (or the full bar) pulses and
  // the hint asks the player to use it; false puts everything back.
  void ShowLastChance(bool show);

  // --- HUD buttons
  void OnComboBarClicked();
  // A power-up's button: its use, or with no charge a shake of its counter.
  void OnPowerupClicked(PowerupType type);
  void OnDynamiteClicked() { OnPowerupClicked(PowerupType::Dynamite); }
  void OnMagnetClicked() { OnPowerupClicked(PowerupType::Magnet); }
  void OnSettingsClicked();
  void OnSoundBtnClicked();
  void OnThemeButtonClicked();

  // --- panels
  void ShowGameOverPanel();
  void ShowTapToSkip();
  void OnTapToSkipClicked();
  void OnContinueClicked();
  void HideGameOverPanel();
  void ShowHeadstartOfferPanel();
  void HideHeadstartOfferPanel();
  void OnHeadStartWatchClicked();
  void OnWatchRewardedForNextBallClicked();
  void ShowHelpPanel();
  void HideHelpPanel();
  // A new game starts: the game-over panel (with its countdown and pending "tap to skip"),
  // the head-start offer and the pause menu belong to the game that ends.
  void CloseGamePanels();

  // --- pause menu (its button on the HUD, or Escape / Back): the game clock stops while open
  void OnPauseClicked();
  void OnResumeClicked();
  // Asks first: the restart itself is OnRestartConfirmed.
  void OnRestartClicked();
  void OnRestartConfirmed();
  void OnRestartCancelled();
  bool restartAsked() const;
  void OnMusicBtnClicked();
  void OnVibrationBtnClicked();
  bool isPaused() const { return _paused; }
  // This game has beaten the best score it started with.
  bool newBestThisGame() const { return _newBest; }

private:
  struct Announcement {
    engine::Text* text;
    float seconds;
    std::function<void()> show;
  };
  bool AnnouncementsHeld() const;
  void StartAnnouncement(Announcement a);
  void ShakeCounter(engine::Text* counter, float degrees);
  void FadeOutAndHide(engine::CanvasGroup* panel, float delay, bool realTime = false);
  void StartCountdown(float from);
  void RefreshSwitchLabels();
  void ClosePauseMenu();
  // The full-screen ad on the interface, if one runs.
  AdOverlay* ShowingAd() const;

  bool _paused = false;
  float _timeScaleBeforePause = 1.0f;
  bool _inputsBeforePause = true;
  // The continue countdown's ring stands still while help is open.
  bool _countdownHeld = false;
  float _heldFill = 0.0f;
  int _bestAtStart = 0;
  bool _newBest = false;
  std::deque<Announcement> _announcements;
  engine::Text* _announcing = nullptr;
  engine::Text* _lastAnnounced = nullptr;
  double _hitStopUntil = -1.0;
  double _announcingUntil = 0.0;
};
