#include "analytics/AnalyticsBuilder.h"

#include "analytics/Analytics.h"
#include "engine/platform/Device.h"
#include "engine/scene/Engine.h"

namespace Marrowby::Analytics {

AnalyticsBuilder& AnalyticsBuilder::SetLogLevel(LogLevel logLevel) {
  _settings->LogLevel = logLevel;
  return *this;
}

AnalyticsBuilder& AnalyticsBuilder::SetAbTests(std::vector<ABTest> abTests) {
  _settings->ABTests = std::move(abTests);
  return *this;
}

void AnalyticsBuilder::Build() {
  if (engine::Engine* eng = engine::Engine::Current()) {
    _settings->BundleIdentifier = engine::Device::ApplicationIdentifier();
    _settings->BundleVersion = engine::Device::ApplicationVersion();
    _settings->DeviceIdentifier = eng->device().DeviceIdentifier();
  }
  Analytics::Init(_settings);
}

}  // namespace Marrowby::Analytics
