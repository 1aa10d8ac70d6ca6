#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ads/AdsSdk.h"
#include "engine/scene/Component.h"
#include "engine/base/Math.h"
#include "engine/scene/Routine.h"

namespace engine {
class Dispatcher;
class GameObject;
}  // namespace engine

// The game's one contact with the ads SDK: it keeps a rewarded video and an interstitial
// loaded, shows the banner while a game is played, spaces interstitials by the remote
// `interstitialMinInterval` (rewarded videos count too), and turns the rewarded video's events
// into one yes/no answer for the game. SDK events may come on any thread; whatever touches the
// game (the answer, the HUD, new requests) goes through the main-thread dispatcher.
class AdManager : public engine::ComponentT<AdManager> {
public:
  static inline AdManager* instance = nullptr;
  // The one handler told how the current rewarded video ended; the next offer replaces it.
  static inline std::function<void(bool rewarded)> rewardedVideoFinished;

  std::unique_ptr<BannerView> bannerView;
  std::unique_ptr<InterstitialAd> interstitial;
  RewardBasedVideoAd* rewardBasedVideo = nullptr;
  bool destroyedBeforeLoad = false;
  std::atomic<bool> isAdRewarded{false};
  // Unit IDs: deployment settings ads.rewardedId, ads.testRewardedId and so on.
  std::string rewardedId, testRewardedId;
  std::string interstitialId, testInterstitialId;
  std::string bannerId, testBannerId;
  // Real time since start of the last interstitial or rewarded video shown.
  float lastAdShowTime = -99999.0f;
  // The SDK; none: our local network, added to this object when it wakes.
  AdsSdk* sdk = nullptr;
  // Where the local network puts its overlays; none: the input component's canvas, so an
  // overlay keeps presses from the board.
  engine::GameObject* overlayParent = nullptr;

  AdManager() = default;
  AdManager(const AdManager& other);
  ~AdManager() override;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void EnableTestAds();
  static void SetRewardedVideoHandler(std::function<void(bool rewarded)> handler);
  void RequestBanner();
  engine::Vec2 GetBannerSize() const;
  void DestroyBanner();
  void RequestInterstitial();
  void ShowInterstitial();
  bool isInterstitialLoaded() const;
  void RequestRewardBasedVideo();
  bool isRewardBasedVideoLoaded() const;
  void ShowRewardBasedVideo();

  // A full-screen ad asked for here is open (until its close reaches the main thread).
  bool isAdOnScreen() const { return _adOnScreen; }
  const std::string& rewardedUnitInUse() const { return _rewardedId; }
  const std::string& interstitialUnitInUse() const { return _interstitialId; }
  const std::string& bannerUnitInUse() const { return _bannerId; }
  // The rewarded video's close has reached the main thread.
  void OnRewardedClosedOnMain();

private:
  void SubscribeRewardedVideo();
  void SubscribeInterstitial(InterstitialAd& ad);
  void SubscribeBanner(BannerView& banner);
  void OnBannerLoadedOnMain();
  // A failed rewarded load is tried again after 2 s, then 4, 8 ... up to a minute, until one
  // loads: without a video there are no continues, head starts or level-ups.
  void RetryRewardedLater();
  engine::Routine _RetryRewarded(float seconds);
  static constexpr float kFirstRetrySeconds = 2.0f;
  static constexpr float kLastRetrySeconds = 60.0f;
  float _rewardedRetryDelay = 0.0f;
  bool _rewardedRetryGivenUp = false;
  engine::RoutineHandle _rewardedRetry;

  std::string _rewardedId, _interstitialId, _bannerId;
  engine::Dispatcher* _dispatcher = nullptr;
  bool _adOnScreen = false;
};
