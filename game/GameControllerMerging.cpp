// The merging members of GameController: two touching balls of a type become one of the next,
// worth points; merges in quick succession form a chain that fills the charge meter.
#include "game/GameController.h"

#include <algorithm>
#include <string>

#include "audio/AudioManager.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "effects/SecretTrailController.h"
#include "engine/base/Log.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "engine/ui/Text.h"
#include "services/AnalyticsController.h"
#include "ui/UIController.h"

using engine::Log;
using engine::Vec2;
using engine::Vec3;

namespace {
constexpr AudioType kMergeSounds[] = {AudioType::Merge1, AudioType::Merge2, AudioType::Merge3, AudioType::Merge4};
// Added when the next type would be the rainbow's and the result goes back to ball 0 instead.
constexpr int kWrapBonus = 32768;
constexpr int kRainbowBonus = 100;
// Frame times are sums of 1/60 s: a merge exactly the threshold after the last one must not
// pass for one a hair sooner.
constexpr double kComboEpsilon = 1e-6;
constexpr int kMomentType = 3;          // a new highest from ball 4 on
constexpr float kMomentBurst = 1.8f;
constexpr float kMomentHitStop = 0.08f;  // real seconds
constexpr int kMomentBuzzMs = 40;
constexpr int kMergeBuzzMs = 12;
}  // namespace

// Takes both balls off the board list, works out the next type and the speed, puts a new ball
// midway between them, then updates the records, the chain and the score. The old balls go back to
// the pool last, because their flags are still read for the score.
void GameController::OnMerged(BallController* b1, BallController* b2) {
  AudioManager::instance->PlayRandom(kMergeSounds);
  Log::Debug("1");
  const auto end = activeBalls.end();
  // Both balls must still be on the board. The first report of a pair removes them, so a second
  // report of the same touch stops here and scores nothing.
  if (std::find(activeBalls.begin(), end, b1) == end || std::find(activeBalls.begin(), end, b2) == end) return;
  Log::Debug("2");
  RemoveBall(activeBalls, b1);
  RemoveBall(activeBalls, b2);
  Log::Debug("3");
  const bool m = b1->isMagnet || b2->isMagnet;
  // With a magnet in the pair, the new ball takes the speed the magnet had on the previous frame,
  // b1's if both are magnets. Otherwise the two velocities are added.
  Vec2 velocity = m ? (b1->isMagnet ? b1->velocityOnPreviousFrame : b2->velocityOnPreviousFrame)
                    : b1->velocity() + b2->velocity();
  // Kept in a field because IncreaseHealth starts the charge trail from it, so it must be set
  // before CheckForCombo runs.
  _middlePosition = (b1->transform().position() + b2->transform().position()) * 0.5f;
  BallController* first = b1;
  BallController* second = b2;
  if (b2 == previouslyActiveBall) std::swap(first, second);
  int t = first->ballType;
  // A rainbow ball counts as its partner's type and takes its partner's earlier speed: a rainbow
  // touching a type 4 gives a type 5.
  if (first->isRainbow) {
    first->Shoot(Vec3(0.0f));
    t = second->ballType;
    velocity = second->velocityOnPreviousFrame;
  } else if (second->isRainbow) {
    second->Shoot(Vec3(0.0f));
    t = first->ballType;
    velocity = first->velocityOnPreviousFrame;
  }
  BallPool& pool = *ballPool;
  // At least 1, so that the remainder below never divides by zero with an empty pool.
  const int types = std::max(pool.typeCount(), 1);
  int n = (t + 1) % types;
  int wrap = 0;
  // The rainbow type is never made by merging: a pair just below it completes the game and starts
  // again as ball 0 with the bonus.
  if (n == pool.rainbowBallType) {
    AnalyticsController::instance->LogGameCompleted();
    n = 0;
    wrap = kWrapBonus;
  }
  // A new highest ball of the game (past the first few types) is a moment: a bigger burst,
  // a short freeze, the rising stinger and a longer buzz.
  const bool moment = n + 1 > currentHighestMerge && n >= kMomentType;
  // If the pool has no ball to give, the merge still scores and the old pair is still removed.
  if (BallController* ball = pool.GetBall(n)) {
    ball->transform().SetPosition(_middlePosition);
    ball->Init();
    ball->BeRigid();
    ball->Shoot(Vec3(velocity.x, velocity.y, 0.0f));
    ball->shootable = false;
    activeBalls.push_back(ball);
    ball->PlayMergeAnim(moment ? kMomentBurst : 1.0f);
    // The magnet carries over to the merged ball.
    if (m) ball->EnableMagnet();
  }
  if (moment) {
    UIController::instance->HitStop(kMomentHitStop);
    AudioManager::instance->PlayClip(AudioType::GameStart);
  }
  AudioManager::instance->Vibrate(moment ? kMomentBuzzMs : kMergeBuzzMs);
  IncreaseBallCount(1);
  // Each new record of the current game also places a pickup of type 1, which OnPowerupPicked
  // turns into an extra ball.
  const int h = n + 1;
  if (h > currentHighestMerge) {
    currentHighestMerge = h;
    PlaceCollectable(1);
    stats.occuredExtraBalls += 1;
  }
  if (h > highestMerge()) SetHighestMerge(h);
  CheckForCombo();
  // The points double with each type: type 4 gives 16, or 116 with a rainbow in the pair, and a
  // wrap to ball 0 gives 1 + 32768 = 32769.
  const int gain = (first->isRainbow || second->isRainbow ? kRainbowBonus : 0) + wrap + (1 << n);
  HealthAnnounce(_middlePosition, std::to_string(gain));
  // A score at the limit of its type stays there instead of overflowing.
  currentScore = engine::SaturatingAdd(currentScore, gain);
  UIController::instance->SetCurrentScore(currentScore);
  if (currentScore > bestScore()) {
    SetBestScore(currentScore);
    UIController::instance->SetBestScore(currentScore);
  }
  // The pool takes the pair back only after a delay, so they become ghosts for the time in
  // between.
  first->BeGhost();
  second->BeGhost();
  pool.DestroyBallDelayed(first);
  pool.DestroyBallDelayed(second);
  ++mergeCount;
}

