/*
 * Helpers for tests that drive ads through LocalAdsSdk and then inspect the logged telemetry.
 * AdGame prepares the options a game is built from; Sdk then reaches the ad network through the
 * running AdManager, and Records filters the shared event log.
 */
#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "ads/AdManager.h"
#include "ads/AdOverlay.h"
#include "ads/LocalAdsSdk.h"
#include "analytics/Analytics.h"
#include "engine/scene/Engine.h"
#include "engine/storage/Preferences.h"
#include "tests/support/TestGame.h"

namespace adtest {

// A game whose local ad network fills every request after `latency` seconds, with short ads.
inline testsupport::TestGameOptions AdGame(std::map<std::string, std::string> settings = {}, int theme = 0) {
  testsupport::TestGameOptions o;
  o.theme = theme;
  // settings is captured by copy because the lambda runs after AdGame has returned.
  o.beforeBuild = [settings](engine::Engine& e) {
    std::map<std::string, std::string> all = {
        {"ads.rewardedId", "unit/rewarded"},         {"ads.testRewardedId", "unit/test-rewarded"},
        {"ads.interstitialId", "unit/interstitial"}, {"ads.testInterstitialId", "unit/test-interstitial"},
        {"ads.bannerId", "unit/banner"},             {"ads.testBannerId", "unit/test-banner"},
        {"ads.latency", "0.5"},                      {"ads.fill", "1"},
        {"ads.rewardedSeconds", "2"},                {"ads.interstitialCloseDelay", "0.5"},
        {"ads.interstitialSeconds", "1"},            {"attribution.appToken", "abcdef123456"}};
    // Overrides go in last, so passing ads.latency as "0" replaces the 0.5, and an unlisted key is
    // simply added.
    for (const auto& [k, v] : settings) all[k] = v;
    for (const auto& [k, v] : all) e.settings().Set(k, v);
    e.prefs().SetInt("IntroTutorialPassed", 1);
  };
  return o;
}

// Needs a live AdManager whose sdk is a LocalAdsSdk; the cast gives null for another type.
inline LocalAdsSdk& Sdk() { return *dynamic_cast<LocalAdsSdk*>(AdManager::instance->sdk); }

// The records of one telemetry event, oldest first.
inline std::vector<nlohmann::ordered_json> Records(const std::string& type) {
  std::vector<nlohmann::ordered_json> out;
  for (const std::string& r : Marrowby::Analytics::Analytics::eventLog) {
    // With exceptions off, a malformed record parses to a discarded value, which the is_object
    // test then skips.
    auto j = nlohmann::ordered_json::parse(r, nullptr, false);
    if (j.is_object() && j.value("type", std::string()) == type) out.push_back(j);
  }
  return out;
}

}  // namespace adtest
