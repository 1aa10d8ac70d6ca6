#include <algorithm>
#include <string>

#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/CanvasGroup.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Json.h"
#include "engine/Random.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/Transform.h"
#include "engine/Tween.h"
#include "game/GameController.h"
#include "powerups/CollectableController.h"
#include "powerups/CollectablePool.h"
#include "presentation/AudioManager.h"
#include "presentation/InputController.h"
#include "presentation/ParticleEffect.h"
#include "presentation/SecretTrailController.h"
#include "presentation/TutorialController.h"
#include "presentation/UIController.h"

using engine::Ease;
namespace Tween = engine::Tween;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr Vec2 kSpotMin{-4.85f, -4.0f};
constexpr Vec2 kSpotMax{4.85f, 5.6f};
constexpr int kSpotTries = 100;
constexpr AudioType kCollectSounds[] = {AudioType::Collect1, AudioType::Collect2};

// Resets the icon and pulses it once there and back.
void PulseIcon(engine::GameObject* icon) {
  if (!icon) return;
  icon->transform().SetLocalScale(Vec3(1.0f));
  Tween::Cancel(*icon);
  Tween::Scale(*icon, 1.15f, 0.25f).SetEase(Ease::InOutSine).Loops(2, engine::LoopType::PingPong);
}

}  // namespace

Vec2 GameController::PickFreeSpot() {
  Vec2 spot(0.0f);
  for (int i = 0; i < kSpotTries; ++i) {
    spot.x = engine().random().Range(kSpotMin.x, kSpotMax.x);
    spot.y = engine().random().Range(kSpotMin.y, kSpotMax.y);
    if (!IsThereABall(spot)) break;
  }
  return spot;
}

// ---------------------------------------------------------------- pickups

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
  if (p->type != 0) {
    PlaceZeroBall();
    BallAnnounce(at, "Ball +1");
    stats.collectedExtraBalls += 1;
    return;
  }
  const int r = engine().random().Range(0, 100);
  Vec3 destination(0.0f);
  if (float(r) < dynamiteFrequency) destination = dynamitePlace->transform().position();
  else if (float(r) < dynamiteFrequency + magnetFrequency) destination = magnetPlace->transform().position();
  auto credit = [this, destination] {
    const Vec3 d = destination - dynamitePlace->transform().position();
    if (glm::dot(d, d) < 1e-10f) {
      SetDynamiteCount(dynamiteCount() + 1);
      PulseIcon(dynamiteIconParent);
      stats.collectedBombs += 1;
    } else {
      PulseIcon(magnetIconParent);
      SetMagnetCount(magnetCount() + 1);
      stats.collectedMagnets += 1;
    }
    ShowPowerupTutorialIfEligible();
  };
  if (secretTrail && secretTrail->secret) secretTrail->Go(at, destination, 1.0f, credit);
  else credit();
  if (!TutorialController::instance->powerupTutorialPassed()) InputController::instance->DisableInputs();
}

// ---------------------------------------------------------------- dynamite and magnet

void GameController::UseDynamite() {
  if (dynamiteInUse || dynamiteCount() < 1) return;
  stats.usedBombs += 1;
  dynamiteInUse = true;
  if (!dynamiteSprite) {
    SetDynamiteCount(dynamiteCount() - 1);
    ExplodeBalls();
    StartRoutine(_BlastLanding());
    return;
  }
  engine::GameObject& sprite = *dynamiteSprite;
  sprite.SetActive(true);
  const Vec3 start = sprite.transform().position();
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
  Tween::Move(sprite, Vec3(0.0f, 0.0f, start.z), 1.5f).SetEase(Ease::InOutSine).OnComplete([this, target, start] {
    AudioManager::instance->PlayClip(AudioType::Explode);
    target->SetActive(false);
    target->transform().SetPosition(start);
    _dynamiteFlying = false;
    ExplodeBalls();
    if (dynamiteParticle) dynamiteParticle->Play();
    StartRoutine(_BlastLanding());
  });
  _dynamiteFlying = true;
  SetDynamiteCount(dynamiteCount() - 1);
}

