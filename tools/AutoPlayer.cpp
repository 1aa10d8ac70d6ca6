#include "tools/AutoPlayer.h"

#include <algorithm>
#include <cmath>

#include "ads/AdManager.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/physics/Collider2D.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/platform/Input.h"
#include "engine/ui/Image.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "game/GameController.h"
#include "ui/InputController.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"

using engine::Vec2;

namespace {
constexpr int kDragFrames = 4;
constexpr float kBallRadius = 0.5f;
}  // namespace

AutoPlayer::AutoPlayer(const AutoPlayer& other)
    : ComponentT(other),
      aim(other.aim),
      randomShotInterval(other.randomShotInterval),
      randomMinAngle(other.randomMinAngle),
      randomMaxAngle(other.randomMaxAngle),
      randomMinPower(other.randomMinPower),
      randomMaxPower(other.randomMaxPower),
      gamesToPlay(other.gamesToPlay),
      maxSettleSeconds(other.maxSettleSeconds),
      arrivalSpeed(other.arrivalSpeed),
      crowdedBoard(other.crowdedBoard),
      onGameFinished(other.onGameFinished) {}

void AutoPlayer::Awake() {
  _random.Seed(engine().seed() ^ 0xA07B0751ull);
  acceptOffers = engine().settings().GetBool("ads.botAcceptsOffers", acceptOffers);
}

bool AutoPlayer::AnswerOffers() {
  UIController* ui = UIController::instance;
  if (!ui) return false;
  if (ui->headstart.panel && ui->headstart.panel->gameObject().activeInHierarchy()) {
    // Read the offer once it has popped in: a tap while it still grows lands on the wrong button.
    if (ui->headstart.popup && engine::Tween::IsTweening(*ui->headstart.popup)) return true;
    engine::GameObject* button =
        ui->headstart.panel->gameObject().FindInChildren(acceptOffers ? "HeadstartWatchButton" : "HeadstartDeclineButton");
    return TapWidget(button);
  }
  const bool bubble = ui->nextBallOffer.button && ui->nextBallOffer.button->gameObject().activeInHierarchy();
  if (!bubble) _nextBallTaken = false;
  if (acceptOffers && bubble && !_nextBallTaken) {
    _nextBallTaken = TapWidget(&ui->nextBallOffer.button->gameObject());
    return _nextBallTaken;
  }
  return false;
}

void AutoPlayer::Update() {
  GameController* game = GameController::instance;
  InputController* input = InputController::instance;
  if (!game || !input) return;
  if (gamesToPlay > 0 && _gamesFinished >= gamesToPlay) {
    // The last game is over for good once the panel has closed it.
    if (_phase == Phase::Tapping) {
      engine().input().PointerUp(_tapAt);
      _phase = Phase::Idle;
    } else if (UIController::instance && UIController::instance->gameOver.adSkipped) {
      engine().RequestQuit();
    }
    return;
  }
  const double now = engine().time().timeAsDouble();
  if (game->state == GameState::Game) _continueTried = false;
  if (game->state == GameState::Game && !_inGame) {
    _inGame = true;
    _resultTaken = false;
    _gameStartedAt = now;
    _lastShotAt = now;
  }
  if (_phase == Phase::Tapping) {
    engine().input().PointerUp(_tapAt);
    _phase = Phase::Idle;
    return;
  }
  if (game->state == GameState::GameOver) {
    if (_phase != Phase::Idle) {
      engine().input().PointerUp(_pullTo);
      _phase = Phase::Idle;
    }
    FinishGame();
    return;
  }
  // A video plays to its end by itself; offers are answered before the next shot.
  if (AdManager::instance && AdManager::instance->isAdOnScreen()) return;
  if (_phase == Phase::Idle && AnswerOffers()) return;
  // The power-up overlay holds input until it is tapped away.
  if (TutorialController* tutorial = TutorialController::instance;
      tutorial && tutorial->powerupTutorial && tutorial->powerupTutorial->activeInHierarchy()) {
    if (_phase != Phase::Idle) {
      engine().input().PointerUp(_pullTo);
      _phase = Phase::Idle;
    } else {
      TapWidget(tutorial->powerupTutorial);
    }
    return;
  }
  engine::Input& pointer = engine().input();
  switch (_phase) {
    case Phase::Pressed:
    case Phase::Dragging: {
      if (!input->inputsAllowed) {  // the game took input away mid-drag
        pointer.PointerUp(_pullTo);
        _phase = Phase::Idle;
        break;
      }
      ++_dragFrame;
      if (_dragFrame <= kDragFrames) {
        pointer.PointerMove(_pullFrom + (_pullTo - _pullFrom) * (float(_dragFrame) / float(kDragFrames)));
        _phase = Phase::Dragging;
      } else {
        pointer.PointerUp(_pullTo);
        ++_shotsReleased;
        _lastShotAt = now;
        _phase = Phase::Idle;
        _readySince = -1.0;
      }
      break;
    }
    case Phase::Tapping:
      break;
    case Phase::Idle: {
      const bool ready = game->state == GameState::Game && input->inputsAllowed && !game->shootableBalls.empty() &&
                         game->activeBall == game->shootableBalls.front() &&
                         !engine::Tween::IsTweening(game->activeBall->gameObject());
      if (!ready) {
        _readySince = -1.0;
        break;
      }
      if (aim == Aim::Random) {
        // A beginner shoots on a beat, whether or not the board has settled.
        if (now - _lastShotAt >= double(randomShotInterval)) BeginRandomShot();
        break;
      }
      if (_readySince < 0.0) _readySince = now;
      // The head-start offer comes a second into a game, before the first shot.
      if (acceptOffers && now - _gameStartedAt < 1.25) break;
      if (game->ballPool->IsBallsMoving() && now - _readySince < double(maxSettleSeconds)) break;
      if (UsePowerups()) break;
      BeginShot();
      break;
    }
  }
}

