#pragma once

class BallController;
class GameController;

// The rewarded-video offers: a better next ball, a head start of balls on an untouched board,
// and a continue after the game is over. Owned by the game controller, whose operations of the
// same names call it.
class RewardedOffers {
public:
  explicit RewardedOffers(GameController& game) : _game(game) {}
  RewardedOffers(const RewardedOffers&) = delete;
  RewardedOffers& operator=(const RewardedOffers&) = delete;

  void ShowRewardedNextBall();
  void HideRewardedNextBall();
  void OnNextBallVideoFinished(bool success);
  void GiveRewardNextBall();
  void OfferHeadStartBalls();
  void OnHeadstartVideoFinished(bool success);
  void GiveHeadstartReward();
  void OnContinueVideoFinished(bool success);
  // Puts a ball of the offered type into the next-ball bubble.
  void HoldOfferedBall();

  // The game in play ends: its bubble, pending hide, offered type and head-start offer go
  // with it, so no reward of it reaches the next game.
  void EndOffers();
  // Before the pool is rebuilt: the bubble keeps no ball of the old pool.
  void ForgetOfferedBall() { _offeredBall = nullptr; }

private:
  GameController& _game;
  BallController* _offeredBall = nullptr;
  int _lastOfferedBallType = 0;
  // A next-ball offer of this game was shown: only then does a video grant its ball.
  bool _nextBallOffered = false;
  // The head-start offer shown and not yet answered by a video: one reward per offer.
  bool _headStartOffered = false;
};
