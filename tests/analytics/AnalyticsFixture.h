#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "tests/support/EngineFixture.h"

namespace analyticstest {

using Marrowby::Analytics::ABTest;
using Marrowby::Analytics::Analytics;
using Marrowby::Analytics::LogLevel;

// An event-log file as versions before the journal wrote it: "MBEL", version 1, the count,
// then each record as a length and its text.
inline std::string PlainListEventLog(const std::vector<std::string>& records) {
  std::string out("MBEL\x01\0\0\0", 8);
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i) & 0xFF));
  };
  u32(uint32_t(records.size()));
  for (const std::string& r : records) {
    u32(uint32_t(r.size()));
    out += r;
  }
  return out;
}

inline std::vector<ABTest> GameTests() { return {ABTest(1.0f, "defaultTheme", 4), ABTest(1.0f, "levelUpBallAmount", 2)}; }

// A real engine on a temporary data directory with the library's process state forgotten before
// and after each test, as if every test were a new process.
class AnalyticsFixture : public testsupport::EngineFixture {
protected:
  void SetUp() override {
    Analytics::ResetForTests();
    EngineFixture::SetUp();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    Analytics::ResetForTests();
  }

  void Start(LogLevel level = LogLevel::WARNING, std::vector<ABTest> tests = GameTests()) {
    Analytics::Builder.SetLogLevel(level).SetAbTests(std::move(tests)).Build();
  }
  // The application quits and a new process starts on the same data directory.
  void Restart(engine::EngineOptions options = {}) {
    engine->Quit();
    engine.reset();
    Analytics::ResetForTests();
    engine = MakeEngine(std::move(options));
  }

  static nlohmann::ordered_json Record(size_t index) {
    return nlohmann::ordered_json::parse(Analytics::eventLog.at(index));
  }
  static std::vector<std::string> Keys(const nlohmann::ordered_json& record) {
    std::vector<std::string> keys;
    for (const auto& item : record.items()) keys.push_back(item.key());
    return keys;
  }
  static std::vector<std::string> Types() {
    std::vector<std::string> types;
    for (const std::string& r : Analytics::eventLog) types.push_back(nlohmann::json::parse(r).at("type"));
    return types;
  }
};

}  // namespace analyticstest
