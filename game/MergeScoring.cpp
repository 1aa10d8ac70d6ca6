#include "game/MergeScoring.h"

#include "game/GameControllerShared.h"

using namespace gamecontroller;

namespace {
constexpr int kMomentType = 3;          // a new highest from ball 4 on
constexpr float kMomentBurst = 1.8f;
constexpr float kMomentHitStop = 0.08f;  // real seconds
constexpr int kMomentBuzzMs = 40;
constexpr int kMergeBuzzMs = 12;
}  // namespace

void MergeScoring::OnMerged(BallController* b1, BallController* b2) {
  GameController& g = _game;
  AudioManager::instance->PlayRandom(kMergeSounds);
  Log::Debug("1");
  if (!Contains(g.activeBalls, b1) || !Contains(g.activeBalls, b2)) return;
  Log::Debug("2");
  Remove(g.activeBalls, b1);
  Remove(g.activeBalls, b2);
  Log::Debug("3");
  const bool m = b1->isMagnet || b2->isMagnet;
  Vec2 velocity = m ? (b1->isMagnet ? b1->velocityOnPreviousFrame : b2->velocityOnPreviousFrame)
                    : b1->velocity() + b2->velocity();
  _middlePosition = (b1->transform().position() + b2->transform().position()) * 0.5f;
  BallController* first = b1;
  BallController* second = b2;
  if (b2 == g.previouslyActiveBall) std::swap(first, second);
  int t = first->ballType;
  if (first->isRainbow) {
    first->Shoot(Vec3(0.0f));
    t = second->ballType;
    velocity = second->velocityOnPreviousFrame;
  } else if (second->isRainbow) {
    second->Shoot(Vec3(0.0f));
    t = first->ballType;
    velocity = first->velocityOnPreviousFrame;
  }
  BallPool& pool = *g.ballPool;
  const int types = std::max(pool.typeCount(), 1);
  int n = (t + 1) % types;
  int wrap = 0;
  if (n == pool.rainbowBallType) {
    AnalyticsController::instance->LogGameCompleted();
    n = 0;
    wrap = kWrapBonus;
  }
  // A new highest ball of the game (past the first few types) is a moment: a bigger burst,
  // a short freeze, the rising stinger and a longer buzz.
  const bool moment = n + 1 > g.currentHighestMerge && n >= kMomentType;
  if (BallController* ball = pool.GetBall(n)) {
    ball->transform().SetPosition(_middlePosition);
    ball->Init();
    ball->BeRigid();
    ball->Shoot(Vec3(velocity.x, velocity.y, 0.0f));
    ball->shootable = false;
    g.activeBalls.push_back(ball);
    ball->PlayMergeAnim(moment ? kMomentBurst : 1.0f);
    if (m) ball->EnableMagnet();
  }
  if (moment) {
    UIController::instance->HitStop(kMomentHitStop);
    AudioManager::instance->PlayClip(AudioType::GameStart);
  }
  AudioManager::instance->Vibrate(moment ? kMomentBuzzMs : kMergeBuzzMs);
  g.IncreaseBallCount(1);
  const int h = n + 1;
  if (h > g.currentHighestMerge) {
    g.currentHighestMerge = h;
    g.PlaceCollectable(1);
    g.stats.occuredExtraBalls += 1;
  }
  if (h > g.highestMerge()) g.SetHighestMerge(h);
  CheckForCombo();
  const int gain = (first->isRainbow || second->isRainbow ? kRainbowBonus : 0) + wrap + (1 << n);
  HealthAnnounce(_middlePosition, std::to_string(gain));
  g.currentScore = engine::SaturatingAdd(g.currentScore, gain);
  UIController::instance->SetCurrentScore(g.currentScore);
  if (g.currentScore > g.bestScore()) {
    g.SetBestScore(g.currentScore);
    UIController::instance->SetBestScore(g.currentScore);
  }
  first->BeGhost();
  second->BeGhost();
  pool.DestroyBallDelayed(first);
  pool.DestroyBallDelayed(second);
  ++g.mergeCount;
}

void MergeScoring::CheckForCombo() {
  GameController& g = _game;
  const double now = g.engine().time().realtimeAsDouble();
  if (_lastMergedTime < 0.0) {
    g.currentCombo = 1;
  } else if (now - _lastMergedTime < double(g.comboTimeThreshold) - kComboEpsilon) {
    g.currentCombo += 1;
    const size_t entry = size_t(std::min(g.currentCombo, 5) - 1);
    if (entry < g.comboIncreaseAmounts.size()) IncreaseHealth(g.comboIncreaseAmounts[entry]);
    UIController::instance->SetHealthBarPercentage(g.currentHealth / 100.0f);
    ComboAnnounce("COMBO x" + std::to_string(g.currentCombo) + "!");
    if (g.currentCombo == 2) g.stats.comboCount += 1;
    if (g.currentCombo > g.stats.maxComboReached) g.stats.maxComboReached = g.currentCombo;
  } else {
    g.currentCombo = 1;
  }
  _lastMergedTime = now;
}

void MergeScoring::IncreaseHealth(float amount) {
  GameController& g = _game;
  if (g.currentHealth < 100.0f && g.currentHealth + amount >= 100.0f) g.stats.filledRainbows += 1;
  g.currentHealth = std::clamp(g.currentHealth + amount, 0.0f, 100.0f);
  UIController::instance->SetHealthBarPercentage(g.currentHealth / 100.0f);
  if (g.comboTrail && g.rainbowPlace)
    g.comboTrail->Go(_middlePosition, g.rainbowPlace->transform().position(), 1.0f, nullptr);
}

void MergeScoring::DecreaseHealth(float amount) {
  _game.currentHealth = std::clamp(_game.currentHealth - amount, 0.0f, 100.0f);
  UIController::instance->SetHealthBarPercentage(_game.currentHealth / 100.0f);
}

void MergeScoring::PlaceHealthAnnounce(engine::Text* text, const Vec3& pos, std::string_view msg) {
  if (!text) return;
  engine::GameObject& object = text->gameObject();
  object.transform().SetPosition(pos + Vec3(0.0f, 0.5f, 0.0f));
  text->text = msg;
  engine::Tween::Cancel(object);
  engine::Tween::MoveY(object, pos.y + 1.0f, 1.0f).SetEase(engine::Ease::OutSine);
  engine::Tween::Alpha(object, 1.0f, 0.1f);
  engine::Tween::Alpha(object, 0.0f, 1.0f).Delay(0.25f);
}

void MergeScoring::HealthAnnounce(const Vec3& pos, std::string_view msg) {
  PlaceHealthAnnounce(_game.announceTxt, pos, msg);
}

void MergeScoring::BallAnnounce(const Vec3& pos, std::string_view msg) {
  PlaceHealthAnnounce(_game.ballAnnounceTxt, pos, msg);
}

void MergeScoring::ComboAnnounce(std::string_view msg) {
  engine::Text* text = _game.comboAnnouncerTxt;
  if (!text) return;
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
