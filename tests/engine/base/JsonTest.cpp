#include "engine/base/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/base/Log.h"

namespace {

using engine::JsonFloat;
using nlohmann::json;

TEST(JsonTest, NlohmannWritesWholeDoublesWithATrailingPointZero) {
  EXPECT_EQ(json(1.0).dump(), "1.0");
  EXPECT_EQ(json(120.0).dump(), "120.0");
  EXPECT_EQ(json(-0.0).dump(), "-0.0");
  EXPECT_EQ(json(1).dump(), "1");  // integers stay integers
}

TEST(JsonTest, JsonFloatDumpsAsTheFloatsShortestText) {
  EXPECT_EQ(json(JsonFloat(0.1f)).dump(), "0.1");
  EXPECT_EQ(json(JsonFloat(3.0f)).dump(), "3.0");
  EXPECT_EQ(json(JsonFloat(1.0f / 3.0f)).dump(), "0.33333334");
  EXPECT_EQ(json(JsonFloat(-2.5f)).dump(), "-2.5");
  EXPECT_EQ(json(JsonFloat(1e-7f)).dump(), "1e-07");
  EXPECT_EQ(json(double(0.1f)).dump(), "0.10000000149011612");  // what JsonFloat avoids
}

TEST(JsonTest, JsonFloatReadsBackAsTheSameFloat) {
  for (float f : {0.1f, 3.0f, 1.0f / 3.0f, 16777217.0f, std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::denorm_min(), -123.456f}) {
    json parsed = json::parse(json(JsonFloat(f)).dump());
    EXPECT_EQ(parsed.get<float>(), f) << f;
  }
  EXPECT_TRUE(std::isnan(JsonFloat(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(json(JsonFloat(std::numeric_limits<float>::infinity())).dump(), "null");
}

TEST(JsonTest, DumpIndentedUsesFourSpaces) {
  json value = {{"interstitialMinInterval", JsonFloat(60.0f)}, {"balls", {1, 2}}};
  EXPECT_EQ(engine::DumpIndented(value),
            "{\n    \"balls\": [\n        1,\n        2\n    ],\n    \"interstitialMinInterval\": 60.0\n}");
}

TEST(JsonTest, DumpsReplaceInvalidUtf8InsteadOfThrowing) {
  json value = std::string("a\xff");
  EXPECT_EQ(engine::DumpCompact(value), "\"a\xEF\xBF\xBD\"");
  EXPECT_NO_THROW(engine::DumpIndented(value));
}

TEST(JsonTest, ParseJsonReturnsTheValue) {
  engine::Log::Capture log;
  auto value = engine::ParseJson(R"({"interstitialMinInterval": 60})", "config.json");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["interstitialMinInterval"], 60);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(JsonTest, ParseJsonLogsWhatAndTheErrorOnBadInput) {
  engine::Log::Capture log;
  EXPECT_FALSE(engine::ParseJson("<html>", "config.json"));
  EXPECT_FALSE(engine::ParseJson("", "SessionData.json"));
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_TRUE(log.Texts()[0].starts_with("config.json: [json.exception.parse_error"));
  EXPECT_TRUE(log.Texts()[1].starts_with("SessionData.json: "));
  EXPECT_EQ(log.Lines()[0].severity, engine::LogSeverity::Error);
}

TEST(JsonTest, ReadMemberMatchesByNameAndKeepsTheValueOtherwise) {
  json object = json::parse(R"({"interstitialMinInterval": 60.5, "name": "x", "flag": true})");
  float interval = 0.0f;
  EXPECT_TRUE(engine::ReadMember(object, "interstitialMinInterval", interval));
  EXPECT_EQ(interval, 60.5f);
  int missing = 7;
  EXPECT_FALSE(engine::ReadMember(object, "absent", missing));
  EXPECT_EQ(missing, 7);
  int mistyped = 3;
  EXPECT_FALSE(engine::ReadMember(object, "name", mistyped));
  EXPECT_EQ(mistyped, 3);
  std::string name;
  EXPECT_TRUE(engine::ReadMember(object, "name", name));
  EXPECT_EQ(name, "x");
  bool flag = false;
  EXPECT_TRUE(engine::ReadMember(object, "flag", flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(engine::ReadMember(json(nullptr), "name", name));
}

}  // namespace