// Compares the real time since the last merge with the threshold: a merge inside it lengthens the
// chain and charges the meter, a later one starts again at 1 with no charge.
void GameController::CheckForCombo() {
  const double now = engine().time().realtimeAsDouble();
  // A negative time means there has been no merge to chain from.
  if (_lastMergedTime < 0.0) {
    currentCombo = 1;
  } else if (now - _lastMergedTime < double(comboTimeThreshold) - kComboEpsilon) {
    currentCombo += 1;
    // A chain of 2 reads entry 1, and chains of 5 or more all read entry 4. When the list is too
    // short for the entry, the chain adds no charge.
    const size_t entry = size_t(std::min(currentCombo, 5) - 1);
    if (entry < comboIncreaseAmounts.size()) IncreaseHealth(comboIncreaseAmounts[entry]);
    UIController::instance->SetHealthBarPercentage(currentHealth / 100.0f);
    ComboAnnounce("COMBO x" + std::to_string(currentCombo) + "!");
    // Counted at the second merge only, so a chain of six is one combo in the statistics.
    if (currentCombo == 2) stats.comboCount += 1;
    if (currentCombo > stats.maxComboReached) stats.maxComboReached = currentCombo;
  } else {
    currentCombo = 1;
  }
  // Set at every merge, so the time allowed runs from the latest merge and not from the chain's
  // first.
  _lastMergedTime = now;
}

void GameController::IncreaseHealth(float amount) {
  // Tested before the clamp, so only the crossing counts: 90 + 20 is one filled meter, while
  // adding to a full one is none.
  if (currentHealth < 100.0f && currentHealth + amount >= 100.0f) stats.filledRainbows += 1;
  currentHealth = std::clamp(currentHealth + amount, 0.0f, 100.0f);
  UIController::instance->SetHealthBarPercentage(currentHealth / 100.0f);
  // Only for show: the charge is already added, and nothing waits for the trail to land.
  if (comboTrail && rainbowPlace)
    comboTrail->Go(_middlePosition, rainbowPlace->transform().position(), 1.0f, nullptr);
}

void GameController::DecreaseHealth(float amount) {
  currentHealth = std::clamp(currentHealth - amount, 0.0f, 100.0f);
  UIController::instance->SetHealthBarPercentage(currentHealth / 100.0f);
}

// The text starts half a unit above the spot and rises to one unit in a second, fading out from
// 0.25 s on. Each announcer has a single text, so a new message replaces the one still showing.
void GameController::PlaceHealthAnnounce(engine::Text* text, const Vec3& pos, std::string_view msg) {
  if (!text) return;
  engine::GameObject& object = text->gameObject();
  object.transform().SetPosition(pos + Vec3(0.0f, 0.5f, 0.0f));
  text->text = msg;
  // Without this the tweens of the previous message would go on moving and fading the new one.
  engine::Tween::Cancel(object);
  engine::Tween::MoveY(object, pos.y + 1.0f, 1.0f).SetEase(engine::Ease::OutSine);
  engine::Tween::Alpha(object, 1.0f, 0.1f);
  engine::Tween::Alpha(object, 0.0f, 1.0f).Delay(0.25f);
}

void GameController::HealthAnnounce(const Vec3& pos, std::string_view msg) {
  PlaceHealthAnnounce(announceTxt, pos, msg);
}

void GameController::BallAnnounce(const Vec3& pos, std::string_view msg) {
  PlaceHealthAnnounce(ballAnnounceTxt, pos, msg);
}

void GameController::ComboAnnounce(std::string_view msg) {
  engine::Text* text = comboAnnouncerTxt;
  if (!text) return;
  // The caller's view can point into a temporary string that is gone once the call returns, so the
  // callback holds its own copy of the words.
  UIController::instance->Announce(text, 2.2f, [text, words = std::string(msg)] {
    engine::GameObject& object = text->gameObject();
    text->text = words;
    engine::Tween::Cancel(object);
    // It pops in big and settles, then fades.
    object.transform().SetLocalScale(Vec3(0.3f));
    engine::Tween::Scale(object, 1.0f, 0.6f).SetEase(engine::Ease::OutElastic);
    engine::Tween::Alpha(object, 1.0f, 0.1f);
    engine::Tween::Alpha(object, 0.0f, 1.0f).Delay(2.0f);
  });
}