bool AutoPlayer::PlanShot(Vec2& direction, float& power) {
  GameController& game = *GameController::instance;
  InputController& input = *InputController::instance;
  if (!game.activeBall || !game.spawnLocation) return false;
  const Vec2 launcher(game.spawnLocation->position());
  game.FindBallsOfType(game.activeBall->ballType, _candidates);
  const uint32_t mask = engine::Physics2D::LayerMask({GameController::kBallLayer, GameController::kWallLayer});
  float bestDistance = 0.0f;
  BallController* best = nullptr;
  for (BallController* target : _candidates) {
    const Vec2 at(target->gameObject().transform().position());
    const Vec2 towards = at - launcher;
    const float distance = glm::length(towards);
    if (distance < 1e-3f) continue;
    const Vec2 dir = towards / distance;
    if (dir.y < 0.05f) continue;  // a shot must leave upwards
    const Vec2 p0 = launcher + dir;
    const auto hit = engine().physics().CircleCast(p0, kBallRadius, dir, distance, mask);
    if (!hit || !hit->collider || &hit->collider->gameObject() != &target->gameObject()) continue;
    if (!best || distance < bestDistance) {
      best = target;
      bestDistance = distance;
      direction = dir;
    }
  }
  if (!best) return false;
  const float drag = game.activeBall->rb ? game.activeBall->rb->linearDrag() : 1.0f;
  // Drag slows a ball by drag x speed: it runs (v0 - v) / drag before slowing to v.
  const float travel = std::max(0.0f, bestDistance - 2.0f * kBallRadius);
  power = (travel * drag + arrivalSpeed) / std::max(game.shootPower, 1e-3f);
  power = std::clamp(power, input.shootThreshold * 2.0f, input.maxAllowedPower);
  return true;
}

void AutoPlayer::BeginShot() {
  InputController& input = *InputController::instance;
  Vec2 direction(0.0f, 1.0f);
  float power = 0.0f;
  GameController& game = *GameController::instance;
  if (!PlanShot(direction, power) && game.activeBall->isMagnet &&
      (game.FindBallsOfType(game.activeBall->ballType, _candidates), !_candidates.empty())) {
    // A magnet ball only has to come near its partner: the pull does the rest.
    const Vec2 towards = Vec2(_candidates.front()->transform().position()) - Vec2(game.spawnLocation->position());
    if (towards.y > 0.05f) {
      direction = glm::normalize(towards);
      power = 0.6f * input.maxAllowedPower;
    }
  }
  if (power <= 0.0f) {
    const float degrees = _random.Range(25.0f, 155.0f);
    direction = Vec2(std::cos(degrees * engine::kDeg2Rad), std::sin(degrees * engine::kDeg2Rad));
    power = _random.Range(0.3f, 0.8f) * input.maxAllowedPower;
  }
  Pull(direction, power);
}

void AutoPlayer::BeginRandomShot() {
  const InputController& input = *InputController::instance;
  const float degrees = _random.Range(randomMinAngle, randomMaxAngle);
  const float power = _random.Range(randomMinPower, randomMaxPower) * input.maxAllowedPower;
  Pull(Vec2(std::cos(degrees * engine::kDeg2Rad), std::sin(degrees * engine::kDeg2Rad)), power);
}

