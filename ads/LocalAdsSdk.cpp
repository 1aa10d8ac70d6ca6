#include "ads/LocalAdsSdk.h"

#include <algorithm>
#include <vector>

#include "ads/AdOverlay.h"
#include "engine/net/CallbackThread.h"
#include "engine/ui/Canvas.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/ui/RectTransform.h"

namespace {
constexpr const char* kNoFill = "No fill";
constexpr const char* kBadUnit = "Invalid ad unit ID";
// Phones are about 360 points wide; the banner's pixels follow the screen's density.
constexpr float kScreenPoints = 360.0f;
// A stand-in's wait beyond an hour is a typo in the settings, not a test.
constexpr float kMaxSeconds = 3600.0f;
}  // namespace

struct LocalAdsSdk::Core {
  struct Pending {
    const void* ad;
    double due;
    std::function<void(bool filled)> complete;
  };
  struct Event {
    const void* ad;
    std::function<void()> fire;
  };

  engine::Engine* engine = nullptr;
  LocalAdsSdk* sdk = nullptr;
  engine::Random random{0};
  std::unique_ptr<CallbackThread> worker = std::make_unique<CallbackThread>();
  std::vector<Pending> pending;
  std::vector<Pending> due;
  std::vector<Event> outbox;
  std::vector<std::function<void()>> batch;
  AdOverlay* overlay = nullptr;
  const void* overlayAd = nullptr;
  engine::GameObject* ownCanvas = nullptr;
  std::unique_ptr<RewardBasedVideoAd> rewarded;

  bool alive() const { return engine != nullptr; }

  void Emit(const void* ad, std::function<void()> fire) { outbox.push_back({ad, std::move(fire)}); }

  void Schedule(const void* ad, std::function<void(bool)> complete) {
    if (!alive()) return;
    pending.push_back({ad, engine->time().realtimeAsDouble() + double(sdk->latency), std::move(complete)});
  }

  void Forget(const void* ad) {
    std::erase_if(pending, [ad](const Pending& p) { return p.ad == ad; });
    std::erase_if(outbox, [ad](const Event& e) { return e.ad == ad; });
    if (overlayAd == ad) CloseOverlayObject();
  }

  void CloseOverlayObject() {
    if (overlay && alive()) {
      overlay->onFinished = nullptr;
      engine->Destroy(overlay->gameObject());
    }
    overlay = nullptr;
    overlayAd = nullptr;
  }

  engine::GameObject* Parent() {
    if (sdk->overlayParent) return sdk->overlayParent;
    if (!ownCanvas) {
      ownCanvas = &engine->CreateObject("AdsCanvas");
      ownCanvas->AddComponent<engine::Canvas>().sortingOrder = 1000;
    }
    return ownCanvas;
  }

  bool Filled() { return sdk->fill >= 1.0f || (sdk->fill > 0.0f && random.Value() < sdk->fill); }

  // One overlay at a time, as a phone shows one full-screen ad.
  bool OpenOverlay(const void* ad, bool isRewarded, float duration, float closeDelay,
                   std::function<void(bool completed)> finished) {
    if (!alive() || overlay) return false;
    overlay = &AdOverlay::Create(*engine, *Parent(), isRewarded, duration, closeDelay);
    overlayAd = ad;
    overlay->onFinished = [this, finished = std::move(finished)](bool completed) {
      CloseOverlayObject();
      finished(completed);
    };
    return true;
  }

  void Tick() {
    if (!alive()) return;
    const double now = engine->time().realtimeAsDouble() + engine::Time::kEpsilon;
    for (size_t i = 0; i < pending.size();) {
      if (pending[i].due <= now) {
        due.push_back(std::move(pending[i]));
        pending.erase(pending.begin() + long(i));
      } else {
        ++i;
      }
    }
    for (Pending& p : due) p.complete(Filled());
    due.clear();
    if (outbox.empty()) return;
    for (Event& e : outbox) batch.push_back(std::move(e.fire));
    outbox.clear();
    worker->RunBatch(batch);
  }
};

namespace {

using Core = LocalAdsSdk::Core;

void Fire(const std::function<void()>& handler) {
  if (handler) handler();
}

class LocalRewardedVideo : public RewardBasedVideoAd {
public:
  explicit LocalRewardedVideo(Core& core) : _core(core) {}
  ~LocalRewardedVideo() override { _core.Forget(this); }

