#pragma once
#include <memory>
#include <thread>

#include "ads/AdsSdk.h"
#include "engine/scene/Component.h"

namespace engine {
class GameObject;
}

// Our own ad network for platforms without one, behaving like a real one: a load answers after
// `ads.latency` seconds and fills with probability `ads.fill` (else it fails with "No fill");
// events arrive on a worker thread of its own; a rewarded video is a full-screen overlay of
// `ads.rewardedSeconds` that rewards only when it plays to the end; an interstitial is an
// overlay that can be closed after `ads.interstitialCloseDelay` and ends by itself after
// `ads.interstitialSeconds`; a banner is a strip at the bottom of the screen. Overlays run in
// game time and loads in the engine's real time, so headless runs (a virtual clock) go
// through whole ad flows, the same way every run.
class LocalAdsSdk : public engine::ComponentT<LocalAdsSdk>, public AdsSdk {
public:
  struct Core;

  float latency = 1.0f;
  float fill = 1.0f;
  float rewardedSeconds = 10.0f;
  float interstitialCloseDelay = 2.0f;
  float interstitialSeconds = 5.0f;
  // The canvas object overlays and the banner go on; none: a canvas of its own.
  engine::GameObject* overlayParent = nullptr;

  LocalAdsSdk();
  LocalAdsSdk(const LocalAdsSdk& other);
  ~LocalAdsSdk() override;

  // Reads the ads.* deployment settings.
  void Awake() override;
  // Completes the loads that are due and delivers the frame's events on the worker.
  void LateUpdate() override;
  void OnDestroy() override;

  RewardBasedVideoAd& RewardBasedVideo() override;
  std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
  std::unique_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size, AdPosition position) override;

  // The overlay on screen, if any (tests and bots close it or wait for it).
  class AdOverlay* currentOverlay() const;
  // The worker the events are delivered on.
  std::thread::id eventThread() const;

private:
  std::shared_ptr<Core> _core;
};