void AutoPlayer::Pull(Vec2 direction, float power) {
  const InputController& input = *InputController::instance;
  const float pull = power / std::max(input.sensivity, 1e-6f);
  _pullTo = input.defaultDragStartPos - direction * pull;
  _pullFrom = input.defaultDragStartPos - Vec2(0.0f, 4.0f);
  engine().input().PointerDown(_pullFrom);
  _dragFrame = 0;
  _phase = Phase::Pressed;
}

bool AutoPlayer::TapWidget(engine::GameObject* widget, Vec2 within) {
  if (!widget || !widget->activeInHierarchy()) return false;
  engine::GameObject* root = widget;
  while (root->parent()) root = root->parent();
  auto* canvas = root->GetComponent<engine::Canvas>();
  if (!canvas) return false;
  const engine::Rect r = engine::RectTransform::WorldRectOf(*widget);
  _tapAt = (r.min() + r.size() * within) * canvas->ScaleFactor();
  engine().input().PointerDown(_tapAt);
  _phase = Phase::Tapping;
  return true;
}

bool AutoPlayer::UsePowerups() {
  GameController& game = *GameController::instance;
  UIController& ui = *UIController::instance;
  engine::GameObject* bar = ui.bar.innerBar ? ui.bar.innerBar->gameObject().parent() : nullptr;
  if (game.isEligibleForRainbow() && TapWidget(bar)) return true;
  if (game.dynamiteInUse) return true;
  Vec2 direction(0.0f);
  float power = 0.0f;
  if (PlanShot(direction, power)) return false;
  // A partner on the board that no straight shot reaches: a magnet pulls them together.
  if (game.magnetCount() > 0 && !game.activeBall->isMagnet && !game.magnetInUse) {
    game.FindBallsOfType(game.activeBall->ballType, _candidates);
    const engine::Text* magnets = ui.powerups.CountTxt(PowerupType::Magnet);
    if (!_candidates.empty() && magnets && TapWidget(magnets->gameObject().parent())) return true;
  }
  // A crowded board, or the last ball with nothing to aim at: a blast may shake merges loose.
  const bool worthABlast = int(game.activeBalls.size()) >= crowdedBoard ||
                           (game.shootableBalls.size() == 1 && game.activeBalls.size() >= 2);
  const engine::Text* dynamite = ui.powerups.CountTxt(PowerupType::Dynamite);
  if (game.dynamiteCount() > 0 && worthABlast && dynamite) return TapWidget(dynamite->gameObject().parent());
  return false;
}

void AutoPlayer::FinishGame() {
  GameController& game = *GameController::instance;
  UIController& ui = *UIController::instance;
  // A continue keeps this game going: watch the video rather than end the game.
  if (acceptOffers && !ui.gameOver.adSkipped && !game.alreadyContinuedWithAd && AdManager::instance &&
      AdManager::instance->isRewardBasedVideoLoaded() && !_continueTried && ui.gameOver.continueIconsParent) {
    _continueTried = TapWidget(ui.gameOver.continueIconsParent->gameObject().parent());
    _sinceVideo = 0;
    return;
  }
  // While the video plays, and a few frames after for its reward to arrive: a rewarded video
  // puts the game back in play, one closed early leaves it over.
  if (_continueTried) {
    if (AdManager::instance && AdManager::instance->isAdOnScreen()) {
      _sinceVideo = 0;
      return;
    }
    if (++_sinceVideo < 10) return;
  }
  if (!_resultTaken) {
    _resultTaken = true;
    AutoPlayerGame result;
    result.index = _gamesFinished + 1;
    result.score = game.currentScore;
    result.shots = game.shotCount;
    result.merges = game.mergeCount;
    result.highestType = game.currentHighestMerge - 1;
    result.filledMeters = game.stats.filledRainbows;
    result.gameSeconds = engine().time().timeAsDouble() - _gameStartedAt;
    ++_gamesFinished;
    _inGame = false;
    if (onGameFinished) onGameFinished(result);
  }
  // An ad over the panel is sat out; it closes by itself.
  if (AdManager::instance && AdManager::instance->isAdOnScreen()) return;
  // The continue offer is declined with the full-panel button once it shows; a declined
  // panel restarts on the big button.
  if (!ui.gameOver.adSkipped) {
    // Low on the panel, clear of the continue button in its middle.
    TapWidget(ui.gameOver.tapToStartBtn, Vec2(0.5f, 0.08f));
    return;
  }
  if (ui.gameOver.continueIconsParent) TapWidget(ui.gameOver.continueIconsParent->gameObject().parent());
}
