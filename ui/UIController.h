#pragma once
#include <deque>
#include <functional>
#include <vector>

#include "ads/AdsScreen.h"
#include "core/Powerups.h"
#include "engine/scene/Component.h"
#include "ui/panels/GameOverPanel.h"
#include "ui/panels/HeadstartPanel.h"
#include "ui/panels/HelpPanel.h"
#include "ui/panels/HudBar.h"
#include "ui/panels/NextBallOffer.h"
#include "ui/panels/PauseMenu.h"
#include "ui/panels/PowerupButtons.h"
#include "ui/panels/SettingsDrawer.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine
class AdOverlay;

// The on-screen interface: its panels (ui/panels/: the HUD bar, the power-up buttons, the
// next-ball offer, the settings drawer, the game-over, head-start, pause and help panels), each
// with its widgets and handlers, and what they share: showing and hiding them, the loading
// panels, the scores, the queue of big messages and the Back key. The game pushes its numbers
// here; the HUD builder builds each panel on the canvas.
class UIController : public engine::ComponentT<UIController>, public AdsScreen {
public:
  static inline UIController* instance = nullptr;

  HudBar bar;
  PowerupButtons powerups;
  NextBallOffer nextBallOffer;
  SettingsDrawer settings;
  GameOverPanel gameOver;
  HeadstartPanel headstart;
  PauseMenu pause;
  HelpPanel help;
  // The score texts of every panel that shows one (the HUD, the game-over panel).
  std::vector<engine::Text*> bestScoreTxts;
  std::vector<engine::Text*> currentScoreTxts;
  engine::GameObject* themeLoadingPanel = nullptr;    // scene; switched by the theme change
  engine::GameObject* firstLoadingPanel = nullptr;    // scene

  ~UIController() override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;

  // --- pushed by the game
  // `announce` false (a restored game): a full bar shows full without its celebration.
  void SetHealthBarPercentage(float value, bool announce = true) { bar.SetCharge(value, announce); }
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
  void SetBestScore(int score);
  void SetCurrentScore(int score);
  void SetPowerupCountTxt(PowerupType type, int count) { powerups.SetCount(type, count); }
  void OnBannerShow() override;
  void OnBannerHide() override;
  engine::GameObject* AdOverlayParent() const override;
  void ShowFirstLoading();
  void HideFirstLoading();
  // The game would be over but for a held power-up: its button (or the full bar) pulses and
  // the hint asks the player to use it; false puts everything back.
  void ShowLastChance(bool show);
  // This game has beaten the best score it started with.
  bool newBestThisGame() const { return _newBest; }

  // --- the panels, where one affects another
  void ShowGameOverPanel();
  void HideGameOverPanel() { gameOver.Hide(); }
  // The game-over panel's delayed "tap to skip" (a delayed call runs a method of a component).
  void ShowTapToSkip() { gameOver.ShowTapToSkip(); }
  void ShowHeadstartOfferPanel() { headstart.Show(); }
  void HideHeadstartOfferPanel() { headstart.Hide(); }
  // A continue offer running under help waits for the player to come back.
  void ShowHelpPanel();
  void HideHelpPanel();
  // No menu opens under a video: it would wait, unseen, under the overlay.
  void OnPauseClicked();
  // The sound switch, on the settings drawer and in the pause menu.
  void OnSoundBtnClicked();
  // A new game starts: the game-over panel (with its countdown and pending "tap to skip"),
  // the head-start offer and the pause menu belong to the game that ends.
  void CloseGamePanels();

private:
  struct Announcement {
    engine::Text* text;
    float seconds;
    std::function<void()> show;
  };
  bool AnnouncementsHeld() const;
  void StartAnnouncement(Announcement a);
  // The full-screen ad on the interface, if one runs.
  AdOverlay* ShowingAd() const;

  int _bestAtStart = 0;
  bool _newBest = false;
  std::deque<Announcement> _announcements;
  engine::Text* _announcing = nullptr;
  engine::Text* _lastAnnounced = nullptr;
  double _hitStopUntil = -1.0;
  double _announcingUntil = 0.0;
};
