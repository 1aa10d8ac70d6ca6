#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace collector::testing {

// Synthetic players of the game: every record in the client's exact text, in upload order,
// with byte-identical re-sends, and known effects per A/B group, so a report (or a store) can
// be checked against what was put in.
struct SyntheticOptions {
  uint64_t seed = 1;
  int devices = 1000;
  int64_t startMs = 1'790'000'000'000 / 86'400'000 * 86'400'000;  // a day boundary, UTC
  int installDays = 14;                                           // installs are spread evenly over these days
  int observedDays = 45;  // nothing is recorded after startMs + observedDays days
  // Probability of being active on day n after install: activity * n^-decay (day 0: always).
  double activity = 0.45, decay = 0.5;
  double scoreMean = 400;        // per game, before the effects
  double gamesPerSession = 2.0;  // mean; at least one
  // Multipliers per group (index 0 is group 1) on the daily activity and on every game's score.
  std::vector<double> themeRetention{1, 1, 1, 1}, themeScore{1, 1, 1, 1};
  std::vector<double> levelRetention{1, 1}, levelScore{1, 1};
  double resendShare = 0.05;  // records uploaded a second time, byte for byte
  // A share of one defaultTheme group's devices that never reaches the store (e.g. a crash
  // on that theme's first launch): what the sample-ratio check is for.
  int dropThemeGroup = 0;
  double dropShare = 0;
};

struct Upload {
  std::string record;
  int64_t receivedAt = 0;  // server time the collector would take it at
};

struct SyntheticData {
  std::vector<Upload> uploads;  // re-sends included, each after its original
  int64_t distinct = 0, resent = 0;
  int devices = 0;  // devices that reached the store
};

SyntheticData GeneratePlayers(const SyntheticOptions& options);

// The probability the model gives a device of being active on day n after install.
double ActiveProbability(const SyntheticOptions& options, int day, int themeGroup, int levelGroup);

}  // namespace collector::testing
