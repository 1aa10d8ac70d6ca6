#pragma once
#include <mutex>
#include <string>

#include "analytics/ParameterMap.h"
#include "engine/scene/Component.h"
#include "engine/base/Signal.h"
#include "services/AttributionSdk.h"

namespace engine {
class Dispatcher;
class Engine;
}  // namespace engine

// Starts the attribution SDK on its first frame and receives what it reports: attribution
// data goes to telemetry, a deferred deep link to whoever listens for campaign links (the game
// controller). Both callbacks may come on another thread, so each reaches the game through the
// main-thread dispatcher.
class AttributionHandler : public engine::ComponentT<AttributionHandler> {
public:
  static inline AttributionHandler* instance = nullptr;
  static constexpr const char* kCallbackObject = "AttributionHandler";
  // Raised on the main thread with each deep link to apply, deferred or opened with.
  static inline engine::Signal<const std::string&> campaignLinkArrived;

  // The last deferred deep link received.
  std::string deeplink;
  // The deployment setting attribution.appToken.
  std::string appToken;
  // The SDK; none: our local stand-in, added to this object when it wakes.
  AttributionSdk* sdk = nullptr;

  AttributionHandler() = default;
  AttributionHandler(const AttributionHandler& other);
  ~AttributionHandler() override;

  void Awake() override;
  void Start() override;

  void AttributionChangedDelegate(const AttributionRecord& attribution);
  // Any thread: keeps the link and queues its handling on the main thread.
  void UserAcquiredThroughCampaign(const std::string& url);
  // A link the desktop opened the program with (its command line): handled on the main
  // thread at the next frame, as a deferred one would be.
  static void OpenDeepLink(engine::Engine& engine, const std::string& url);

  // The record's present, non-empty fields in reporting order.
  static Marrowby::Analytics::ParameterMap AttributionParameters(const AttributionRecord& attribution);

private:
  std::mutex _mutex;
  engine::Dispatcher* _dispatcher = nullptr;
};
