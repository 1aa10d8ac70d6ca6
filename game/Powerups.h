#pragma once
#include <array>
#include <optional>
#include <vector>

#include "engine/base/Math.h"

#include "core/Powerups.h"
#include "engine/scene/Routine.h"

namespace engine {
class GameObject;
}  // namespace engine
class CollectableController;
class GameController;
struct SessionStats;

// One power-up in play: its stock and what the scene sets for it.
struct PowerupSlot {
  int count = 0;
  float frequency = 0.0f;               // percent of power-up pickups that give it
  int startingCount = 0;                // charges at the start of a new game
  engine::GameObject* place = nullptr;  // scene; its counter's place, where a pickup's trail lands
  engine::GameObject* icon = nullptr;   // scene; pulses when a charge is credited
};

// The power-ups of the game in play, one slot per kPowerups entry: pickups and their credit,
// the stocks behind the HUD counters, each power-up's use, and the rainbow ball that the full
// charge meter buys. Owned by the game controller, whose board, queue and scene pieces (the
// dynamite's picture, the trails, the announcer) it plays with.
class Powerups {
public:
  explicit Powerups(GameController* game);

  PowerupSlot& Slot(PowerupType type) { return _slots[size_t(type)]; }
  const PowerupSlot& Slot(PowerupType type) const { return _slots[size_t(type)]; }
  int Count(PowerupType type) const { return Slot(type).count; }
  // Every change of a stock goes through here, so the HUD counter shows it.
  void SetCount(PowerupType type, int value);
  PowerupCounts Stocks() const;
  // A new game's stocks: each slot's starting count.
  void ResetStocks();
  // A saved game's stocks, each held to what a stock may be.
  void RestoreStocks(const PowerupCounts& saved);
  // The stocks a save writes: what was paid for and has not landed yet goes back (a dynamite
  // or rainbow in flight, a magnet armed in the launcher queue), taken out of `stats` and
  // put back into `health`. The game in play keeps them.
  PowerupCounts StocksToSave(SessionStats& stats, float& health) const;
  // Rainbows bought and not on the board yet: they hold off the game over.
  int RainbowsInFlight() const { return _rainbowsInFlight; }
  // A game ending under way (a restart, a re-initialisation, a restore): every use, flight and
  // credit it set going stops here, so none lands in the game that follows.
  void EndInFlight();

  // --- pickups
  void PlaceCollectable(int type);
  void OnPowerupPicked(CollectableController* p);
  void ShowPowerupTutorialIfEligible();

  // --- uses; each does nothing without a charge or while its own use is under way
  void Use(PowerupType type);
  void ExplodeBalls();
  // A charge held now could still change the board: a blast with balls on it, a magnet for a
  // ball in the launcher, or a full meter's rainbow.
  bool AnyUsable() const;

  // --- the rainbow ball
  void PlaceRainbow();
  void RainbowAnnounce();

private:
  void Credit(PowerupType type);
  void Throw(PowerupType type);
  engine::Routine _Magnetize(PowerupType type);
  void Spend(PowerupType type);
  // The dynamite's push reaches the balls at the next physics step; until then it is in use.
  engine::Routine _BlastLanding();
  void Track(engine::RoutineHandle routine);


  GameController* _game;
  std::array<PowerupSlot, kPowerupCount> _slots{};
  // A magnet activation under way, so a second tap cannot spend another charge.
  bool _magnetActivating = false;
  // Bought and not yet landed: they hold off the game over and are refunded by a save.
  bool _dynamiteFlying = false;
  int _rainbowsInFlight = 0;
  // Magnets given to a ball whose use is not counted yet (it is, half a second later).
  int _magnetsUncounted = 0;
  // The routines of uses under way (magnet activations, blast landings), for EndInFlight.
  std::vector<engine::RoutineHandle> _running;
  // Where the dynamite's picture and the magnet's animation rest between uses.
  std::optional<engine::Vec3> _dynamiteRest, _magnetRest;
};
