#pragma once
// Private to GameController and the parts it owns: what they include and the constants and
// helpers they share, so each area of play keeps one copy.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "ads/AdManager.h"
#include "analytics/Analytics.h"
#include "board/BallController.h"
#include "board/BallPool.h"
#include "board/MagnetController.h"
#include "engine/physics/Collider2D.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/platform/Input.h"
#include "engine/base/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Tween.h"
#include "game/BoardLayout.h"
#include "game/GameSaveManager.h"
#include "pickups/BallGridController.h"
#include "pickups/CollectablePool.h"
#include "effects/AimLineController.h"
#include "audio/AudioManager.h"
#include "ui/InputController.h"
#include "effects/LineRenderer.h"
#include "effects/SecretTrailController.h"
#include "ui/TutorialController.h"
#include "ui/UIController.h"
#include "services/AnalyticsController.h"
#include "services/AttributionHandler.h"

#include "game/GameController.h"

namespace gamecontroller {

using engine::Log;
using engine::Vec2;
using engine::Vec3;


constexpr AudioType kMergeSounds[] = {AudioType::Merge1, AudioType::Merge2, AudioType::Merge3, AudioType::Merge4};
constexpr float kBallRadius = 0.5f;
constexpr int kWrapBonus = 32768;
constexpr int kRainbowBonus = 100;
constexpr int kGridTypes = 15;
// Frame times are sums of 1/60 s: a merge exactly the threshold after the last one must not
// pass for one a hair sooner.
constexpr double kComboEpsilon = 1e-6;
// A restored velocity beyond any shot the game can make is a damaged file, not a shot.
constexpr float kMaxRestoredSpeed = 100.0f;
// Below the pool's moving threshold a ball still rolls a few tenths of a unit (drag about 1):
// the game is not over while anything rolls faster than this and two balls that would merge
// are closer than kMergeReach (gap between their surfaces).
constexpr float kRestSpeedSq = 1e-4f;
constexpr float kMergeReach = 0.5f;

inline void Remove(std::vector<BallController*>& list, const BallController* ball) {
  auto it = std::find(list.begin(), list.end(), ball);
  if (it != list.end()) list.erase(it);
}

inline bool Contains(const std::vector<BallController*>& list, const BallController* ball) {
  return std::find(list.begin(), list.end(), ball) != list.end();
}

}  // namespace gamecontroller
