#pragma once
#include "ui/panels/RestartConfirm.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Text;
}  // namespace engine
class HudKit;
class UIController;

// The pause menu (its button on the HUD, or Escape / Back): the game clock stops while it is
// open. Resume, restart (asked first), the sound, music and vibration switches, and help.
class PauseMenu {
public:
  engine::CanvasGroup* panel = nullptr;
  engine::GameObject* popup = nullptr;
  engine::Text* soundTxt = nullptr;
  engine::Text* musicTxt = nullptr;
  engine::Text* vibrationTxt = nullptr;
  RestartConfirm confirm;

  // The sound switch and help go through the interface: the settings drawer shows them too.
  void Build(const HudKit& kit, engine::GameObject& canvas, UIController& ui);
  // Only in play; it opens on the menu itself, whatever the last one closed on.
  void Open();
  // Closes it (and help over it) and starts the clock again; the input stays as it is.
  void Close();
  // Closes it and gives the input back, unless something else had it off before the pause.
  void Resume();
  void OnRestartClicked();
  bool restartAsked() const;
  void OnMusicClicked();
  void OnVibrationClicked();
  void RefreshSwitchLabels();
  bool isPaused() const { return _paused; }

private:
  UIController* _ui = nullptr;
  bool _paused = false;
  float _timeScaleBeforePause = 1.0f;
  bool _inputsBeforePause = true;
};
