#include "ads/AdManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ads/AdsScreen.h"
#include "ads/LocalAdsSdk.h"
#include "engine/ui/Canvas.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "services/AnalyticsController.h"
#include "services/ConfigManager.h"

using engine::Log;

namespace {

// Runs on the main thread: tells the game how the video ended, then lives one more frame.
engine::Routine RewardedVideoClosed(bool rewarded) {
  if (AdManager::instance) AdManager::instance->OnRewardedClosedOnMain();
  if (auto handler = AdManager::rewardedVideoFinished) handler(rewarded);
  co_await engine::NextFrame{};
}

std::string AmountText(double amount) {
  if (std::floor(amount) == amount && std::fabs(amount) < 1e15) return std::to_string(static_cast<long long>(amount));
  char text[32];
  std::snprintf(text, sizeof text, "%g", amount);
  return text;
}

void ReadSetting(const engine::Settings& settings, const char* key, std::string& field) {
  if (settings.Has(key)) field = settings.GetString(key);
}

}  // namespace

AdManager::AdManager(const AdManager& other)
    : ComponentT(other),
      rewardedId(other.rewardedId),
      testRewardedId(other.testRewardedId),
      interstitialId(other.interstitialId),
      testInterstitialId(other.testInterstitialId),
      bannerId(other.bannerId),
      testBannerId(other.testBannerId),
      sdk(other.sdk),
      overlayParent(other.overlayParent) {}

AdManager::~AdManager() {
  if (instance == this) instance = nullptr;
}

void AdManager::Awake() {
  instance = this;
  const engine::Settings& settings = engine().settings();
  ReadSetting(settings, "ads.rewardedId", rewardedId);
  ReadSetting(settings, "ads.testRewardedId", testRewardedId);
  ReadSetting(settings, "ads.interstitialId", interstitialId);
  ReadSetting(settings, "ads.testInterstitialId", testInterstitialId);
  ReadSetting(settings, "ads.bannerId", bannerId);
  ReadSetting(settings, "ads.testBannerId", testBannerId);
  if (!sdk) sdk = &gameObject().AddComponent<LocalAdsSdk>();
  rewardBasedVideo = &sdk->RewardBasedVideo();
  _dispatcher = &engine().dispatcher();
}

void AdManager::Start() {
  if (auto* local = dynamic_cast<LocalAdsSdk*>(sdk); local && !local->overlayParent) {
    if (overlayParent) local->overlayParent = overlayParent;
    else if (AdsScreen::instance)
      local->overlayParent = AdsScreen::instance->AdOverlayParent();
  }
  SubscribeRewardedVideo();
  _rewardedId = rewardedId;
  _bannerId = bannerId;
  _interstitialId = interstitialId;
  RequestRewardBasedVideo();
  RequestInterstitial();
}

void AdManager::OnDestroy() {
  // The SDK's shared video outlives this component; its events must not reach us any more.
  if (rewardBasedVideo) {
    rewardBasedVideo->events = {};
    rewardBasedVideo->onAdStarted = nullptr;
    rewardBasedVideo->onAdRewarded = nullptr;
  }
  bannerView.reset();
  interstitial.reset();
}

void AdManager::EnableTestAds() {
  _rewardedId = testRewardedId;
  _interstitialId = testInterstitialId;
  _bannerId = testBannerId;
}

void AdManager::SetRewardedVideoHandler(std::function<void(bool)> handler) { rewardedVideoFinished = std::move(handler); }

// ---------------------------------------------------------------- rewarded video

