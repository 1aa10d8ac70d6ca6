#include "services/LocalAttributionSdk.h"

#include <algorithm>
#include <vector>

#include "engine/net/CallbackThread.h"
#include "engine/scene/Engine.h"
#include "engine/base/Log.h"

std::string AttributionRecord::ToString() const {
  return "tt:" + trackerToken + " tn:" + trackerName + " net:" + network + " cam:" + campaign + " adg:" + adgroup +
         " cre:" + creative + " cl:" + clickLabel + " adid:" + adid;
}

LocalAttributionSdk::LocalAttributionSdk() : _worker(std::make_unique<CallbackThread>()) {}

LocalAttributionSdk::LocalAttributionSdk(const LocalAttributionSdk& other)
    : ComponentT(other), delay(other.delay), _worker(std::make_unique<CallbackThread>()) {}

LocalAttributionSdk::~LocalAttributionSdk() = default;

void LocalAttributionSdk::Awake() { delay = engine().settings().GetFloat("attribution.delay", delay, 0.0f, 3600.0f); }

bool LocalAttributionSdk::IsValidAppToken(const std::string& token) {
  return token.size() == 12 &&
         std::all_of(token.begin(), token.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

void LocalAttributionSdk::Start(const AttributionConfig& config) {
  if (_config) {
    engine::Log::Warning("Attribution: the SDK was started already; the second start is ignored");
    return;
  }
  if (!IsValidAppToken(config.appToken)) {
    engine::Log::Error("Attribution: app token \"" + config.appToken +
                       "\" is not 12 lowercase letters or digits; attribution is off");
    return;
  }
  _config = config;
  _due = engine().time().realtimeAsDouble() + double(delay);
  if (config.logLevel == AttributionLogLevel::Verbose)
    engine::Log::Info(std::string("Attribution: started in ") +
                      (config.environment == AttributionEnvironment::Production ? "production" : "sandbox"));
}

void LocalAttributionSdk::Update() {
  if (!_config || _delivered) return;
  if (engine().time().realtimeAsDouble() + engine::Time::kEpsilon < _due) return;
  _delivered = true;
  Deliver();
}

void LocalAttributionSdk::Deliver() {
  const engine::Settings& s = engine().settings();
  AttributionRecord record;
  record.adid = s.GetString("attribution.adid");
  record.network = s.GetString("attribution.network");
  record.adgroup = s.GetString("attribution.adgroup");
  record.campaign = s.GetString("attribution.campaign");
  record.creative = s.GetString("attribution.creative");
  record.clickLabel = s.GetString("attribution.clickLabel");
  record.trackerName = s.GetString("attribution.trackerName");
  record.trackerToken = s.GetString("attribution.trackerToken");
  const std::string link = s.GetString("attribution.deeplink");
  const bool attributed = !(record.adid + record.network + record.adgroup + record.campaign + record.creative +
                            record.clickLabel + record.trackerName + record.trackerToken)
                               .empty();
  std::vector<std::function<void()>> batch;
  if (attributed && _config->attributionChanged)
    batch.push_back([callback = _config->attributionChanged, record] { callback(record); });
  if (!link.empty()) {
    if (_config->launchDeferredDeeplink)
      engine::Log::Info("Attribution: opening the deferred deep link " + link);
    if (_config->deferredDeeplink) batch.push_back([callback = _config->deferredDeeplink, link] { callback(link); });
  }
  _worker->RunBatch(batch);
}

void LocalAttributionSdk::OnDestroy() { _config.reset(); }

std::thread::id LocalAttributionSdk::callbackThread() const { return _worker->id(); }
