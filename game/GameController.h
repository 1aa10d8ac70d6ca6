#pragma once
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/base/Math.h"
#include "board/BoardSession.h"
#include "core/GameTypes.h"
#include "core/SessionStats.h"
#include "engine/scene/Routine.h"
#include "engine/base/Signal.h"
#include "game/Aiming.h"
#include "game/GameSaveData.h"
#include "game/LauncherQueue.h"
#include "game/MergeScoring.h"
#include "game/RewardedOffers.h"
#include "game/SessionRestore.h"
#include "game/ThemeSwitch.h"
#include "game/Powerups.h"
#include "pickups/PickupSession.h"
#include "ui/PlaySession.h"

namespace engine {
class GameObject;
class RectTransform;
class Text;
class Transform;
}  // namespace engine
class AimLineController;
class BallController;
class BallGridController;
class BallPool;
class CollectableController;
class CollectablePool;
class LineRenderer;
class ParticleEffect;
class SecretTrailController;

// Runs play: the session state machine and the state every area of play shares (the ball
// lists, score, charge, stocks, statistics, the scene's tunables and objects). The work of each
// area is done by a part it owns, one file pair each: the launcher queue (LauncherQueue),
// aiming and shooting (Aiming), merging and score (MergeScoring), the saved session
// (SessionRestore), themes and first launch (ThemeSwitch) and the rewarded offers
// (RewardedOffers); its operations of the same names call them. The layers below reach it
// through the narrow interfaces it provides (the board, the pickups, the interface) or
// the events it listens to (the deep links); the app and the tools above through `instance`.
// Fields marked "scene" are set by the scene builder. A scene-wide manager, never a template: it is not copied.
class GameController : public engine::Component,
                       public BoardSession,
                       public PickupSession,
                       public PlaySession {
public:
  static inline GameController* instance = nullptr;
  // Physics layers of the balls and of the walls.
  static constexpr int kBallLayer = 8;
  static constexpr int kWallLayer = 9;

  GameState state = GameState::PreGame;
  BallPool* ballPool = nullptr;                          // scene
  CollectablePool* powerupPool = nullptr;                // scene
  engine::Transform* spawnLocation = nullptr;            // scene
  std::vector<engine::Transform*> nextBallLocations;     // scene; farthest from the launcher first
  std::vector<BallController*> shootableBalls;           // element 0 is the launcher ball
  BallController* activeBall = nullptr;
  BallController* previouslyActiveBall = nullptr;
  LineRenderer* aimLine = nullptr;                       // scene
  engine::GameObject* aimArrow = nullptr;                // scene
  engine::GameObject* aimGhost = nullptr;                // scene
  float aimLineLength = 0.01f;
  engine::Text* announceTxt = nullptr;                   // scene
  engine::Text* ballAnnounceTxt = nullptr;               // scene
  engine::Text* ballCountTxt = nullptr;                  // scene
  float shootPower = 1.0f;
  float currentHealth = 0.0f;
  int currentScore = 0;
  int startingBallCount = 3;
  int maxBallCount = 4;
  bool limitBallCountToStartingValue = false;
  int currentBallCount = 0;
  // A ball earned while the queue is full waits in a bank and comes in as soon as a slot frees;
  // the counter then shows the queue plus the bank, so it always means balls left. Off: the
  // counter is a number of its own and an earned ball finding the queue full is lost.
  bool bankExtraBalls = false;                           // scene
  // The most balls the bank holds; one earned beyond it is not earned (the counter stays).
  int bankCapacity = 4;                                  // scene
  // When the game would end while the player holds a power-up that could still change the
  // board, its button pulses with a hint for this many seconds first; 0: the game ends at once.
  float lastChanceSeconds = 0.0f;                        // scene
  // A new player (power-up tutorial not passed yet) meets no power-up pickup before this many
  // merges in the game: the first minute teaches the shot and plain merges; 0: from the start.
  int powerupsAfterMerges = 0;                           // scene
  float powerupPercentagePerSpawn = 10.0f;
  float powerupDuration = 5.0f;
  int currentHighestMerge = 0;
  std::vector<BallController*> activeBalls;
  GameSaveData saveData;
  AimLineController* aimLineTiler = nullptr;             // scene
  float comboTimeThreshold = 1.5f;                       // scene
  std::vector<float> comboIncreaseAmounts{0.0f, 8.0f, 12.0f, 16.0f, 20.0f};   // scene; at least 5
  int currentCombo = 0;
  engine::Text* comboAnnouncerTxt = nullptr;             // scene
  engine::Text* rainbowAnnouncerTxt = nullptr;           // scene
  engine::RectTransform* rainbowPattern = nullptr;       // scene
  // scene; at least 15
  std::vector<float> ballSpawnRates{30, 24, 18, 12, 8, 5, 3, 2, 1, 0.5f, 0.25f, 0.1f, 0.05f, 0.05f, 0.05f};
  // The power-ups' stocks, pickup shares, starting counts and counter places, one slot per
  // kPowerups entry; their work (pickups, uses, the rainbow ball) is done there.
  Powerups powerups{this};
  bool dynamiteInUse = false;
  float dynamiteForce = 250.0f;
  bool magnetInUse = false;
  float magnetForce = 20.0f;
  engine::GameObject* magnetAnimation = nullptr;         // scene
  engine::GameObject* rainbowPlace = nullptr;            // scene
  engine::GameObject* dynamiteSprite = nullptr;          // scene
  ParticleEffect* dynamiteParticle = nullptr;            // scene
  engine::GameObject* rewardedNextBall = nullptr;        // scene
  engine::GameObject* offeredNextBallParent = nullptr;   // scene
  float offerRewardedNextBallRate = 50.0f;
  SecretTrailController* secretTrail = nullptr;          // scene
  SecretTrailController* rainbowTrail = nullptr;         // scene
  SecretTrailController* comboTrail = nullptr;           // scene
  bool alreadyContinuedWithAd = false;
  BallGridController* ballGrid = nullptr;                // scene
  SessionStats stats;
  // The inside of the walls (ball centres stay within it); a restored ball is kept inside.
  engine::Vec2 boardMin{-4.85f, -6.8f};                  // scene
  engine::Vec2 boardMax{4.85f, 5.6f};                    // scene
  // Shots and merges of the game in play (since its start or restore), for bots and dumps.
  int shotCount = 0;
  int mergeCount = 0;
  // Balls (by type) a new game puts at free spots on the board, so the first shot has
  // something to merge with; none by default.
  std::vector<int> startingBoardBalls;
  // How many of them the game in play started with (0 for a continued game).
  int startingBoardBallsPlaced() const { return _queue.startingBoardBallsPlaced(); }
  // Balls earned while the queue was full, still to come in (bankExtraBalls).
  int bankedBalls() const { return _queue.bankedBalls(); }
  // The last chance is running: the game would be over but for a usable power-up.
  bool inLastChance() const { return _lastChanceEnds >= 0.0; }

  GameController() = default;
  GameController(const GameController&) = delete;
  GameController& operator=(const GameController&) = delete;
  ~GameController() override;

  // --- preference-backed properties: every get reads the store, every set writes it
  int bestScore() const override;
  void SetBestScore(int value);
  LifeMode mode() const;
  void SetMode(LifeMode value);
  int highestMerge() const;
  void SetHighestMerge(int value);
  ThemeType activeTheme() const override;
  void SetActiveTheme(ThemeType value);
  ThemeType campaignTheme() const;
  void SetCampaignTheme(ThemeType value);
  int isThemeAppliedByCampaign() const;
  void SetThemeAppliedByCampaign(int value);
  int dynamiteCount() const { return powerups.Count(PowerupType::Dynamite); }
  void SetDynamiteCount(int value) { powerups.SetCount(PowerupType::Dynamite, value); }
  int magnetCount() const { return powerups.Count(PowerupType::Magnet); }
  void SetMagnetCount(int value) { powerups.SetCount(PowerupType::Magnet, value); }
  int PowerupCount(PowerupType type) const override { return powerups.Count(type); }
  bool isEligibleForRainbow() const override { return currentHealth >= 100.0f; }
  bool currentlyAimingBall() const { return _aiming.currentlyAimingBall(); }
  bool didFirstShot() const { return _aiming.didFirstShot(); }
  bool isThemeSetByDefault() const { return _themes.isThemeSetByDefault(); }
  bool isThemeSetByCampaign() const { return _themes.isThemeSetByCampaign(); }
  void SetThemeSetByCampaign(bool value) { _themes.SetThemeSetByCampaign(value); }
  engine::RoutineHandle firstLaunchRoutine() const { return _themes.firstLaunchRoutine(); }

  // --- engine-driven
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

  // --- session lifecycle
  void InitGame();
  void StartGame();
  void GameOver();
  void ReallyGameOver() override;
  void RestartGame() override;
  void SwithLifeMode();
  void SaveGame();
  // Before the pool is rebuilt: nothing may keep a ball of the old pool.
  void ForgetPoolBalls();
  // Ends everything the game in play set going (routines, delayed calls, flights, offers,
  // credits) and closes the panels a new game supersedes; every path that starts a new game
  // or replaces the board calls it first, while the old balls still exist.
  void EndLiveWork();

  // --- launcher queue and spawning (LauncherQueue)
  void StartNewGame();
  // Puts `startingBoardBalls` on the board of a new game, each apart from the others.
  void PlaceStartingBoardBalls();
  void CalculateBallSpawnRates();
  void PlaceZeroBall();
  void PlaceNewBall(int type);
  void AddShootableBall(int type);
  void ArrangeShootableBalls();
  void ReplaceActiveBall(int type);
  bool DoesTypeExistsOnBoard(int type) const;
  bool IsThereABall(engine::Vec2 pos);
  void UpdateCurrentBallCountTxt();
  void IncreaseBallCount(int amount);
  void DecreaseBallCount(int amount);
  // A ball the player earned (a merge, an extra-ball pickup): into the queue, or banked.
  void EarnBall() { _queue.EarnBall(); }
  // Banked balls into the queue's free slots.
  void TakeBankedBalls() { _queue.TakeBankedBalls(); }
  void SetBank(int balls) { _queue.SetBank(balls); }

  // --- aiming and shooting (Aiming)
  void ShowAimLine() override;
  void UpdateAimLine(engine::Vec2 direction, float power) override;
  void HideAimLine() override;
  void OnShoot(engine::Vec2 direction, float power) override;
  void ProceedDelayed();

  // --- merging, combos, score and charge (MergeScoring)
  void OnMerged(BallController* b1, BallController* b2) override;
  void CheckForCombo();
  void IncreaseHealth(float amount);
  void DecreaseHealth(float amount);
  void HealthAnnounce(const engine::Vec3& pos, std::string_view msg);
  void BallAnnounce(const engine::Vec3& pos, std::string_view msg);
  void ComboAnnounce(std::string_view msg);

  // --- saved session (SessionRestore)
  void ContinueSavedGame();
  // False when the pool had no ball of the type (logged by the pool); nothing was placed.
  bool PlaceBallFromSaveGame(const BallData& b);

  // --- themes and first launch (ThemeSwitch)
  void ToggleTheme() override;
  engine::Routine _SetTheme(ThemeType theme);
  void FillGridBalls();
  void FirstLaunchLoading();
  engine::Routine _FirstLaunch();

  // --- operations whose behaviour comes with later capabilities
  void PlaceCollectable(int type) { powerups.PlaceCollectable(type); }
  void OnPowerupPicked(CollectableController* p) override { powerups.OnPowerupPicked(p); }
  void ShowRewardedNextBall();
  void HideRewardedNextBall();
  void OfferHeadStartBalls();

  // --- power-ups and the rainbow ball (their part: `powerups`), tutorials
  // (GameControllerPowerups.cpp)
  void UsePowerup(PowerupType type) override { powerups.Use(type); }
  void UseDynamite() { powerups.Use(PowerupType::Dynamite); }
  void ExplodeBalls() { powerups.ExplodeBalls(); }
  void UseMagnet() { powerups.Use(PowerupType::Magnet); }
  void PlaceRainbow() override { powerups.PlaceRainbow(); }
  void RainbowAnnounce() override { powerups.RainbowAnnounce(); }
  void PlaceTutorialBall() override;
  void ShowPowerupTutorialIfEligible() { powerups.ShowPowerupTutorialIfEligible(); }
  // A free spot of the board rectangle: up to 100 tries, the last one kept even if taken.
  engine::Vec2 PickFreeSpot();
  // Rewarded-video outcomes the panels register (RewardedOffers).
  void OnContinueVideoFinished(bool success) override;
  void OnHeadstartVideoFinished(bool success) override;
  void OnNextBallVideoFinished(bool success) override;

  // --- rewarded offers (RewardedOffers) and campaign deep links (ThemeSwitch)
  void GiveRewardNextBall();
  void GiveHeadstartReward();
  // Applies a deep link such as "orbvane://play?theme=2"; main thread only.
  void UserAcquiredThroughCampaign(const std::string& deeplinkURL);

  // --- what the layers below ask beyond the operations above
  GameState SessionState() const override { return state; }
  ThemeType PoolTheme() const override;
  const engine::Transform* FirstBoardBall() const override;
  engine::Transform* BallSpawnLocation() const override { return spawnLocation; }
  float MagnetPull() const override { return magnetForce; }
  void SetMagnetInUse(bool inUse) override { magnetInUse = inUse; }
  void OnPickupTouched(engine::GameObject& pickup) override;
  CollectablePool* PickupPool() const override { return powerupPool; }
  const std::vector<engine::Transform*>& NextBallLocations() const override { return nextBallLocations; }
  engine::Text* BallCountText() const override { return ballCountTxt; }
  void ClearSavedSession() override;
  bool ContinuedWithAd() const override { return alreadyContinuedWithAd; }
  engine::GameObject* RewardedNextBall() const override { return rewardedNextBall; }
  SessionStats& Stats() override { return stats; }

  // --- the owned parts, for each other
  RewardedOffers& offers() { return _offers; }

  // --- for bots, dumps and tools
  // The board balls of a type (any type for the rainbow type), in board order.
  void FindBallsOfType(int type, std::vector<BallController*>& out) const;

private:
  engine::Routine CheckGameOver();
  // A merge can still come: something moves and two balls that would merge are within reach,
  // or a ball is still landing (a ghost on the board).
  bool IsMergeStillComing() const;
  // The game-over check found the game over; true when it ends now, false while the last
  // chance holds it off.
  bool LastChanceOver();
  void EndLastChance();
  void FinalStats();

  // The areas of play, each owning its own state.
  LauncherQueue _queue{*this};
  Aiming _aiming{*this};
  MergeScoring _merging{*this};
  SessionRestore _restore{*this};
  ThemeSwitch _themes{*this};
  RewardedOffers _offers{*this};

  engine::RoutineHandle _gameOverCheck;
  // Game time at which the last chance runs out; negative while none runs.
  double _lastChanceEnds = -1.0;
  // The attribution's campaign links, heard from waking on.
  engine::Connection<const std::string&> _campaignLinks;
};