void AdManager::SubscribeRewardedVideo() {
  RewardBasedVideoAd& video = *rewardBasedVideo;
  video.events.onAdLoaded = [this] {
    Log::Info("HandleRewardBasedVideoLoaded event received");
    _dispatcher->Enqueue([] {
      if (instance) instance->_rewardedRetryDelay = 0.0f;
    });
  };
  video.events.onAdFailedToLoad = [this](const std::string& message) {
    Log::Info("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
    _dispatcher->Enqueue([] {
      if (instance) instance->RetryRewardedLater();
    });
  };
  video.events.onAdOpening = [this] {
    isAdRewarded = false;
    Log::Info("HandleRewardBasedVideoOpened event received");
  };
  video.onAdStarted = [] { Log::Info("HandleRewardBasedVideoStarted event received"); };
  video.onAdRewarded = [this](const AdReward& reward) {
    isAdRewarded = true;
    Log::Info("HandleRewardBasedVideoRewarded event received for " + AmountText(reward.amount) + " " + reward.type);
  };
  video.events.onAdClosed = [this] {
    const bool rewarded = isAdRewarded;
    _dispatcher->EnqueueRoutine([rewarded] { return RewardedVideoClosed(rewarded); });
    // The request logs telemetry, which lives on the main thread.
    _dispatcher->Enqueue([] {
      if (instance) instance->RequestRewardBasedVideo();
    });
    Log::Info("HandleRewardBasedVideoClosed event received");
  };
  video.events.onAdLeavingApplication = [] { Log::Info("HandleRewardBasedVideoLeftApplication event received"); };
}

void AdManager::OnRewardedClosedOnMain() { _adOnScreen = false; }

void AdManager::RetryRewardedLater() {
  if (IsRoutineRunning(_rewardedRetry)) return;
  // Without a unit ID no load can ever fill: retrying would only repeat the failure.
  if (_rewardedId.empty()) {
    if (!_rewardedRetryGivenUp) Log::Warning("Rewarded video: no ad unit ID set; not loading again");
    _rewardedRetryGivenUp = true;
    return;
  }
  _rewardedRetryDelay = _rewardedRetryDelay <= 0.0f ? kFirstRetrySeconds
                                                    : std::min(_rewardedRetryDelay * 2.0f, kLastRetrySeconds);
  char line[80];
  std::snprintf(line, sizeof line, "Rewarded video: loading again in %.0f s", double(_rewardedRetryDelay));
  Log::Info(line);
  _rewardedRetry = StartRoutine(_RetryRewarded(_rewardedRetryDelay));
}

engine::Routine AdManager::_RetryRewarded(float seconds) {
  co_await engine::WaitForSecondsRealtime{seconds};
  if (!isRewardBasedVideoLoaded()) RequestRewardBasedVideo();
}

void AdManager::RequestRewardBasedVideo() {
  AnalyticsController::instance->LogAdRequested("Rewarded");
  rewardBasedVideo->LoadAd(AdRequest{}, _rewardedId);
}

bool AdManager::isRewardBasedVideoLoaded() const { return rewardBasedVideo && rewardBasedVideo->IsLoaded(); }

void AdManager::ShowRewardBasedVideo() {
  if (!isRewardBasedVideoLoaded()) {
    RequestRewardBasedVideo();
    return;
  }
  rewardBasedVideo->Show();
  _adOnScreen = true;
  lastAdShowTime = engine().time().realtimeSinceStartup();
}

// ---------------------------------------------------------------- interstitial

void AdManager::SubscribeInterstitial(InterstitialAd& ad) {
  ad.events.onAdLoaded = [] { Log::Info("HandleAdLoaded event received"); };
  ad.events.onAdFailedToLoad = [](const std::string& message) {
    Log::Info("HandleFailedToReceiveAd event received with message: " + message);
  };
  ad.events.onAdOpening = [] { Log::Info("HandleAdOpened event received"); };
  ad.events.onAdClosed = [this] {
    Log::Info("HandleAdClosed event received");
    _dispatcher->Enqueue([] {
      if (!instance) return;
      instance->_adOnScreen = false;
      instance->RequestInterstitial();
    });
  };
  ad.events.onAdLeavingApplication = [] { Log::Info("HandleAdLeavingApplication event received"); };
}

void AdManager::RequestInterstitial() {
  AnalyticsController::instance->LogAdRequested("Insterstitial");
  interstitial = sdk->CreateInterstitial(_interstitialId);
  SubscribeInterstitial(*interstitial);
  interstitial->LoadAd(AdRequest{});
}

bool AdManager::isInterstitialLoaded() const { return interstitial && interstitial->IsLoaded(); }

void AdManager::ShowInterstitial() {
  const float now = engine().time().realtimeSinceStartup();
  const float interval = ConfigManager::instance ? ConfigManager::instance->config.interstitialMinInterval : 120.0f;
  if (!(now - lastAdShowTime > interval)) return;
  if (!isInterstitialLoaded()) return;
  interstitial->Show();
  _adOnScreen = true;
  lastAdShowTime = engine().time().realtimeSinceStartup();
}

// ---------------------------------------------------------------- banner

void AdManager::SubscribeBanner(BannerView& banner) {
  banner.events.onAdLoaded = [this] {
    Log::Info("HandleAdLoaded event received");
    // The HUD and the banner's own state live on the main thread.
    _dispatcher->Enqueue([] {
      if (instance) instance->OnBannerLoadedOnMain();
    });
  };
  banner.events.onAdFailedToLoad = [](const std::string& message) {
    Log::Info("HandleFailedToReceiveAd event received with message: " + message);
  };
  banner.events.onAdOpening = [] { Log::Info("HandleAdOpened event received"); };
  banner.events.onAdClosed = [] { Log::Info("HandleAdClosed event received"); };
  banner.events.onAdLeavingApplication = [] { Log::Info("HandleAdLeavingApplication event received"); };
}

void AdManager::OnBannerLoadedOnMain() {
  if (destroyedBeforeLoad) {
    destroyedBeforeLoad = false;
    DestroyBanner();
    return;
  }
  if (AdsScreen::instance) AdsScreen::instance->OnBannerShow();
}

void AdManager::RequestBanner() {
  destroyedBeforeLoad = false;
  bannerView = sdk->CreateBanner(_bannerId, AdSize::Banner(), AdPosition::Bottom);
  SubscribeBanner(*bannerView);
  bannerView->LoadAd(AdRequest{});
}

engine::Vec2 AdManager::GetBannerSize() const {
  if (!bannerView) return engine::Vec2(0.0f);
  return engine::Vec2(bannerView->GetWidthInPixels(), bannerView->GetHeightInPixels());
}

void AdManager::DestroyBanner() {
  destroyedBeforeLoad = true;
  if (bannerView) bannerView->Destroy();
  if (AdsScreen::instance) AdsScreen::instance->OnBannerHide();
}
