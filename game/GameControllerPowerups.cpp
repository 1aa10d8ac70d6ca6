// The power-ups' members of GameController: stocks, pickups and their credit, the uses and the
// rainbow ball the full charge meter buys.
#include "game/GameController.h"

#include <algorithm>
#include <vector>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Random.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "game/GameSaveData.h"
#include "pickups/CollectableController.h"
#include "pickups/CollectablePool.h"
#include "audio/AudioManager.h"
#include "ui/InputController.h"
#include "effects/ParticleEffect.h"
#include "effects/SecretTrailController.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"

using engine::Ease;
namespace Tween = engine::Tween;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr AudioType kCollectSounds[] = {AudioType::Collect1, AudioType::Collect2};

// Resets the icon and pulses it once there and back.
void PulseIcon(engine::GameObject* icon) {
  if (!icon) return;
  icon->transform().SetLocalScale(Vec3(1.0f));
  // A pulse left from an earlier pickup would fight the new one over the scale. The two loops of
  // 0.25 s go up to 1.15 and back to 1.
  Tween::Cancel(*icon);
  Tween::Scale(*icon, 1.15f, 0.25f).SetEase(Ease::InOutSine).Loops(2, engine::LoopType::PingPong);
}

// A missing place counts as the origin, both when a trail is sent out and when its landing is
// matched to a power-up.
Vec3 PositionOf(const engine::GameObject* place) { return place ? place->transform().position() : Vec3(0.0f); }

// The table names a statistic by member pointer; a null one means the power-up has no such
// counter.
void AddTo(SessionStats& stats, int SessionStats::*counter, int by) {
  if (counter) stats.*counter += by;
}

}  // namespace

// ---------------------------------------------------------------- stocks

void GameController::SetPowerupCount(PowerupType type, int value) {
  // Stock changes in these members go through here, so the number on screen stays equal to the
  // count. The value is not checked: callers test for at least 1 before taking one away, or clamp.
  PowerupSlotOf(type).count = value;
  UIController::instance->SetPowerupCountTxt(type, value);
}

PowerupCounts GameController::PowerupStocks() const {
  PowerupCounts counts;
  for (const PowerupInfo& p : kPowerups) counts[p.type] = PowerupCount(p.type);
  return counts;
}

void GameController::ResetPowerupStocks() {
  for (const PowerupInfo& p : kPowerups) SetPowerupCount(p.type, PowerupSlotOf(p.type).startingCount);
}

void GameController::RestorePowerupStocks(const PowerupCounts& saved) {
  // A saved count out of range is pulled back into it, so -3 becomes 0.
  for (const PowerupInfo& p : kPowerups) SetPowerupCount(p.type, std::clamp(saved[p.type], 0, GameSaveData::kMaxStock));
}

// Works out what to save as if the uses still under way had not happened: the charge goes back to
// the stock and the use comes off the statistics. It changes only the copies it is handed, so the
// running game goes on as it was.
PowerupCounts GameController::PowerupStocksToSave(SessionStats& saved, float& health) const {
  PowerupCounts counts = PowerupStocks();
  for (const PowerupInfo& p : kPowerups) {
    int back = 0, uncount = 0;
    switch (p.use) {
      case PowerupUse::Throw:
        // ThrowPowerup takes the stock and counts the use at the start, so both are undone while
        // the dynamite flies. With 2 in stock, a throw leaves 1 and a save in mid-flight stores 2.
        back = uncount = _dynamiteFlying ? 1 : 0;
        break;
      case PowerupUse::Magnetize:
        // A magnet on a ball that still waits in the queue counts as not yet spent.
        for (const BallController* b : shootableBalls) back += b->isMagnet ? 1 : 0;
        // A magnet's use is counted half a second after its stock is taken. In that gap there is a
        // charge to give back but no counted use to remove: one magnet waiting, one uncounted, so
        // 1 - 1 = 0.
        uncount = std::max(0, back - _magnetsUncounted);
        break;
      case PowerupUse::Spend:
        break;
    }
    counts[p.type] += back;
    if (p.used) saved.*p.used = std::max(0, saved.*p.used - uncount);
  }
  // PlaceRainbow empties the meter before the ball appears. Until then a full charge is given
  // back, up to 100: a meter at 30 with one rainbow in flight is saved as 100.
  if (_rainbowsInFlight > 0) {
    health = std::min(100.0f, health + 100.0f * float(_rainbowsInFlight));
    saved.usedRainbows = std::max(0, saved.usedRainbows - _rainbowsInFlight);
  }
  return counts;
}

