#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/BoardSession.h"
#include "core/GameTypes.h"
#include "core/Powerups.h"
#include "core/SessionStats.h"
#include "engine/base/Math.h"
#include "engine/base/Signal.h"
#include "engine/scene/Component.h"
#include "engine/scene/Routine.h"
#include "game/GameSaveData.h"
#include "pickups/PickupSession.h"
#include "ui/AimSession.h"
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
struct BallData;

// One power-up in play: its stock and what the scene sets for it.
struct PowerupSlot {
  int count = 0;
  float frequency = 0.0f;               // percent of power-up pickups that give it
  int startingCount = 0;                // charges at the start of a new game
  engine::GameObject* place = nullptr;  // scene; its counter's place, where a pickup's trail lands
  engine::GameObject* icon = nullptr;   // scene; pulses when a charge is credited
};

// Runs play: the session state machine and everything an area of play works on (the ball
// lists, score, charge, stocks, statistics, the scene's tunables and objects). It is one
// component: the areas share that state too closely to stand apart, so each area's operations
// are its members, grouped below, each group defined in a file of its own named at the group
// (game/GameController<Area>.cpp); what only one area keeps is private, under the same group.
//
// The layers below cannot include game/, so each reaches the controller through an interface
// it owns and a static `instance` that the controller sets when it wakes and clears when it
// goes, each as narrow as what its users ask: BoardSession (board/: the balls and magnet
// areas: the theme, the launcher's place, merges, a pickup touched), PickupSession (pickups/:
// a pickup's pool and its collection), AimSession (ui/: the input's drag: the aim line, the
// shot, the board furniture a press must miss) and PlaySession (ui/ and the scene's music: the
// HUD's buttons and counters, the panels, their rewarded offers, the tutorial's ball and what
// they show of the session; one interface because the HUD and its panels, its main user,
// present all of it). Deep links come as an event it listens to. The app, the tools and the
// tests above use the class itself through its own `instance`.
// Fields marked "scene" are set by the scene builder. A scene-wide manager, never a template: it is not copied.
class GameController : public engine::Component,
                       public BoardSession,
                       public PickupSession,
                       public AimSession,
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
  // The rainbow stripe's sweep with its announcement: canvas y from, to (over 5 s).
  float rainbowStripeFrom = 500.0f;                      // scene
  float rainbowStripeTo = -800.0f;                       // scene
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

  GameController();
  GameController(const GameController&) = delete;
  GameController& operator=(const GameController&) = delete;
  ~GameController() override;

  // --- preference-backed properties: every get reads the store, every set writes it
  // (GameController.cpp)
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

  // --- engine-driven (GameController.cpp; Start: GameControllerThemes.cpp)
  void Awake() override;
  // The first frame: a game in the stored theme, or the first launch.
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

  // --- session lifecycle (GameController.cpp)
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
  // The last chance is running: the game would be over but for a usable power-up.
  bool inLastChance() const { return _lastChanceEnds >= 0.0; }
  GameState SessionState() const override { return state; }
  SessionStats& Stats() override { return stats; }
  ThemeType PoolTheme() const override;
  // The board balls of a type (any type for the rainbow type), in board order; for bots,
  // dumps and tools.
  void FindBallsOfType(int type, std::vector<BallController*>& out) const;

  // --- launcher queue, spawning and free spots (GameControllerQueue.cpp)
  void StartNewGame();
  // Puts `startingBoardBalls` on the board of a new game, each apart from the others.
  void PlaceStartingBoardBalls();
  // How many of them the game in play started with (0 for a continued game).
  int startingBoardBallsPlaced() const { return _startingBoardBallsPlaced; }
  void CalculateBallSpawnRates();
  void PlaceZeroBall();
  void PlaceNewBall(int type);
  void AddShootableBall(int type);
  void ArrangeShootableBalls();
  void ReplaceActiveBall(int type);
  bool DoesTypeExistsOnBoard(int type) const;
  bool IsThereABall(engine::Vec2 pos);
  // A free spot of the board rectangle: up to 100 tries, the last one kept even if taken.
  engine::Vec2 PickFreeSpot();
  void UpdateCurrentBallCountTxt();
  void IncreaseBallCount(int amount);
  void DecreaseBallCount(int amount);
  // A ball the player earned (a merge, an extra-ball pickup): into the queue, or banked.
  void EarnBall();
  // Banked balls into the queue's free slots.
  void TakeBankedBalls();
  // Balls earned while the queue was full, still to come in (bankExtraBalls).
  int bankedBalls() const { return _banked; }
  void PlaceTutorialBall() override;
  engine::Transform* BallSpawnLocation() const override { return spawnLocation; }
  const std::vector<engine::Transform*>& NextBallLocations() const override { return nextBallLocations; }
  engine::Text* BallCountText() const override { return ballCountTxt; }
  const engine::Transform* FirstBoardBall() const override;

  // --- aiming and shooting (GameControllerAiming.cpp)
  void ShowAimLine() override;
  void UpdateAimLine(engine::Vec2 direction, float power) override;
  void HideAimLine() override;
  void OnShoot(engine::Vec2 direction, float power) override;
  void ProceedDelayed();
  // The last aim update would first touch a ball (not a wall or nothing).
  bool currentlyAimingBall() const { return _currentlyAimingBall; }
  bool didFirstShot() const { return _didFirstShot; }

  // --- merging, combos, score and charge (GameControllerMerging.cpp)
  void OnMerged(BallController* b1, BallController* b2) override;
  void CheckForCombo();
  void IncreaseHealth(float amount);
  void DecreaseHealth(float amount);
  void HealthAnnounce(const engine::Vec3& pos, std::string_view msg);
  void BallAnnounce(const engine::Vec3& pos, std::string_view msg);
  void ComboAnnounce(std::string_view msg);
  bool isEligibleForRainbow() const override { return currentHealth >= 100.0f; }

  // --- saved session (GameControllerRestore.cpp); writing and deleting the file is
  // GameSaveManager's
  void ContinueSavedGame();
  // False when the pool had no ball of the type (logged by the pool); nothing was placed.
  bool PlaceBallFromSaveGame(const BallData& b);
  void ClearSavedSession() override;

  // --- themes, first launch and campaign deep links (GameControllerThemes.cpp)
  void ToggleTheme() override;
  engine::Routine _SetTheme(ThemeType theme);
  void FillGridBalls();
  void FirstLaunchLoading();
  engine::Routine _FirstLaunch();
  // Applies a deep link such as "orbvane://play?theme=2"; main thread only.
  void UserAcquiredThroughCampaign(const std::string& deeplinkURL);
  bool isThemeSetByDefault() const { return _isThemeSetByDefault; }
  bool isThemeSetByCampaign() const { return _isThemeSetByCampaign; }
  void SetThemeSetByCampaign(bool value) { _isThemeSetByCampaign = value; }
  engine::RoutineHandle firstLaunchRoutine() const { return _firstLaunchRoutine; }

  // --- rewarded offers: a better next ball, a head start, a continue (GameControllerOffers.cpp)
  void ShowRewardedNextBall();
  void HideRewardedNextBall();
  void GiveRewardNextBall();
  void OfferHeadStartBalls();
  void GiveHeadstartReward();
  // Rewarded-video outcomes the panels register.
  void OnContinueVideoFinished(bool success) override;
  void OnHeadstartVideoFinished(bool success) override;
  void OnNextBallVideoFinished(bool success) override;
  bool ContinuedWithAd() const override { return alreadyContinuedWithAd; }
  // The next-ball offer's bubble on the board.
  engine::GameObject* RewardedNextBall() const override { return rewardedNextBall; }

  // --- power-ups: stocks, pickups, uses and the rainbow ball; one slot per kPowerups entry
  // (GameControllerPowerups.cpp)
  PowerupSlot& PowerupSlotOf(PowerupType type) { return _powerupSlots[size_t(type)]; }
  const PowerupSlot& PowerupSlotOf(PowerupType type) const { return _powerupSlots[size_t(type)]; }
  int PowerupCount(PowerupType type) const override { return PowerupSlotOf(type).count; }
  // Every change of a stock goes through here, so the HUD counter shows it.
  void SetPowerupCount(PowerupType type, int value);
  int dynamiteCount() const { return PowerupCount(PowerupType::Dynamite); }
  void SetDynamiteCount(int value) { SetPowerupCount(PowerupType::Dynamite, value); }
  int magnetCount() const { return PowerupCount(PowerupType::Magnet); }
  void SetMagnetCount(int value) { SetPowerupCount(PowerupType::Magnet, value); }
  PowerupCounts PowerupStocks() const;
  // Rainbows bought and not on the board yet: they hold off the game over.
  int RainbowsInFlight() const { return _rainbowsInFlight; }
  void PlaceCollectable(int type);
  void OnPowerupPicked(CollectableController* p) override;
  void ShowPowerupTutorialIfEligible();
  // Each does nothing without a charge or while its own use is under way.
  void UsePowerup(PowerupType type) override;
  void UseDynamite() { UsePowerup(PowerupType::Dynamite); }
  void UseMagnet() { UsePowerup(PowerupType::Magnet); }
  void ExplodeBalls();
  void PlaceRainbow() override;
  void RainbowAnnounce() override;
  float MagnetPull() const override { return magnetForce; }
  void SetMagnetInUse(bool inUse) override { magnetInUse = inUse; }
  void OnPickupTouched(engine::GameObject& pickup) override;
  CollectablePool* PickupPool() const override { return powerupPool; }

