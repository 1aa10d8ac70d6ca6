#pragma once
#include <array>

#include "core/Powerups.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine
class HudKit;

// The power-ups' buttons in the strip under the board, one per kPowerups entry, each with its
// counter on a badge, and the hint the last chance shows over them.
class PowerupButtons {
public:
  std::array<engine::GameObject*, kPowerupCount> buttons{};
  std::array<engine::Text*, kPowerupCount> countTxts{};
  engine::Text* lastChanceTxt = nullptr;

  void Build(const HudKit& kit, engine::GameObject& canvas);
  engine::Text* CountTxt(PowerupType type) const { return countTxts[size_t(type)]; }
  void SetCount(PowerupType type, int count);
  // Its use, or with no charge a shake of its counter.
  void OnClicked(PowerupType type);
  // The buttons of the power-ups held pulse while `show`; off, they all stand still.
  void PulseHeld(bool show);
  void ShowHint(bool show);

private:
  void ShakeCounter(engine::Text* counter, float degrees);
};
