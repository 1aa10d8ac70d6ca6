#pragma once
#include <string_view>

#include "engine/base/Math.h"

namespace engine {
class Text;
}
class BallController;
class GameController;

// Merging, combos, score and the charge meter: two touching balls of a type become one of the
// next, worth points; merges in quick succession form a chain that fills the meter. Owned by
// the game controller, whose operations of the same names call it.
class MergeScoring {
public:
  explicit MergeScoring(GameController& game) : _game(game) {}
  MergeScoring(const MergeScoring&) = delete;
  MergeScoring& operator=(const MergeScoring&) = delete;

  void OnMerged(BallController* b1, BallController* b2);
  void CheckForCombo();
  void IncreaseHealth(float amount);
  void DecreaseHealth(float amount);
  void HealthAnnounce(const engine::Vec3& pos, std::string_view msg);
  void BallAnnounce(const engine::Vec3& pos, std::string_view msg);
  void ComboAnnounce(std::string_view msg);

  // A new game's first merge starts a chain, however soon after the last game's it comes.
  void ForgetLastMerge() { _lastMergedTime = -1.0; }

private:
  void PlaceHealthAnnounce(engine::Text* text, const engine::Vec3& pos, std::string_view msg);

  GameController& _game;
  double _lastMergedTime = -1.0;
  // Where the last merge happened: the charge flies from there to the meter.
  engine::Vec3 _middlePosition{0.0f};
};
