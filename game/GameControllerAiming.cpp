// The aiming members of GameController: the aim line, arrow and ghost ball while the player
// drags, and the shot that moves the launcher ball onto the board.
#include "game/GameController.h"

#include "audio/AudioManager.h"
#include "board/BallController.h"
#include "effects/AimLineController.h"
#include "effects/LineRenderer.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "services/AnalyticsController.h"
#include "ui/InputController.h"
#include "ui/TutorialController.h"

using engine::Vec2;
using engine::Vec3;

// Turns on the line and arrow but not the ghost ball, which UpdateAimLine shows only when its cast
// hits something. HideAimLine turns off all three.
void GameController::ShowAimLine() {
  if (aimLine) aimLine->gameObject().SetActive(true);
  if (aimArrow) aimArrow->SetActive(true);
  TutorialController& tutorial = *TutorialController::instance;
  // During the tutorial the intro objects and the aim line take turns: they go away here and
  // HideAimLine brings them back.
  if (tutorial.isInTutorial && tutorial.introTutorialObjects) tutorial.introTutorialObjects->SetActive(false);
}

void GameController::HideAimLine() {
  if (aimLine) aimLine->gameObject().SetActive(false);
  if (aimArrow) aimArrow->SetActive(false);
  if (aimGhost) aimGhost->SetActive(false);
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.isInTutorial && tutorial.introTutorialObjects) tutorial.introTutorialObjects->SetActive(true);
}

// Redraws the aim from the launcher: a circle cast finds what the ball would meet first, and the
// line, arrow and ghost are placed from that result. With no hit the line keeps its full length
// and the ghost is hidden.
void GameController::UpdateAimLine(Vec2 direction, float power) {
  // The same pull reaches three times as far in the tutorial.
  const float m = TutorialController::instance->isInTutorial ? 3.0f : 1.0f;
  const Vec3 s = spawnLocation->position();
  const Vec3 p0 = s + Vec3(direction.x, direction.y, 0.0f);
  Vec3 p1 = p0 + Vec3(direction.x, direction.y, s.z) * power * aimLineLength * m;
  const float dist = glm::length(p1 - p0);
  // Cleared before each cast so that it tells of the latest aim only. OnShoot reads it in the
  // tutorial to accept or refuse the shot.
  _currentlyAimingBall = false;
  const uint32_t mask = engine::Physics2D::LayerMask({GameController::kBallLayer, GameController::kWallLayer});
  // The swept circle has the ball's own radius, so a ball that would only graze its target is
  // still a hit, which a thin ray would miss.
  const auto hit = engine().physics().CircleCast(Vec2(p0), kBallRadius, direction, dist, mask);
  if (hit) {
    // One radius out from the contact point along the normal is where the ball's centre sits at
    // the moment of touching.
    const Vec2 c = hit->point + hit->normal * kBallRadius;
    if (aimGhost) {
      aimGhost->SetActive(true);
      aimGhost->transform().SetPosition(Vec3(c.x, c.y, s.z));
    }
    const Vec2 towards = c - Vec2(p0);
    const float length = glm::length(towards);
    // The line stops at the near edge of the ghost, one radius before its centre: with the centre
    // 2 units away and a radius of 0.5 it is 1.5 long. A cast that hits at its very start has no
    // direction to divide by, so the line shrinks to its start point.
    const Vec2 end = length > 1e-6f ? c - towards / length * kBallRadius : Vec2(p0);
    p1 = Vec3(end.x, end.y, 0.0f);
    if (hit->collider && hit->collider->gameObject().tag == "Ball") _currentlyAimingBall = true;
  } else if (aimGhost) {
    aimGhost->SetActive(false);
  }
  if (aimLine) aimLine->SetPositions(p0, p1);
  if (aimArrow) {
    aimArrow->transform().SetPosition(p1);
    // The board's y becomes z here, which keeps the forward vector at right angles to the up
    // vector. A zero direction cannot be normalized, so the arrow then keeps its last rotation.
    const Vec3 forward(direction.x, 0.0f, direction.y);
    if (glm::length(forward) > 1e-6f)
      aimArrow->transform().SetRotation(glm::quatLookAtLH(glm::normalize(forward), Vec3(0.0f, 1.0f, 0.0f)));
  }
  // The tiles run faster with a stronger pull: power 250 gives -2.5 and power 500 gives -5.
  if (aimLineTiler) aimLineTiler->textureTileSpeed = power / 500.0f * -5.0f;
}

// A refused shot returns before the ball, the queue or the counts are touched. An accepted one
// moves the ball from shootableBalls to activeBalls; activeBall still points at it afterwards, so
// it no longer matches the front of the queue and a second shot is refused.
void GameController::OnShoot(Vec2 direction, float power) {
  // Only the ball waiting at the launcher can be shot; from a shot until the next
  // arrangement there is none.
  if (shootableBalls.empty() || activeBall != shootableBalls.front()) return;
  TutorialController& tutorial = *TutorialController::instance;
  if (tutorial.isInTutorial) {
    // The tutorial accepts only a shot whose last aim update hit a ball.
    if (!_currentlyAimingBall) {
      AnalyticsController::instance->LogTutorialShootTry(false);
      tutorial.OnShotRefused();
      return;
    }
    AnalyticsController::instance->LogTutorialShootTry(true);
    tutorial.ProceedTutorial();
  }
  AudioManager::instance->PlayClip(AudioType::PlaceBall);
  // The size is read before the ball leaves the queue, so 1 means that this shot empties it.
  if (rewardedNextBall && rewardedNextBall->activeSelf() && shootableBalls.size() == 1) HideRewardedNextBall();
  const Vec2 v = direction * power * shootPower;
  BallController* ball = activeBall;
  // A ball shot while still gliding into the launcher starts from the launcher at full size.
  engine::GameObject& object = ball->gameObject();
  if (engine::Tween::IsTweening(object)) {
    // The tween has to go first, or it would overwrite the position and scale set next.
    engine::Tween::Cancel(object);
    object.transform().SetPosition(spawnLocation->position());
    object.transform().SetLocalScale(Vec3(1.0f));
    ball->EnableTrail();
  }
  ball->BeRigid();
  ball->Shoot(Vec3(v.x, v.y, 0.0f));
  ball->shootable = false;
  ball->isAvailable = false;
  RemoveBall(shootableBalls, ball);
  // OnMerged ignores balls that are not in this list, so the shot ball can merge only from here
  // on.
  activeBalls.push_back(ball);
  Invoke(&GameController::ArrangeShootableBalls, 0.15f);
  // The freed slot takes a banked ball once the shot ball has left the launcher.
  if (bankedBalls() > 0) Invoke(&GameController::TakeBankedBalls, 0.15f);
  currentBallCount -= 1;
  UpdateCurrentBallCountTxt();
  _didFirstShot = true;
  ++shotCount;
  InputController::instance->DisableInputs();
  // OnMerged uses this to tell the ball that was shot from the one it ran into.
  previouslyActiveBall = ball;
  // -1 means no theme is recorded yet, so the start is logged once, with the first accepted shot.
  if (stats.startingTheme == -1) {
    stats.startingTheme = int(activeTheme());
    AnalyticsController::instance->LogGameStarted(activeTheme());
  }
}

void GameController::ProceedDelayed() { TutorialController::instance->ProceedTutorial(); }
