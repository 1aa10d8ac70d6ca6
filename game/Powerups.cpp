#include "game/Powerups.h"

#include <algorithm>
#include <string>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Random.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "game/GameController.h"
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
  Tween::Cancel(*icon);
  Tween::Scale(*icon, 1.15f, 0.25f).SetEase(Ease::InOutSine).Loops(2, engine::LoopType::PingPong);
}

Vec3 PositionOf(const engine::GameObject* place) { return place ? place->transform().position() : Vec3(0.0f); }

void AddTo(SessionStats& stats, int SessionStats::*counter, int by) {
  if (counter) stats.*counter += by;
}

}  // namespace

Powerups::Powerups(GameController* game) : _game(game) {
  for (const PowerupInfo& p : kPowerups) Slot(p.type).frequency = p.frequency;
}

// ---------------------------------------------------------------- stocks

void Powerups::SetCount(PowerupType type, int value) {
  Slot(type).count = value;
  UIController::instance->SetPowerupCountTxt(type, value);
}

PowerupCounts Powerups::Stocks() const {
  PowerupCounts counts;
  for (const PowerupInfo& p : kPowerups) counts[p.type] = Count(p.type);
  return counts;
}

void Powerups::ResetStocks() {
  for (const PowerupInfo& p : kPowerups) SetCount(p.type, Slot(p.type).startingCount);
}

void Powerups::RestoreStocks(const PowerupCounts& saved) {
  for (const PowerupInfo& p : kPowerups) SetCount(p.type, std::clamp(saved[p.type], 0, GameSaveData::kMaxStock));
}

PowerupCounts Powerups::StocksToSave(SessionStats& stats, float& health) const {
  PowerupCounts counts = Stocks();
  for (const PowerupInfo& p : kPowerups) {
    int back = 0, uncount = 0;
    switch (p.use) {
      case PowerupUse::Throw:
        back = uncount = _dynamiteFlying ? 1 : 0;
        break;
      case PowerupUse::Magnetize:
        for (const BallController* b : _game->shootableBalls) back += b->isMagnet ? 1 : 0;
        uncount = std::max(0, back - _magnetsUncounted);
        break;
      case PowerupUse::Spend:
        break;
    }
    counts[p.type] += back;
    if (p.used) stats.*p.used = std::max(0, stats.*p.used - uncount);
  }
  if (_rainbowsInFlight > 0) {
    health = std::min(100.0f, health + 100.0f * float(_rainbowsInFlight));
    stats.usedRainbows = std::max(0, stats.usedRainbows - _rainbowsInFlight);
  }
  return counts;
}

// ---------------------------------------------------------------- pickups

void Powerups::PlaceCollectable(int type) {
  const Vec2 spot = _game->PickFreeSpot();
  CollectableController* pickup = _game->powerupPool->GetCollectable(type);
  if (!pickup) return;  // the pool said why; this pickup is skipped
  pickup->Init();
  pickup->Show(_game->powerupDuration);
  pickup->transform().SetPosition(Vec3(spot.x, spot.y, 0.0f));
}

void Powerups::OnPowerupPicked(CollectableController* p) {
  AudioManager::instance->PlayRandom(kCollectSounds);
  const Vec3 at = p->transform().position();
  if (p->type != 0) {
    _game->EarnBall();
    _game->BallAnnounce(at, "Ball +1");
    _game->stats.collectedExtraBalls += 1;
    return;
  }
  // Each power-up takes its share of the draws in table order; a draw beyond the shares
  // sends the trail to the origin.
  const int r = _game->engine().random().Range(0, 100);
  Vec3 destination(0.0f);
  float upTo = 0.0f;
  for (const PowerupInfo& info : kPowerups) {
    upTo += Slot(info.type).frequency;
    if (float(r) < upTo) {
      destination = PositionOf(Slot(info.type).place);
      break;
    }
  }
  // The trail's landing names the power-up: the first whose counter is there, else the last.
  auto credit = [this, destination] {
    PowerupType type = kPowerups.back().type;
    for (const PowerupInfo& info : kPowerups) {
      const Vec3 d = destination - PositionOf(Slot(info.type).place);
      if (glm::dot(d, d) < 1e-10f) {
        type = info.type;
        break;
      }
    }
    Credit(type);
    ShowPowerupTutorialIfEligible();
  };
  SecretTrailController* trail = _game->secretTrail;
  if (trail && trail->secret) trail->Go(at, destination, 1.0f, credit);
  else credit();
  if (!TutorialController::instance->powerupTutorialPassed()) InputController::instance->DisableInputs();
}

