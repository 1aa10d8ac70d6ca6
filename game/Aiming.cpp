#include "game/Aiming.h"

#include "game/GameControllerShared.h"

using namespace gamecontroller;

void Aiming::ShowAimLine() {
  if (_game.aimLine) _game.aimLine->gameObject().SetActive(true);
  if (_game.aimArrow) _game.aimArrow->SetActive(true);
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.isInTutorial && tutorial.introTutorialObjects) tutorial.introTutorialObjects->SetActive(false);
}

void Aiming::HideAimLine() {
  if (_game.aimLine) _game.aimLine->gameObject().SetActive(false);
  if (_game.aimArrow) _game.aimArrow->SetActive(false);
  if (_game.aimGhost) _game.aimGhost->SetActive(false);
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.isInTutorial && tutorial.introTutorialObjects) tutorial.introTutorialObjects->SetActive(true);
}

void Aiming::UpdateAimLine(Vec2 direction, float power) {
  GameController& g = _game;
  const float m = TutorialController::instance->isInTutorial ? 3.0f : 1.0f;
  const Vec3 s = g.spawnLocation->position();
  const Vec3 p0 = s + Vec3(direction.x, direction.y, 0.0f);
  Vec3 p1 = p0 + Vec3(direction.x, direction.y, s.z) * power * g.aimLineLength * m;
  const float dist = glm::length(p1 - p0);
  _currentlyAimingBall = false;
  const uint32_t mask = engine::Physics2D::LayerMask({GameController::kBallLayer, GameController::kWallLayer});
  const auto hit = g.engine().physics().CircleCast(Vec2(p0), kBallRadius, direction, dist, mask);
  if (hit) {
    const Vec2 c = hit->point + hit->normal * kBallRadius;
    if (g.aimGhost) {
      g.aimGhost->SetActive(true);
      g.aimGhost->transform().SetPosition(Vec3(c.x, c.y, s.z));
    }
    const Vec2 towards = c - Vec2(p0);
    const float length = glm::length(towards);
    const Vec2 end = length > 1e-6f ? c - towards / length * kBallRadius : Vec2(p0);
    p1 = Vec3(end.x, end.y, 0.0f);
    if (hit->collider && hit->collider->gameObject().tag == "Ball") _currentlyAimingBall = true;
  } else if (g.aimGhost) {
    g.aimGhost->SetActive(false);
  }
  if (g.aimLine) g.aimLine->SetPositions(p0, p1);
  if (g.aimArrow) {
    g.aimArrow->transform().SetPosition(p1);
    const Vec3 forward(direction.x, 0.0f, direction.y);
    if (glm::length(forward) > 1e-6f)
      g.aimArrow->transform().SetRotation(glm::quatLookAtLH(glm::normalize(forward), Vec3(0.0f, 1.0f, 0.0f)));
  }
  if (g.aimLineTiler) g.aimLineTiler->textureTileSpeed = power / 500.0f * -5.0f;
}

void Aiming::OnShoot(Vec2 direction, float power) {
  GameController& g = _game;
  // Only the ball waiting at the launcher can be shot; from a shot until the next
  // arrangement there is none.
  if (g.shootableBalls.empty() || g.activeBall != g.shootableBalls.front()) return;
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.isInTutorial) {
    if (!_currentlyAimingBall) {
      AnalyticsController::instance->LogTutorialShootTry(false);
      tutorial.OnShotRefused();
      return;
    }
    AnalyticsController::instance->LogTutorialShootTry(true);
    tutorial.ProceedTutorial();
  }
  AudioManager::instance->PlayClip(AudioType::PlaceBall);
  if (g.rewardedNextBall && g.rewardedNextBall->activeSelf() && g.shootableBalls.size() == 1) g.HideRewardedNextBall();
  const Vec2 v = direction * power * g.shootPower;
  BallController* ball = g.activeBall;
  // A ball shot while still gliding into the launcher starts from the launcher at full size.
  engine::GameObject& object = ball->gameObject();
  if (engine::Tween::IsTweening(object)) {
    engine::Tween::Cancel(object);
    object.transform().SetPosition(g.spawnLocation->position());
    object.transform().SetLocalScale(Vec3(1.0f));
    ball->EnableTrail();
  }
  ball->BeRigid();
  ball->Shoot(Vec3(v.x, v.y, 0.0f));
  ball->shootable = false;
  ball->isAvailable = false;
  Remove(g.shootableBalls, ball);
  g.activeBalls.push_back(ball);
  g.Invoke(&GameController::ArrangeShootableBalls, 0.15f);
  // The freed slot takes a banked ball once the shot ball has left the launcher.
  if (g.bankedBalls() > 0) g.Invoke(&GameController::TakeBankedBalls, 0.15f);
  g.currentBallCount -= 1;
  g.UpdateCurrentBallCountTxt();
  _didFirstShot = true;
  ++g.shotCount;
  InputController::instance->DisableInputs();
  g.previouslyActiveBall = ball;
  if (g.stats.startingTheme == -1) {
    g.stats.startingTheme = int(g.activeTheme());
    AnalyticsController::instance->LogGameStarted(g.activeTheme());
  }
}

void Aiming::ProceedDelayed() { TutorialController::instance->ProceedTutorial(); }
