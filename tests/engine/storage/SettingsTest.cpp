/*
 * These tests check how Settings turns text and JSON into typed values. JSON objects are flattened
 * into dotted keys, overrides given as key=value replace them, and the typed getters convert on
 * reading. A value that does not convert or lies outside the given range gives the caller's
 * default, along with a log line.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/storage/Settings.h"

using engine::Settings;

TEST(SettingsTest, NestedObjectsFlattenAndOverridesWin) {
  Settings s;
  s.LoadJson(nlohmann::json::parse(R"({"analytics":{"host":"a.example:8443"},"ads":{"fill":0.8,"on":true}})"));
  EXPECT_EQ(s.GetString("analytics.host"), "a.example:8443");
  EXPECT_FLOAT_EQ(s.GetFloat("ads.fill", 0), 0.8f);
  EXPECT_TRUE(s.GetBool("ads.on", false));
  EXPECT_TRUE(s.ApplyOverride("analytics.host=127.0.0.1:9=x"));
  EXPECT_EQ(s.GetString("analytics.host"), "127.0.0.1:9=x");  // only the first '=' splits
  EXPECT_EQ(s.GetString("missing", "fallback"), "fallback");
}

TEST(SettingsTest, BadValuesFallBackWithALogLine) {
  Settings s;
  engine::Log::Capture log;
  EXPECT_FALSE(s.ApplyOverride("novalue"));
  EXPECT_TRUE(log.Contains("is not key=value"));
  // The whole text has to be a number. A parser that stops at the first bad character would give
  // 12 here.
  s.Set("n", "12abc");
  EXPECT_EQ(s.GetInt("n", 5), 5);
  EXPECT_FLOAT_EQ(s.GetFloat("n", 1.5f), 1.5f);
  EXPECT_TRUE(log.Contains("Settings: n = \"12abc\" is not"));
}

TEST(SettingsTest, NumbersThatAreNotFiniteOrOutOfRangeKeepTheDefaultWithALine) {
  // A null line means that the read must log nothing. 1e30 fits a float and so gets as far as the
  // range check, while 1e50 is above the largest float, about 3.4e38, and fails as a number.
  const struct {
    const char* value;
    float expected;
    const char* line;
  } cases[] = {
      {"inf", 30.0f, "Settings: http.timeout = \"inf\" is not a number; the default 30 is kept"},
      {"-inf", 30.0f, "is not a number"},
      {"nan", 30.0f, "is not a number"},
      {"1e30", 30.0f, "Settings: http.timeout = \"1e30\" is outside 0..3600; the default 30 is kept"},
      {"1e50", 30.0f, "is not a number"},
      {"-2", 30.0f, "is outside 0..3600"},
      {"12.5", 12.5f, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Settings s;
    ASSERT_TRUE(s.ApplyOverride(std::string("http.timeout=") + c.value));
    // Started after the override is applied, so only lines from the read are captured.
    engine::Log::Capture log;
    EXPECT_FLOAT_EQ(s.GetFloat("http.timeout", 30.0f, 0.0f, 3600.0f), c.expected);
    if (c.line) EXPECT_TRUE(log.Contains(c.line));
    else EXPECT_TRUE(log.Lines().empty());
    // Without a range, a value that is not finite is still refused.
    if (std::string(c.value).find("inf") != std::string::npos) {
      EXPECT_FLOAT_EQ(s.GetFloat("http.timeout", 7.0f), 7.0f);
    }
  }
  Settings s;
  // This is 2 to the power 32; cutting it down to 32 bits would give 0 instead of the default.
  s.Set("n", "4294967296");
  EXPECT_EQ(s.GetInt("n", 5), 5);
  s.Set("n", "64");
  EXPECT_EQ(s.GetInt("n", 5, 0, 10), 5);
}