void Powerups::Credit(PowerupType type) {
  SetCount(type, Count(type) + 1);
  PulseIcon(Slot(type).icon);
  AddTo(_game->stats, PowerupOf(type).collected, 1);
}

void Powerups::ShowPowerupTutorialIfEligible() {
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.powerupTutorialPassed()) return;
  // The card goes up first, so the full meter's celebration waits until it is tapped away.
  tutorial.ShowPowerupTutorial();
  for (const PowerupInfo& p : kPowerups) SetCount(p.type, 1);
  _game->IncreaseHealth(100.0f);
  for (const PowerupInfo& p : kPowerups) AddTo(_game->stats, p.collected, 1);
}

// ---------------------------------------------------------------- uses

void Powerups::Use(PowerupType type) {
  switch (PowerupOf(type).use) {
    case PowerupUse::Throw: Throw(type); return;
    case PowerupUse::Magnetize: Track(_game->StartRoutine(_Magnetize(type))); return;
    case PowerupUse::Spend: Spend(type); return;
  }
}

bool Powerups::AnyUsable() const {
  const GameController& gc = *_game;
  if (gc.isEligibleForRainbow()) return true;
  for (const PowerupInfo& p : kPowerups) {
    if (Count(p.type) < 1) continue;
    switch (p.use) {
      case PowerupUse::Throw:
        if (!gc.dynamiteInUse && !gc.activeBalls.empty()) return true;
        break;
      case PowerupUse::Magnetize:
        if (!gc.shootableBalls.empty() && !gc.magnetInUse) return true;
        break;
      case PowerupUse::Spend:
        break;
    }
  }
  return false;
}

void Powerups::Throw(PowerupType type) {
  GameController& gc = *_game;
  if (gc.dynamiteInUse || Count(type) < 1) return;
  const PowerupInfo& info = PowerupOf(type);
  AddTo(gc.stats, info.used, 1);
  gc.dynamiteInUse = true;
  if (!gc.dynamiteSprite) {
    SetCount(type, Count(type) - 1);
    ExplodeBalls();
    Track(gc.StartRoutine(_BlastLanding()));
    return;
  }
  engine::GameObject& sprite = *gc.dynamiteSprite;
  sprite.SetActive(true);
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
  Tween::Scale(sprite, 4.0f, 0.75f).SetEase(Ease::OutSine).Loops(4, engine::LoopType::PingPong);
  const AudioType sound = info.sound;
  Tween::Move(sprite, Vec3(0.0f, 0.0f, start.z), 1.5f).SetEase(Ease::InOutSine).OnComplete([this, target, start, sound] {
    AudioManager::instance->PlayClip(sound);
    target->SetActive(false);
    target->transform().SetPosition(start);
    _dynamiteFlying = false;
    ExplodeBalls();
    if (_game->dynamiteParticle) _game->dynamiteParticle->Play();
    Track(_game->StartRoutine(_BlastLanding()));
  });
  _dynamiteFlying = true;
  SetCount(type, Count(type) - 1);
}

void Powerups::Track(engine::RoutineHandle routine) {
  std::erase_if(_running, [this](engine::RoutineHandle r) { return !_game->IsRoutineRunning(r); });
  if (_game->IsRoutineRunning(routine)) _running.push_back(routine);
}

void Powerups::EndInFlight() {
  GameController& gc = *_game;
  for (engine::RoutineHandle r : _running)
    if (gc.IsRoutineRunning(r)) gc.StopRoutine(r);
  _running.clear();
  // Cancelled tweens run no completion: the dynamite never goes off, no trail credits or
  // places anything.
  if (gc.dynamiteSprite) {
    Tween::Cancel(*gc.dynamiteSprite);
    gc.dynamiteSprite->SetActive(false);
    if (_dynamiteRest) gc.dynamiteSprite->transform().SetPosition(*_dynamiteRest);
    gc.dynamiteSprite->transform().SetLocalScale(Vec3(1.0f));
  }
  if (gc.magnetAnimation) {
    gc.magnetAnimation->SetActive(false);
    if (_magnetRest) gc.magnetAnimation->transform().SetPosition(*_magnetRest);
  }
  for (SecretTrailController* trail : {gc.secretTrail, gc.rainbowTrail})
    if (trail && trail->secret) {
      Tween::Cancel(trail->secret->gameObject());
      trail->secret->gameObject().SetActive(false);
    }
  gc.dynamiteInUse = false;
  gc.magnetInUse = false;
  _dynamiteFlying = false;
  _magnetActivating = false;
  _rainbowsInFlight = 0;
  _magnetsUncounted = 0;
}