  void LoadAd(const AdRequest&, const std::string& adUnitId) override {
    if (_loading || _loaded) return;
    _loading = true;
    _core.Schedule(this, [this, adUnitId](bool filled) {
      _loading = false;
      if (adUnitId.empty() || !filled) {
        const std::string message = adUnitId.empty() ? kBadUnit : kNoFill;
        _core.Emit(this, [this, message] {
          if (events.onAdFailedToLoad) events.onAdFailedToLoad(message);
        });
        return;
      }
      _loaded = true;
      _core.Emit(this, [this] { Fire(events.onAdLoaded); });
    });
  }

  bool IsLoaded() const override { return _loaded; }

  void Show() override {
    if (!_loaded || !_core.alive()) return;
    const bool opened = _core.OpenOverlay(this, true, _core.sdk->rewardedSeconds, 0.0f, [this](bool completed) {
      if (completed)
        _core.Emit(this, [this] {
          if (onAdRewarded) onAdRewarded(AdReward{"coins", 1.0});
        });
      _core.Emit(this, [this] { Fire(events.onAdClosed); });
    });
    if (!opened) return;
    _loaded = false;
    _core.Emit(this, [this] { Fire(events.onAdOpening); });
    _core.Emit(this, [this] { Fire(onAdStarted); });
  }

private:
  Core& _core;
  bool _loading = false;
  bool _loaded = false;
};

class LocalInterstitial : public InterstitialAd {
public:
  LocalInterstitial(std::shared_ptr<Core> core, std::string adUnitId)
      : _core(std::move(core)), _adUnitId(std::move(adUnitId)) {}
  ~LocalInterstitial() override { _core->Forget(this); }

  void LoadAd(const AdRequest&) override {
    if (_destroyed || _loading || _loaded) return;
    _loading = true;
    _core->Schedule(this, [this](bool filled) {
      _loading = false;
      if (_adUnitId.empty() || !filled) {
        const std::string message = _adUnitId.empty() ? kBadUnit : kNoFill;
        _core->Emit(this, [this, message] {
          if (events.onAdFailedToLoad) events.onAdFailedToLoad(message);
        });
        return;
      }
      _loaded = true;
      _core->Emit(this, [this] { Fire(events.onAdLoaded); });
    });
  }

  bool IsLoaded() const override { return _loaded && !_destroyed; }

  void Show() override {
    if (!IsLoaded() || !_core->alive()) return;
    const bool opened = _core->OpenOverlay(this, false, _core->sdk->interstitialSeconds,
                                           _core->sdk->interstitialCloseDelay, [this](bool) {
                                             _core->Emit(this, [this] { Fire(events.onAdClosed); });
                                           });
    if (!opened) return;
    _loaded = false;
    _core->Emit(this, [this] { Fire(events.onAdOpening); });
  }

  void Destroy() override {
    _destroyed = true;
    _loaded = false;
    _core->Forget(this);
  }

private:
  std::shared_ptr<Core> _core;
  std::string _adUnitId;
  bool _loading = false;
  bool _loaded = false;
  bool _destroyed = false;
};

class LocalBanner : public BannerView {
public:
  LocalBanner(std::shared_ptr<Core> core, std::string adUnitId, AdSize size, AdPosition position)
      : _core(std::move(core)), _adUnitId(std::move(adUnitId)), _size(size), _position(position) {
    const float density = _core->alive() ? float(_core->engine->screenWidth) / kScreenPoints : 1.0f;
    _pixels = engine::Vec2(float(_size.width), float(_size.height)) * density;
  }
  ~LocalBanner() override {
    RemoveStrip();
    _core->Forget(this);
  }

  void LoadAd(const AdRequest&) override {
    if (_destroyed) {
      engine::Log::Warning("Ads: a destroyed banner cannot load");
      return;
    }
    _core->Schedule(this, [this](bool filled) {
      if (_adUnitId.empty() || !filled) {
        const std::string message = _adUnitId.empty() ? kBadUnit : kNoFill;
        _core->Emit(this, [this, message] {
          if (events.onAdFailedToLoad) events.onAdFailedToLoad(message);
        });
        return;
      }
      // A load already on its way still answers after a destroy; only the strip stays away.
      if (!_destroyed) ShowStrip();
      _core->Emit(this, [this] { Fire(events.onAdLoaded); });
    });
  }

