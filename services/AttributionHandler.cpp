#include "services/AttributionHandler.h"

#include <utility>

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Log.h"
#include "services/AnalyticsController.h"
#include "services/DeepLink.h"
#include "services/LocalAttributionSdk.h"

AttributionHandler::AttributionHandler(const AttributionHandler& other)
    : ComponentT(other), appToken(other.appToken), sdk(other.sdk) {}

AttributionHandler::~AttributionHandler() {
  if (instance == this) instance = nullptr;
}

void AttributionHandler::Awake() {
  instance = this;
  _dispatcher = &engine().dispatcher();
  if (appToken.empty()) appToken = engine().settings().GetString("attribution.appToken");
  if (!sdk) sdk = &gameObject().AddComponent<LocalAttributionSdk>();
}

void AttributionHandler::Start() {
  engine::Log::Info("Starting the attribution SDK");
  AttributionConfig config(appToken, AttributionEnvironment::Production);
  config.logLevel = AttributionLogLevel::Verbose;
  config.callbackObjectName = kCallbackObject;
  engine::Dispatcher* dispatcher = _dispatcher;
  config.attributionChanged = [dispatcher](const AttributionRecord& attribution) {
    dispatcher->Enqueue([attribution] {
      if (instance) instance->AttributionChangedDelegate(attribution);
    });
  };
  config.launchDeferredDeeplink = false;
  config.deferredDeeplink = [this](const std::string& url) { UserAcquiredThroughCampaign(url); };
  sdk->Start(config);
}

Marrowby::Analytics::ParameterMap AttributionHandler::AttributionParameters(const AttributionRecord& a) {
  Marrowby::Analytics::ParameterMap map;
  const std::pair<const char*, const std::string*> fields[] = {
      {"adid", &a.adid},         {"network", &a.network},         {"adgroup", &a.adgroup},
      {"campaign", &a.campaign}, {"creative", &a.creative},       {"clickLabel", &a.clickLabel},
      {"trackerName", &a.trackerName}, {"trackerToken", &a.trackerToken}};
  for (const auto& [name, value] : fields)
    if (!value->empty()) map.Set(name, *value);
  return map;
}

void AttributionHandler::AttributionChangedDelegate(const AttributionRecord& attribution) {
  engine::Log::Info("attr changed " + attribution.network + " ID: " + attribution.ToString());
  AnalyticsController::instance->LogAttributionData(AttributionParameters(attribution));
}

namespace {

// Bounded on arrival, so a link of any length costs the main thread no more than a short one.
std::string Bounded(const std::string& url) {
  BoundedLink link = BoundDeepLink(url);
  if (link.cut)
    engine::Log::Warning("Deep link of " + std::to_string(url.size()) + " bytes: only its first " +
                         std::to_string(kMaxDeepLinkMembers) + " query members within " +
                         std::to_string(kMaxDeepLinkBytes) + " bytes are read");
  return std::move(link.text);
}

}  // namespace

void AttributionHandler::UserAcquiredThroughCampaign(const std::string& url) {
  std::string bounded = Bounded(url);
  {
    std::lock_guard lock(_mutex);
    deeplink = std::move(bounded);
  }
  // The queued call reads the link when it runs, so of two quick links both use the later.
  _dispatcher->Enqueue([] {
    if (!instance) return;
    std::string link;
    {
      std::lock_guard lock(instance->_mutex);
      link = instance->deeplink;
    }
    campaignLinkArrived.Raise(link);
  });
}

void AttributionHandler::OpenDeepLink(engine::Engine& engine, const std::string& url) {
  engine.dispatcher().Enqueue([url = Bounded(url)] {
    campaignLinkArrived.Raise(url);
  });
}
