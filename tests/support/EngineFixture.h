#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/Engine.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// A real engine on a fresh temporary data directory, advanced by whole 1/60-s frames.
class EngineFixture : public ::testing::Test {
protected:
  void SetUp() override { engine = MakeEngine(); }
  void TearDown() override { engine.reset(); }

  std::unique_ptr<engine::Engine> MakeEngine(engine::EngineOptions options = {}) {
    if (options.dataDir.empty()) options.dataDir = dir.path() / "data";
    options.logToFile = false;
    return std::make_unique<engine::Engine>(std::move(options));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(1.0 / 60.0);
  }
  // Advances whole frames until at least `seconds` of game time have passed.
  void Seconds(double seconds) {
    const double end = engine->time().timeAsDouble() + seconds - 1e-9;
    while (engine->time().timeAsDouble() < end) engine->Frame(1.0 / 60.0);
  }

  TempDir dir;
  std::unique_ptr<engine::Engine> engine;
};

}  // namespace testsupport