engine::Routine GameController::_BlastLanding() {
  // The blast is a force: it moves the balls only when the next physics step runs, which a
  // 1/60-s frame may not have. Until then the dynamite holds off the game over.
  const double blastAt = engine().time().fixedTimeAsDouble();
  co_await engine::WaitUntil([this, blastAt] { return engine().time().fixedTimeAsDouble() > blastAt; });
  dynamiteInUse = false;
}

void GameController::ExplodeBalls() {
  for (BallController* ball : activeBalls) ball->Explode(Vec2(0.0f), dynamiteForce);
}

void GameController::UseMagnet() { StartRoutine(_UseMagnet()); }

engine::Routine GameController::_UseMagnet() {
  // Refused while an activation is under way: its ball is not a magnet yet for 0.5 s.
  if (shootableBalls.empty() || magnetCount() < 1 || shootableBalls.front()->isMagnet || magnetInUse ||
      _magnetActivating)
    co_return;
  _magnetActivating = true;
  AudioManager::instance->PlayClip(AudioType::MagnetActivation);
  Vec3 rest(0.0f);
  if (magnetAnimation) {
    magnetAnimation->SetActive(true);
    rest = magnetAnimation->transform().position();
  }
  co_await engine::WaitForSeconds{0.5f};
  // The queue can have changed in the wait (a restart); the charge goes to whoever is first.
  const bool given = !shootableBalls.empty();
  if (given) {
    shootableBalls.front()->EnableMagnet();
    SetMagnetCount(magnetCount() - 1);
    magnetInUse = true;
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
    stats.usedMagnets += 1;
    _magnetsUncounted = std::max(0, _magnetsUncounted - 1);
  }
}

// ---------------------------------------------------------------- rainbow ball

void GameController::PlaceRainbow() {
  stats.usedRainbows += 1;
  AudioManager::instance->PlayClip(AudioType::RainbowActivation);
  const Vec2 spot = PickFreeSpot();
  const Vec3 at(spot.x, spot.y, spawnLocation->position().z);
  DecreaseHealth(100.0f);
  ++_rainbowsInFlight;
  auto appear = [this, at] {
    _rainbowsInFlight = std::max(0, _rainbowsInFlight - 1);
    BallController* ball = ballPool->GetBall(ballPool->rainbowBallType);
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
    activeBalls.push_back(ball);
  };
  const Vec3 from = rainbowPlace ? rainbowPlace->transform().position() : at;
  if (rainbowTrail && rainbowTrail->secret) rainbowTrail->Go(from, at, 1.0f, appear);
  else appear();
}

void GameController::RainbowAnnounce() {
  if (rainbowAnnouncerTxt) {
    engine::GameObject& text = rainbowAnnouncerTxt->gameObject();
    Tween::Cancel(text);
    text.transform().SetLocalScale(Vec3(0.3f));
    Tween::Scale(text, 1.0f, 0.7f).SetEase(Ease::OutElastic);
    Tween::Alpha(text, 1.0f, 0.1f);
    Tween::Alpha(text, 0.0f, 1.0f).Delay(4.0f);
  }
  if (rainbowPattern) {
    engine::GameObject& band = rainbowPattern->gameObject();
    const Vec3 p = band.transform().localPosition();
    band.transform().SetLocalPosition(Vec3(p.x, 500.0f, 0.0f));
    Tween::MoveLocalY(band, -800.0f, 5.0f).SetEase(Ease::OutSine);
  }
}

// ---------------------------------------------------------------- tutorials

void GameController::PlaceTutorialBall() {
  BallController* ball = ballPool->GetBall(0);
  if (!ball) return;  // the pool said why; the intro runs without its ball
  const Vec3 s = spawnLocation->position();
  ball->transform().SetPosition(Vec3(s.x, 2.5f, s.z));
  ball->Init();
  ball->BeRigid();
  ball->Shoot(Vec3(0.0f));
  if (ball->shield) ball->shield->SetActive(false);
  ball->shootable = false;
  activeBalls.push_back(ball);
  ball->transform().SetLocalScale(Vec3(1.0f));
}

void GameController::ShowPowerupTutorialIfEligible() {
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.powerupTutorialPassed()) return;
  SetDynamiteCount(1);
  SetMagnetCount(1);
  IncreaseHealth(100.0f);
  stats.collectedBombs += 1;
  stats.collectedMagnets += 1;
  tutorial.ShowPowerupTutorial();
}
