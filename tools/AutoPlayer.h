#pragma once
#include <functional>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/base/Math.h"
#include "engine/base/Random.h"

class BallController;
namespace engine {
class GameObject;
}

// One finished game of the bot.
struct AutoPlayerGame {
  int index = 0;  // 1 for the first game the bot finished
  int score = 0;
  int shots = 0;
  int merges = 0;
  int highestType = -1;  // the highest type a merge made; -1 when nothing merged
  int filledMeters = 0;  // times combos filled the charge meter
  double gameSeconds = 0.0;
};

// A bot that plays through the same input a player uses: it presses, drags away from the
// launcher and releases. The good bot aims at a same-type ball it can reach in a straight line
// (else somewhere up the board), once the board has settled; the random bot stands for a
// beginner: any angle up the board, any power, one shot every few seconds, no power-ups.
// The good bot taps the HUD like a player: the full health bar for a rainbow ball, a magnet
// when its launcher ball has a partner it cannot reach, dynamite when a crowded board offers no
// shot. Both tap the power-up overlay away and end and restart a finished game through the
// game-over panel's buttons. Their choices draw from a stream of their own seeded by the run's
// seed, so a seed replays them and the game's draws are the ones a player's game would see.
class AutoPlayer : public engine::ComponentT<AutoPlayer> {
public:
  enum class Aim { Good, Random };
  Aim aim = Aim::Good;
  // The random bot: seconds from one shot (or the start of a game) to the next, the range of
  // angles (degrees from the right, counter-clockwise) and of power (share of the full pull).
  float randomShotInterval = 3.0f;
  float randomMinAngle = 25.0f;
  float randomMaxAngle = 155.0f;
  float randomMinPower = 0.2f;
  float randomMaxPower = 1.0f;
  // Games to finish before asking the engine to quit; 0 plays on.
  int gamesToPlay = 0;
  // The longest wait for the board to come to rest before the next shot.
  float maxSettleSeconds = 5.0f;
  // Speed a shot should still have when it reaches its target.
  float arrivalSpeed = 3.0f;
  // Board balls from which a shot with no target is better spent on dynamite.
  int crowdedBoard = 6;
  // Takes the rewarded offers (continue, head start, level-up ball) instead of declining them;
  // from the setting "ads.botAcceptsOffers".
  bool acceptOffers = false;
  std::function<void(const AutoPlayerGame&)> onGameFinished;

  AutoPlayer() = default;
  AutoPlayer(const AutoPlayer& other);

  int gamesFinished() const { return _gamesFinished; }
  int shotsReleased() const { return _shotsReleased; }

  void Awake() override;
  void Update() override;

  // The direction and power the bot would shoot the launcher ball with now; false when it
  // has no target it can reach (the caller then picks a shot of its own).
  bool PlanShot(engine::Vec2& direction, float& power);

private:
  enum class Phase { Idle, Pressed, Dragging, Tapping };

  void FinishGame();
  void BeginShot();
  void BeginRandomShot();
  // Presses at the launcher and drags to send the ball in `direction` with `power`.
  void Pull(engine::Vec2 direction, float power);
  // Presses a widget at its place on the screen, as a finger would, and lifts the finger the
  // next frame (so the tap is recorded and replays); false when it is not shown.
  // `within` is the point of the widget's rect to press, 0-1 each way (the middle by default).
  bool TapWidget(engine::GameObject* widget, engine::Vec2 within = engine::Vec2(0.5f));
  // One power-up tap when it helps; true when it tapped (the shot waits a frame).
  bool UsePowerups();

  Phase _phase = Phase::Idle;
  int _dragFrame = 0;
  engine::Vec2 _pullFrom{0.0f};
  engine::Vec2 _pullTo{0.0f};
  engine::Vec2 _tapAt{0.0f};
  double _readySince = -1.0;
  double _lastShotAt = 0.0;
  double _gameStartedAt = 0.0;
  bool _inGame = false;
  bool _resultTaken = false;
  int _gamesFinished = 0;
  int _shotsReleased = 0;
  std::vector<BallController*> _candidates;
  // Its own stream, seeded from the run's seed: a recording of a bot game then replays
  // without the bot and the game's own draws stay the same.
  engine::Random _random{0};
  bool _continueTried = false;
  int _sinceVideo = 0;
  bool _nextBallTaken = false;
  // Answers a shown head-start panel or level-up bubble; true when it tapped.
  bool AnswerOffers();
};