engine::Routine Powerups::_BlastLanding() {
  // The blast is a force: it moves the balls only when the next physics step runs, which a
  // 1/60-s frame may not have. Until then the dynamite holds off the game over.
  const double blastAt = _game->engine().time().fixedTimeAsDouble();
  co_await engine::WaitUntil([this, blastAt] { return _game->engine().time().fixedTimeAsDouble() > blastAt; });
  _game->dynamiteInUse = false;
}

void Powerups::ExplodeBalls() {
  for (BallController* ball : _game->activeBalls) ball->Explode(Vec2(0.0f), _game->dynamiteForce);
}

engine::Routine Powerups::_Magnetize(PowerupType type) {
  GameController& gc = *_game;
  std::vector<BallController*>& queue = gc.shootableBalls;
  // Refused while an activation is under way: its ball is not a magnet yet for 0.5 s.
  if (queue.empty() || Count(type) < 1 || queue.front()->isMagnet || gc.magnetInUse || _magnetActivating) co_return;
  _magnetActivating = true;
  const PowerupInfo& info = PowerupOf(type);
  AudioManager::instance->PlayClip(info.sound);
  Vec3 rest(0.0f);
  if (gc.magnetAnimation) {
    gc.magnetAnimation->SetActive(true);
    if (!_magnetRest) _magnetRest = gc.magnetAnimation->transform().position();
    rest = *_magnetRest;
  }
  co_await engine::WaitForSeconds{0.5f};
  // The queue can have changed in the wait (a restart); the charge goes to whoever is first.
  const bool given = !queue.empty();
  if (given) {
    queue.front()->EnableMagnet();
    SetCount(type, Count(type) - 1);
    gc.magnetInUse = true;
    ++_magnetsUncounted;
  }
  _magnetActivating = false;
  co_await engine::WaitForSeconds{0.5f};
  if (gc.magnetAnimation) {
    gc.magnetAnimation->SetActive(false);
    gc.magnetAnimation->transform().SetPosition(rest);
  }
  // A magnet that found no ball to go to was never used.
  if (given) {
    AddTo(gc.stats, info.used, 1);
    _magnetsUncounted = std::max(0, _magnetsUncounted - 1);
  }
}

void Powerups::Spend(PowerupType type) {
  if (Count(type) < 1) return;
  const PowerupInfo& info = PowerupOf(type);
  AudioManager::instance->PlayClip(info.sound);
  SetCount(type, Count(type) - 1);
  AddTo(_game->stats, info.used, 1);
}

// ---------------------------------------------------------------- rainbow ball

void Powerups::PlaceRainbow() {
  GameController& gc = *_game;
  gc.stats.usedRainbows += 1;
  AudioManager::instance->PlayClip(AudioType::RainbowActivation);
  const Vec2 spot = gc.PickFreeSpot();
  const Vec3 at(spot.x, spot.y, gc.spawnLocation->position().z);
  gc.DecreaseHealth(100.0f);
  ++_rainbowsInFlight;
  auto appear = [this, at] {
    _rainbowsInFlight = std::max(0, _rainbowsInFlight - 1);
    BallPool& pool = *_game->ballPool;
    BallController* ball = pool.GetBall(pool.rainbowBallType);
    if (!ball) return;  // the pool said why
    ball->Init();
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
    _game->activeBalls.push_back(ball);
  };
  const Vec3 from = gc.rainbowPlace ? gc.rainbowPlace->transform().position() : at;
  if (gc.rainbowTrail && gc.rainbowTrail->secret) gc.rainbowTrail->Go(from, at, 1.0f, appear);
  else appear();
}

void Powerups::RainbowAnnounce() {
  GameController& gc = *_game;
  if (!gc.rainbowAnnouncerTxt) return;
  engine::RectTransform* pattern = gc.rainbowPattern;
  engine::Text* announcer = gc.rainbowAnnouncerTxt;
  // The stripe comes with its words, so it never crosses the board under another message.
  UIController::instance->Announce(announcer, 4.5f, [announcer, pattern] {
    engine::GameObject& text = announcer->gameObject();
    Tween::Cancel(text);
    text.transform().SetLocalScale(Vec3(0.3f));
    Tween::Scale(text, 1.0f, 0.7f).SetEase(Ease::OutElastic);
    Tween::Alpha(text, 1.0f, 0.1f);
    Tween::Alpha(text, 0.0f, 1.0f).Delay(4.0f);
    if (pattern) {
      engine::GameObject& band = pattern->gameObject();
      const Vec3 p = band.transform().localPosition();
      band.transform().SetLocalPosition(Vec3(p.x, 500.0f, 0.0f));
      Tween::MoveLocalY(band, -800.0f, 5.0f).SetEase(Ease::OutSine);
    }
  });
}