private:
  // Balls on the board and in the queue are this big; the display grid shows this many types.
  static constexpr float kBallRadius = 0.5f;
  static constexpr int kGridTypes = 15;
  // The first copy of a ball in a ball list goes; the others stay.
  static void RemoveBall(std::vector<BallController*>& list, const BallController* ball);

  // --- session lifecycle
  engine::Routine CheckGameOver();
  // A merge can still come: something moves and two balls that would merge are within reach,
  // or a ball is still landing (a ghost on the board).
  bool IsMergeStillComing() const;
  // The game-over check found the game over; true when it ends now, false while the last
  // chance holds it off.
  bool LastChanceOver();
  void EndLastChance();
  void FinalStats();
  engine::RoutineHandle _gameOverCheck;
  // Game time at which the last chance runs out; negative while none runs.
  double _lastChanceEnds = -1.0;
  // The attribution's campaign links, heard from waking on.
  engine::Connection<const std::string&> _campaignLinks;

  // --- launcher queue
  int SpawnType();
  void OnArrangedScaleComplete();
  // A saved or new game: the bank holds what the counter holds beyond the queue.
  void SetBank(int balls);
  std::vector<float> _calculatedBallSpawnRates;
  int _startingBoardBallsPlaced = 0;
  int _banked = 0;
  // While a new game lays its board, the pickups its starting balls roll wait here; they are
  // placed once the board is laid, on places its balls left free.
  bool _layingBoard = false;
  int _pickupsDue = 0;

  // --- aiming
  bool _currentlyAimingBall = false;
  bool _didFirstShot = false;

  // --- merging
  void PlaceHealthAnnounce(engine::Text* text, const engine::Vec3& pos, std::string_view msg);
  // Negative until a game's first merge, which starts a chain however soon after the last
  // game's it comes.
  double _lastMergedTime = -1.0;
  // Where the last merge happened: the charge flies from there to the meter.
  engine::Vec3 _middlePosition{0.0f};

  // --- saved session
  void ApplySaveData(const GameSaveData& data);
  void RestoreBalls(const std::vector<BallData>& balls);

  // --- themes
  engine::RoutineHandle _firstLaunchRoutine;
  bool _isThemeSetByDefault = false;
  bool _isThemeSetByCampaign = false;
  std::vector<BallController*> _gridBalls;
  // Start has run; a deep link arriving before it leaves the game's start to it.
  bool _firstFrameRan = false;

  // --- rewarded offers
  // Puts a ball of the offered type into the next-ball bubble.
  void HoldOfferedBall();
  // The game in play ends: its bubble, pending hide, offered type and head-start offer go
  // with it, so no reward of it reaches the next game.
  void EndOffers();
  BallController* _offeredBall = nullptr;
  int _lastOfferedBallType = 0;
  // A next-ball offer of this game was shown: only then does a video grant its ball.
  bool _nextBallOffered = false;
  // The head-start offer shown and not yet answered by a video: one reward per offer.
  bool _headStartOffered = false;

  // --- power-ups
  // A new game's stocks: each slot's starting count.
  void ResetPowerupStocks();
  // A saved game's stocks, each held to what a stock may be.
  void RestorePowerupStocks(const PowerupCounts& saved);
  // The stocks a save writes: what was paid for and has not landed yet goes back (a dynamite
  // or rainbow in flight, a magnet armed in the launcher queue), taken out of `saved` and
  // put back into `health`. The game in play keeps them.
  PowerupCounts PowerupStocksToSave(SessionStats& saved, float& health) const;
  // A game ending under way (a restart, a re-initialisation, a restore): every use, flight and
  // credit it set going stops here, so none lands in the game that follows.
  void EndPowerupsInFlight();
  // A charge held now could still change the board: a blast with balls on it, a magnet for a
  // ball in the launcher, or a full meter's rainbow.
  bool AnyPowerupUsable() const;
  void CreditPowerup(PowerupType type);
  void ThrowPowerup(PowerupType type);
  engine::Routine _Magnetize(PowerupType type);
  void SpendPowerup(PowerupType type);
  // The dynamite's push reaches the balls at the next physics step; until then it is in use.
  engine::Routine _BlastLanding();
  void TrackPowerupRoutine(engine::RoutineHandle routine);
  std::array<PowerupSlot, kPowerupCount> _powerupSlots{};
  // A magnet activation under way, so a second tap cannot spend another charge.
  bool _magnetActivating = false;
  // Bought and not yet landed: they hold off the game over and are refunded by a save.
  bool _dynamiteFlying = false;
  int _rainbowsInFlight = 0;
  // Magnets given to a ball whose use is not counted yet (it is, half a second later).
  int _magnetsUncounted = 0;
  // The routines of uses under way (magnet activations, blast landings), for
  // EndPowerupsInFlight.
  std::vector<engine::RoutineHandle> _powerupRoutines;
  // Where the dynamite's picture and the magnet's animation rest between uses.
  std::optional<engine::Vec3> _dynamiteRest, _magnetRest;
};
