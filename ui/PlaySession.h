#pragma once
#include "core/GameTypes.h"
#include "core/Powerups.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
struct SessionStats;

// What the HUD, the panels, the tutorial and the music ask of the session in play: what they
// show of it, their buttons and their rewarded offers. The touch input's aiming and shooting
// are AimSession's. The game controller provides it when it wakes; the interface never
// includes the layer above it.
class PlaySession {
public:
  static inline PlaySession* instance = nullptr;

  // --- the session's state
  virtual GameState SessionState() const = 0;
  virtual int bestScore() const = 0;
  // The theme the ball pool was built for, which the music follows.
  virtual ThemeType PoolTheme() const = 0;
  // The first ball on the board (the intro tutorial's ball), none on an empty board.
  virtual const engine::Transform* FirstBoardBall() const = 0;

  // --- buttons of the HUD and the panels
  virtual bool isEligibleForRainbow() const = 0;
  virtual void PlaceRainbow() = 0;
  virtual void RainbowAnnounce() = 0;
  virtual int PowerupCount(PowerupType type) const = 0;
  virtual void UsePowerup(PowerupType type) = 0;
  virtual void ToggleTheme() = 0;
  virtual void RestartGame() = 0;
  virtual void ReallyGameOver() = 0;
  virtual void PlaceTutorialBall() = 0;
  virtual void ClearSavedSession() = 0;

  // --- rewarded offers
  virtual bool ContinuedWithAd() const = 0;
  // The next-ball offer's bubble on the board, which the offer button follows.
  virtual engine::GameObject* RewardedNextBall() const = 0;
  virtual SessionStats& Stats() = 0;
  virtual void OnContinueVideoFinished(bool success) = 0;
  virtual void OnHeadstartVideoFinished(bool success) = 0;
  virtual void OnNextBallVideoFinished(bool success) = 0;

protected:
  ~PlaySession() = default;
};
