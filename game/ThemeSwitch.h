#pragma once
#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "engine/scene/Routine.h"

class BallController;
class GameController;

// Themes and the first launch: the switch to another theme in the middle of a game, the
// display grid of the theme's balls, the first launch's loading screen and choice of theme,
// and the deep link that can preselect one. Owned by the game controller, whose operations of
// the same names call it.
class ThemeSwitch {
public:
  explicit ThemeSwitch(GameController& game);
  ThemeSwitch(const ThemeSwitch&) = delete;
  ThemeSwitch& operator=(const ThemeSwitch&) = delete;

  // The controller's first frame: a game in the stored theme, or the first launch.
  void Start();
  void ToggleTheme();
  engine::Routine _SetTheme(ThemeType theme);
  void FillGridBalls();
  void FirstLaunchLoading();
  engine::Routine _FirstLaunch();
  void UserAcquiredThroughCampaign(const std::string& deeplinkURL);

  bool isThemeSetByDefault() const { return _isThemeSetByDefault; }
  bool isThemeSetByCampaign() const { return _isThemeSetByCampaign; }
  void SetThemeSetByCampaign(bool value) { _isThemeSetByCampaign = value; }
  engine::RoutineHandle firstLaunchRoutine() const { return _firstLaunchRoutine; }
  // Before the pool is rebuilt: the grid keeps no ball of the old pool.
  void ForgetGridBalls() { _gridBalls.clear(); }

private:
  GameController& _game;
  engine::RoutineHandle _firstLaunchRoutine;
  bool _isThemeSetByDefault = false;
  bool _isThemeSetByCampaign = false;
  std::vector<BallController*> _gridBalls;
  // Start has run; a deep link arriving before it leaves the game's start to it.
  bool _started = false;
};