// ---------------------------------------------------------------- pickups

void GameController::OnPickupTouched(engine::GameObject& pickup) {
  if (auto* p = pickup.GetComponent<CollectableController>()) p->OnPicked();
}

// Type 0 is a power-up and any other type an extra ball, as OnPowerupPicked reads them.
void GameController::PlaceCollectable(int type) {
  const Vec2 spot = PickFreeSpot();
  CollectableController* pickup = powerupPool->GetCollectable(type);
  if (!pickup) return;  // the pool said why; this pickup is skipped
  pickup->Init();
  pickup->Show(powerupDuration);
  pickup->transform().SetPosition(Vec3(spot.x, spot.y, 0.0f));
}

void GameController::OnPowerupPicked(CollectableController* p) {
  AudioManager::instance->PlayRandom(kCollectSounds);
  const Vec3 at = p->transform().position();
  // An extra ball is credited on the spot. Only a power-up goes on to the draw and the trail.
  if (p->type != 0) {
    EarnBall();
    BallAnnounce(at, "Ball +1");
    stats.collectedExtraBalls += 1;
    return;
  }
  // Each power-up takes its share of the draws in table order; a draw beyond the shares
  // sends the trail to the origin.
  const int r = engine().random().Range(0, 100);
  Vec3 destination(0.0f);
  float upTo = 0.0f;
  for (const PowerupInfo& info : kPowerups) {
    upTo += PowerupSlotOf(info.type).frequency;
    if (float(r) < upTo) {
      destination = PositionOf(PowerupSlotOf(info.type).place);
      break;
    }
  }
  // The trail's landing names the power-up: the first whose counter is there, else the last.
  auto credit = [this, destination] {
    PowerupType type = kPowerups.back().type;
    for (const PowerupInfo& info : kPowerups) {
      // The places are read again when the trail lands, so they must not have moved since the
      // draw, or the match falls through to the last power-up.
      const Vec3 d = destination - PositionOf(PowerupSlotOf(info.type).place);
      if (glm::dot(d, d) < 1e-10f) {
        type = info.type;
        break;
      }
    }
    CreditPowerup(type);
    ShowPowerupTutorialIfEligible();
  };
  // Without a trail the credit is immediate. With one it waits for the landing, and
  // EndPowerupsInFlight can cancel it before then.
  SecretTrailController* trail = secretTrail;
  if (trail && trail->secret) trail->Go(at, destination, 1.0f, credit);
  else credit();
  // Holds off the player while the first power-up's trail is on its way to the tutorial card.
  if (!TutorialController::instance->powerupTutorialPassed()) InputController::instance->DisableInputs();
}

void GameController::CreditPowerup(PowerupType type) {
  SetPowerupCount(type, PowerupCount(type) + 1);
  PulseIcon(PowerupSlotOf(type).icon);
  AddTo(stats, PowerupOf(type).collected, 1);
}

void GameController::ShowPowerupTutorialIfEligible() {
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.powerupTutorialPassed()) return;
  // The card goes up first, so the full meter's celebration waits until it is tapped away.
  tutorial.ShowPowerupTutorial();
  // The stocks are set and not added to, so the power-up just credited also ends at 1.
  for (const PowerupInfo& p : kPowerups) SetPowerupCount(p.type, 1);
  // 100 fills the meter from any level.
  IncreaseHealth(100.0f);
  for (const PowerupInfo& p : kPowerups) AddTo(stats, p.collected, 1);
}

// ---------------------------------------------------------------- uses

void GameController::UsePowerup(PowerupType type) {
  // The table decides how a power-up is used. Each of the three ways checks the stock itself, so a
  // use with an empty stock changes nothing.
  switch (PowerupOf(type).use) {
    case PowerupUse::Throw: ThrowPowerup(type); return;
    case PowerupUse::Magnetize: TrackPowerupRoutine(StartRoutine(_Magnetize(type))); return;
    case PowerupUse::Spend: SpendPowerup(type); return;
  }
}

