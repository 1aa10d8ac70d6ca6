/*
 * Gives the tests a way to read any EventSource into a Dataset, to compare two Datasets device by
 * device, and to make input. SmallPopulation tunes the generator for many quick runs, while
 * TestRecord builds single records with chosen times and groups.
 */
#pragma once
// Shared by the report's tests.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "SyntheticPlayers.h"
#include "collector/report/MemorySource.h"
#include "collector/report/Report.h"

namespace collector::report {

// A failed read fails the test but still returns whatever was filled in, so the caller runs on.
inline Dataset Read(EventSource& source) {
  Dataset data;
  std::string error;
  EXPECT_TRUE(source.Read(data, error)) << error;
  return data;
}

// Devices are paired by position, so both sources must deliver them in the same order. The size
// check returns from this function alone, before b could be indexed past its end; the calling test
// goes on.
inline void ExpectSameDevices(const Dataset& a, const Dataset& b) {
  ASSERT_EQ(a.devices.size(), b.devices.size());
  for (size_t i = 0; i < a.devices.size(); ++i) {
    const DeviceSummary &x = a.devices[i], &y = b.devices[i];
    SCOPED_TRACE(x.udid);
    EXPECT_EQ(x.udid, y.udid);
    // Compared as one tuple, so a failure shows the values in order without naming the field.
    EXPECT_EQ(std::tie(x.firstTime, x.lastTime, x.installTime, x.themeMin, x.themeMax, x.levelMin, x.levelMax),
              std::tie(y.firstTime, y.lastTime, y.installTime, y.themeMin, y.themeMax, y.levelMin, y.levelMax));
    EXPECT_EQ(x.activeDays, y.activeDays);
    EXPECT_EQ(x.scores, y.scores);
    EXPECT_EQ(std::tie(x.games, x.scoreSum, x.offersShown, x.offersTaken, x.sessions, x.sessionMs, x.rewarded,
                       x.interstitials, x.played, x.introPassed, x.campaign),
              std::tie(y.games, y.scoreSum, y.offersShown, y.offersTaken, y.sessions, y.sessionMs, y.rewarded,
                       y.interstitials, y.played, y.introPassed, y.campaign));
  }
}

// A small but lively population: D1/D7 and per-game figures, few records per device.
inline collector::testing::SyntheticOptions SmallPopulation(uint64_t seed, int devices) {
  collector::testing::SyntheticOptions o;
  o.seed = seed;
  o.devices = devices;
  o.installDays = 5;
  o.observedDays = 14;
  o.gamesPerSession = 1.5;
  o.resendShare = 0.02;
  return o;
}

// Records written as the client writes them, for the cases the generator does not make.
inline std::string TestRecord(std::string_view type, int64_t time, std::string_view udid, int theme, int level,
                              std::string_view params = "") {
  // Nothing is escaped here, so type and udid must hold no quotes or backslashes. params goes in
  // before the closing brace and must start with a comma when not empty.
  return "{\"type\":\"" + std::string(type) + "\",\"time\":" + std::to_string(time) +
         ",\"sid\":\"0123456789abcdef0123456789abcdef\",\"app_id\":\"com.orbvane.game\",\"version\":\"0.1.0\","
         "\"os\":\"android\",\"os_version\":33,\"udid\":\"" +
         std::string(udid) + "\",\"ab_defaultTheme\":" + std::to_string(theme) +
         ",\"ab_levelUpBallAmount\":" + std::to_string(level) + std::string(params) + "}";
}

}  // namespace collector::report
