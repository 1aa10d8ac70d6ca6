#pragma once
#include <memory>
#include <optional>
#include <thread>

#include "engine/scene/Component.h"
#include "services/AttributionSdk.h"

class CallbackThread;

// Our own attribution service for platforms without one. A moment (`attribution.delay`
// seconds of the engine's real time) after Start it reports, from a worker thread, what the
// deployment settings say a first launch would learn: the attribution record
// (`attribution.network`, `attribution.campaign`, `attribution.adid`, `attribution.adgroup`,
// `attribution.creative`, `attribution.clickLabel`, `attribution.trackerName`,
// `attribution.trackerToken`; reported when any is set) and the deferred deep link
// (`attribution.deeplink`; reported when set).
class LocalAttributionSdk : public engine::ComponentT<LocalAttributionSdk>, public AttributionSdk {
public:
  float delay = 1.0f;

  LocalAttributionSdk();
  LocalAttributionSdk(const LocalAttributionSdk& other);
  ~LocalAttributionSdk() override;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Refuses (with a log line) a token that is not 12 lowercase letters or digits, and a second start.
  void Start(const AttributionConfig& config) override;
  using engine::Component::Start;

  static bool IsValidAppToken(const std::string& token);
  std::thread::id callbackThread() const;

private:
  void Deliver();

  std::unique_ptr<CallbackThread> _worker;
  std::optional<AttributionConfig> _config;
  double _due = -1.0;
  bool _delivered = false;
};