// Tells whether the player still has something that can act on the board: a throw needs a ball to
// blast and a magnet needs a ball waiting in the queue. The Spend kind never counts.
bool GameController::AnyPowerupUsable() const {
  if (isEligibleForRainbow()) return true;
  for (const PowerupInfo& p : kPowerups) {
    if (PowerupCount(p.type) < 1) continue;
    switch (p.use) {
      case PowerupUse::Throw:
        if (!dynamiteInUse && !activeBalls.empty()) return true;
        break;
      case PowerupUse::Magnetize:
        if (!shootableBalls.empty() && !magnetInUse) return true;
        break;
      case PowerupUse::Spend:
        break;
    }
  }
  return false;
}

// Counts the use, takes one from the stock and flies the sprite to the middle of the board, where
// its landing sets off the blast. dynamiteInUse stays set until _BlastLanding sees a physics step,
// so throws never overlap.
void GameController::ThrowPowerup(PowerupType type) {
  if (dynamiteInUse || PowerupCount(type) < 1) return;
  const PowerupInfo& info = PowerupOf(type);
  AddTo(stats, info.used, 1);
  dynamiteInUse = true;
  // With no sprite to fly, the blast comes at once and _dynamiteFlying is never set.
  if (!dynamiteSprite) {
    SetPowerupCount(type, PowerupCount(type) - 1);
    ExplodeBalls();
    TrackPowerupRoutine(StartRoutine(_BlastLanding()));
    return;
  }
  engine::GameObject& sprite = *dynamiteSprite;
  sprite.SetActive(true);
  // Read once and kept: a later reading could catch the sprite away from its resting place, and
  // each throw must start from there.
  if (!_dynamiteRest) _dynamiteRest = sprite.transform().position();
  const Vec3 start = *_dynamiteRest;
  Tween::Cancel(sprite);
  sprite.transform().SetLocalScale(Vec3(1.0f));
  sprite.transform().SetLocalRotation(engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  // The turn is a bare value so that it goes about the tilted axis (1, 1, 0).
  const Vec3 axis = glm::normalize(Vec3(1.0f, 1.0f, 0.0f));
  engine::GameObject* target = &sprite;
  Tween::Value(sprite, 0.0f, -360.0f, 1.5f, [target, axis](float degrees) {
    target->transform().SetLocalRotation(glm::angleAxis(degrees * engine::kDeg2Rad, axis));
  }).SetEase(Ease::OutSine);
  // Each loop is one leg of 0.75 s, so the sprite grows and shrinks once during the 1.5 s flight.
  // The legs left over at landing act on a hidden sprite, and the next throw cancels them and
  // resets the scale.
  Tween::Scale(sprite, 4.0f, 0.75f).SetEase(Ease::OutSine).Loops(4, engine::LoopType::PingPong);
  const AudioType sound = info.sound;
  // The flight ends at x and y 0, the same point ExplodeBalls pushes from.
  Tween::Move(sprite, Vec3(0.0f, 0.0f, start.z), 1.5f).SetEase(Ease::InOutSine).OnComplete([this, target, start, sound] {
    AudioManager::instance->PlayClip(sound);
    target->SetActive(false);
    target->transform().SetPosition(start);
    // From here the dynamite is spent, and a save no longer gives it back.
    _dynamiteFlying = false;
    ExplodeBalls();
    if (dynamiteParticle) dynamiteParticle->Play();
    TrackPowerupRoutine(StartRoutine(_BlastLanding()));
  });
  // Set in the same call that takes the stock, so a save sees both or neither.
  _dynamiteFlying = true;
  SetPowerupCount(type, PowerupCount(type) - 1);
}

// Remembers a routine so that EndPowerupsInFlight can stop it. Handles that have ended are dropped
// first, and one that ended at once, such as a refused magnet, is not kept.
void GameController::TrackPowerupRoutine(engine::RoutineHandle routine) {
  std::erase_if(_powerupRoutines, [this](engine::RoutineHandle r) { return !IsRoutineRunning(r); });
  if (IsRoutineRunning(routine)) _powerupRoutines.push_back(routine);
}

// Stops everything under way and puts the sprites back to rest, paying nothing out. Stocks and
// statistics stay as they are, and the flags PowerupStocksToSave relies on are cleared, so
// unfinished uses can only be saved before this call.
void GameController::EndPowerupsInFlight() {
  for (engine::RoutineHandle r : _powerupRoutines)
    if (IsRoutineRunning(r)) StopRoutine(r);
  _powerupRoutines.clear();
  // Cancelled tweens run no completion: the dynamite never goes off, no trail credits or
  // places anything.
  if (dynamiteSprite) {
    Tween::Cancel(*dynamiteSprite);
    dynamiteSprite->SetActive(false);
    // The rest position is known only after a first throw; before that the sprite has not been
    // moved by one.
    if (_dynamiteRest) dynamiteSprite->transform().SetPosition(*_dynamiteRest);
    dynamiteSprite->transform().SetLocalScale(Vec3(1.0f));
  }
  if (magnetAnimation) {
    magnetAnimation->SetActive(false);
    if (_magnetRest) magnetAnimation->transform().SetPosition(*_magnetRest);
  }
  for (SecretTrailController* trail : {secretTrail, rainbowTrail})
    if (trail && trail->secret) {
      Tween::Cancel(trail->secret->gameObject());
      trail->secret->gameObject().SetActive(false);
    }
  dynamiteInUse = false;
  magnetInUse = false;
  _dynamiteFlying = false;
  _magnetActivating = false;
  // The cancelled trails will never count themselves down, so the count is cleared by hand.
  _rainbowsInFlight = 0;
  _magnetsUncounted = 0;
}

engine::Routine GameController::_BlastLanding() {
  // The blast is a force: it moves the balls only when the next physics step runs, which a
  // 1/60-s frame may not have. Until then the dynamite holds off the game over.
  const double blastAt = engine().time().fixedTimeAsDouble();
  // The comparison is strict because an equal time means that no step has run since the blast.
  co_await engine::WaitUntil([this, blastAt] { return engine().time().fixedTimeAsDouble() > blastAt; });
  dynamiteInUse = false;
}

void GameController::ExplodeBalls() {
  // Only balls on the board are pushed; those waiting in the queue are not in this list.
  for (BallController* ball : activeBalls) ball->Explode(Vec2(0.0f), dynamiteForce);
}

// Runs in two halves of 0.5 s: after the first the front ball becomes a magnet and the stock goes
// down, after the second the animation is put away and the use is counted.
engine::Routine GameController::_Magnetize(PowerupType type) {
  std::vector<BallController*>& queue = shootableBalls;
  // Refused while an activation is under way: its ball is not a magnet yet for 0.5 s.
  if (queue.empty() || PowerupCount(type) < 1 || queue.front()->isMagnet || magnetInUse || _magnetActivating) co_return;
  // Set before the first wait, so that a second call during it is refused.
  _magnetActivating = true;
  const PowerupInfo& info = PowerupOf(type);
  AudioManager::instance->PlayClip(info.sound);
  Vec3 rest(0.0f);
  if (magnetAnimation) {
    magnetAnimation->SetActive(true);
    // Remembered on first use, so that EndPowerupsInFlight can put the animation back even when
    // this routine is stopped halfway.
    if (!_magnetRest) _magnetRest = magnetAnimation->transform().position();
    rest = *_magnetRest;
  }
  co_await engine::WaitForSeconds{0.5f};
  // The queue can have changed in the wait (a restart); the charge goes to whoever is first.
  const bool given = !queue.empty();
  if (given) {
    queue.front()->EnableMagnet();
    SetPowerupCount(type, PowerupCount(type) - 1);
    // Still set when the routine ends: no other magnet can start until it is cleared.
    magnetInUse = true;
    // Marks a magnet whose stock is taken but whose use is not yet in the statistics;
    // PowerupStocksToSave needs the difference.
    ++_magnetsUncounted;
  }
  _magnetActivating = false;
  co_await engine::WaitForSeconds{0.5f};
  if (magnetAnimation) {
    magnetAnimation->SetActive(false);
    magnetAnimation->transform().SetPosition(rest);
  }
  // A magnet that found no ball to go to was never used.
  if (given) {
    AddTo(stats, info.used, 1);
    _magnetsUncounted = std::max(0, _magnetsUncounted - 1);
  }
}

// Plays the sound, takes one from the stock and counts the use; no ball is touched.
void GameController::SpendPowerup(PowerupType type) {
  if (PowerupCount(type) < 1) return;
  const PowerupInfo& info = PowerupOf(type);
  AudioManager::instance->PlayClip(info.sound);
  SetPowerupCount(type, PowerupCount(type) - 1);
  AddTo(stats, info.used, 1);
}

// ---------------------------------------------------------------- rainbow ball

void GameController::PlaceRainbow() {
  // The meter is not tested here, so the caller must have made sure that it is full. The use is
  // counted and the meter emptied at once, while the ball comes only when the trail lands.
  stats.usedRainbows += 1;
  AudioManager::instance->PlayClip(AudioType::RainbowActivation);
  const Vec2 spot = PickFreeSpot();
  const Vec3 at(spot.x, spot.y, spawnLocation->position().z);
  DecreaseHealth(100.0f);
  // Raised before the trail starts, so a save made during its flight can return the charge.
  ++_rainbowsInFlight;
  auto appear = [this, at] {
    // Counted down before the pool is asked, so a missing ball does not leave a rainbow in flight
    // for good.
    _rainbowsInFlight = std::max(0, _rainbowsInFlight - 1);
    BallPool& pool = *ballPool;
    BallController* ball = pool.GetBall(pool.rainbowBallType);
    if (!ball) return;  // the pool said why
    ball->Init();
    // The ball stays a ghost while it pops in. It becomes rigid, at rest, only when the tween
    // completes.
    ball->BeGhost();
    engine::Transform& t = ball->transform();
    t.SetPosition(at);
    t.SetLocalEulerAngles(Vec3(90.0f, 0.0f, 0.0f));
    t.SetLocalScale(Vec3(1.0f));
    Tween::Scale(ball->gameObject(), 1.0f, 0.75f).SetEase(Ease::OutElastic).OnComplete([ball] {
      ball->BeRigid();
      ball->Shoot(Vec3(0.0f));
    });
    ball->shootable = false;
    activeBalls.push_back(ball);
  };
  const Vec3 from = rainbowPlace ? rainbowPlace->transform().position() : at;
  // The spot was chosen before the trail set out, so the ball appears exactly where the trail
  // ends. Without a trail it appears at once.
  if (rainbowTrail && rainbowTrail->secret) rainbowTrail->Go(from, at, 1.0f, appear);
  else appear();
}

void GameController::RainbowAnnounce() {
  if (!rainbowAnnouncerTxt) return;
  engine::RectTransform* pattern = rainbowPattern;
  engine::Text* announcer = rainbowAnnouncerTxt;
  // The stripe comes with its words, so it never crosses the board under another message.
  const float from = rainbowStripeFrom, to = rainbowStripeTo;
  // The callback takes copies of the pointers and stripe positions, so it does not depend on this
  // object when it runs.
  UIController::instance->Announce(announcer, 4.5f, [announcer, pattern, from, to] {
    engine::GameObject& text = announcer->gameObject();
    Tween::Cancel(text);
    text.transform().SetLocalScale(Vec3(0.3f));
    Tween::Scale(text, 1.0f, 0.7f).SetEase(Ease::OutElastic);
    Tween::Alpha(text, 1.0f, 0.1f);
    // The fade runs from 4 s to 5 s and so ends together with the stripe's 5 s sweep.
    Tween::Alpha(text, 0.0f, 1.0f).Delay(4.0f);
    if (pattern) {
      engine::GameObject& band = pattern->gameObject();
      const Vec3 p = band.transform().localPosition();
      // Only the height is swept: x is kept, and each announcement starts the stripe again from
      // its first height.
      band.transform().SetLocalPosition(Vec3(p.x, from, 0.0f));
      Tween::MoveLocalY(band, to, 5.0f).SetEase(Ease::OutSine);
    }
  });
}
