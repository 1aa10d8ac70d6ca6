#include "services/ConfigManager.h"

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/scene/Engine.h"
#include "engine/storage/Files.h"
#include "engine/net/HttpClient.h"
#include "engine/base/Json.h"
#include "engine/base/Log.h"

using engine::Log;

ConfigManager::~ConfigManager() {
  if (instance == this) instance = nullptr;
}

void ConfigManager::Awake() {
  instance = this;
  configPath = engine().files().PathOf(configPath).string();
  if (configUrl.empty()) configUrl = engine().settings().GetString("config.url");
}

void ConfigManager::Start() {
  config = GetDefaults();
  StartRoutine(ReadConfig());
}

std::optional<ConfigData> ConfigManager::Parse(std::string_view text, std::string& error) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  if (!json.is_object()) {
    error = std::string("expected a JSON object, got ") + json.type_name();
    return std::nullopt;
  }
  ConfigData data;
  const auto member = json.find("interstitialMinInterval");
  if (member != json.end()) {
    // Only a plain number of seconds in range: a text, a flag or an absurd value would silently
    // become 0 (no spacing at all) or infinity in the ad manager's comparison.
    if (!member->is_number()) {
      error = std::string("\"interstitialMinInterval\" is ") + member->type_name() + ", not a number";
      return std::nullopt;
    }
    const double value = member->get<double>();
    if (!std::isfinite(value) || value < 0.0 || value > kMaxInterstitialMinInterval) {
      error = "\"interstitialMinInterval\" " + member->dump() + " is outside 0 to " +
              std::to_string(int(kMaxInterstitialMinInterval)) + " seconds";
      return std::nullopt;
    }
    data.interstitialMinInterval = float(value);
  }
  return data;
}

ConfigData ConfigManager::GetDefaults() const {
  std::error_code ec;
  if (std::filesystem::exists(configPath, ec)) {
    const auto size = std::filesystem::file_size(configPath, ec);
    if (!ec && size > kMaxConfigBytes) {
      Log::Error("ConfigManager: cached configuration " + configPath + " has " + std::to_string(size) +
                 " bytes, more than " + std::to_string(kMaxConfigBytes) + "; using the built-in default");
      return ConfigData{.interstitialMinInterval = kBuiltInInterstitialMinInterval};
    }
    // A cache that cannot be used falls back to the built-in value: the ad manager reads the
    // interval unchecked, so it must never see garbage.
    if (std::optional<std::string> text = engine::Files::ReadFile(configPath)) {
      std::string error;
      if (std::optional<ConfigData> cached = Parse(*text, error)) return *cached;
      Log::Error("ConfigManager: cached configuration " + configPath + " does not parse or is refused (" + error +
                 "); using the built-in default");
    } else {
      Log::Error("ConfigManager: cannot read cached configuration " + configPath + "; using the built-in default");
    }
  }
  return ConfigData{.interstitialMinInterval = kBuiltInInterstitialMinInterval};
}

engine::Routine ConfigManager::ReadConfig() {
  if (configUrl.empty()) {
    Log::Info("ConfigManager: no config.url set; keeping the cached or built-in configuration");
    co_return;
  }
  // A larger body is stopped on the way in, never held or cached whole.
  std::shared_ptr<engine::HttpRequest> request = engine().http().Get(configUrl, kMaxConfigBytes);
  co_await engine::WaitUntil([&request] { return request->IsDone(); });
  const engine::HttpResponse& response = request->Response();
  if (response.isNetworkError || response.isHttpError) {
    Log::Info("ConfigManager: download failed: " + response.error);
    co_return;
  }
  std::string error;
  std::optional<ConfigData> downloaded = Parse(response.body, error);
  if (!downloaded) {
    Log::Error("ConfigManager: downloaded configuration does not parse or is refused (" + error + "); keeping the previous one");
    co_return;
  }
  config = *downloaded;
  // The text as received, so the next start reads exactly what the server sent.
  if (!engine::Files::WriteFileAtomic(configPath, response.body))
    Log::Error("ConfigManager: cannot write the configuration cache " + configPath + "; the new values hold for this run only");
}