  void Destroy() override {
    _destroyed = true;
    RemoveStrip();
  }

  float GetWidthInPixels() const override { return _pixels.x; }
  float GetHeightInPixels() const override { return _pixels.y; }

private:
  void ShowStrip() {
    if (_strip || !_core->alive()) return;
    engine::Engine& engine = *_core->engine;
    _strip = &engine.CreateObject("AdBanner", _core->Parent());
    auto& rect = _strip->AddComponent<engine::RectTransform>();
    const float y = _position == AdPosition::Bottom ? 0.0f : 1.0f;
    rect.anchorMin = engine::Vec2(0.5f, y);
    rect.anchorMax = engine::Vec2(0.5f, y);
    rect.pivot = engine::Vec2(0.5f, y);
    rect.sizeDelta = _pixels / std::max(engine::Canvas::ScaleFactorOf(engine), 1e-6f);
    auto& image = _strip->AddComponent<engine::Image>();
    image.color = engine::Color{0.9f, 0.9f, 0.9f, 1.0f};
    // A press on the banner is a tap on the ad, never the start of a shot; a drag that
    // started on the board still ends over it (only the press is tested).
    image.raycastTarget = true;
  }

  void RemoveStrip() {
    if (_strip && _core->alive()) _core->engine->Destroy(*_strip);
    _strip = nullptr;
  }

  std::shared_ptr<Core> _core;
  std::string _adUnitId;
  AdSize _size;
  AdPosition _position;
  engine::Vec2 _pixels{0.0f};
  engine::GameObject* _strip = nullptr;
  bool _destroyed = false;
};

}  // namespace

LocalAdsSdk::LocalAdsSdk() : _core(std::make_shared<Core>()) {
  _core->sdk = this;
  _core->rewarded = std::make_unique<LocalRewardedVideo>(*_core);
}

LocalAdsSdk::LocalAdsSdk(const LocalAdsSdk& other)
    : ComponentT(other),
      latency(other.latency),
      fill(other.fill),
      rewardedSeconds(other.rewardedSeconds),
      interstitialCloseDelay(other.interstitialCloseDelay),
      interstitialSeconds(other.interstitialSeconds),
      _core(std::make_shared<Core>()) {
  _core->sdk = this;
  _core->rewarded = std::make_unique<LocalRewardedVideo>(*_core);
}

LocalAdsSdk::~LocalAdsSdk() {
  _core->engine = nullptr;
  _core->sdk = nullptr;
}

void LocalAdsSdk::Awake() {
  engine::Engine& e = engine();
  _core->engine = &e;
  _core->random.Seed(e.seed() ^ 0xAD5AD5ull);
  const engine::Settings& s = e.settings();
  latency = s.GetFloat("ads.latency", latency, 0.0f, kMaxSeconds);
  fill = s.GetFloat("ads.fill", fill, 0.0f, 1.0f);
  rewardedSeconds = s.GetFloat("ads.rewardedSeconds", rewardedSeconds, 0.0f, kMaxSeconds);
  interstitialCloseDelay = s.GetFloat("ads.interstitialCloseDelay", interstitialCloseDelay, 0.0f, kMaxSeconds);
  interstitialSeconds = std::max(interstitialCloseDelay, s.GetFloat("ads.interstitialSeconds", interstitialSeconds, 0.0f, kMaxSeconds));
}

void LocalAdsSdk::LateUpdate() { _core->Tick(); }

void LocalAdsSdk::OnDestroy() {
  _core->CloseOverlayObject();
  _core->pending.clear();
  _core->outbox.clear();
  _core->engine = nullptr;
}

RewardBasedVideoAd& LocalAdsSdk::RewardBasedVideo() { return *_core->rewarded; }

std::unique_ptr<InterstitialAd> LocalAdsSdk::CreateInterstitial(const std::string& adUnitId) {
  return std::make_unique<LocalInterstitial>(_core, adUnitId);
}

std::unique_ptr<BannerView> LocalAdsSdk::CreateBanner(const std::string& adUnitId, AdSize size, AdPosition position) {
  return std::make_unique<LocalBanner>(_core, adUnitId, size, position);
}

AdOverlay* LocalAdsSdk::currentOverlay() const { return _core->overlay; }

std::thread::id LocalAdsSdk::eventThread() const { return _core->worker->id(); }
