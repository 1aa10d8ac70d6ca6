#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Routine.h"
#include "services/ConfigData.h"

// The cached remote configuration: the first frame applies the cache of the previous run (or the
// built-in default), then one download per run replaces it at once and refreshes the cache.
// The address is `configUrl` when the scene sets one, else the deployment setting "config.url";
// with neither, nothing is downloaded.
class ConfigManager : public engine::ComponentT<ConfigManager> {
public:
  static constexpr float kBuiltInInterstitialMinInterval = 120.0f;
  // A day: any spacing beyond it means "no interstitials", which the maker would not do by accident.
  static constexpr double kMaxInterstitialMinInterval = 86400.0;
  // The configuration is a few members; anything larger is refused, downloaded or cached.
  static constexpr size_t kMaxConfigBytes = 64 * 1024;
  static inline ConfigManager* instance = nullptr;

  ConfigData config;
  std::string configUrl;
  std::string configPath = "config.json";  // a name in the data directory; a full path once awake

  ~ConfigManager() override;
  void Awake() override;
  void Start() override;

  // The cached configuration, or the built-in one when there is no usable cache.
  ConfigData GetDefaults() const;
  engine::Routine ReadConfig();

  // A configuration file's text: a JSON object whose "interstitialMinInterval", when present, is
  // a finite number from 0 to 86,400 (seconds). nullopt, with the reason in `error`, for anything
  // else: a refused text is neither applied nor cached.
  static std::optional<ConfigData> Parse(std::string_view text, std::string& error);
};
