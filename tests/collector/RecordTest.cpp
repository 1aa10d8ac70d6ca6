/*
 * Feeds upload bodies to the collector's parser and checks the outcome on two levels. A body is a
 * form whose "datas" value holds a JSON array: Body::Parse returns false when that frame is
 * broken, while a damaged element inside a sound frame still becomes a Record that carries its own
 * reason. The tests build records with MakeRecord, wrap them in a form and read the result from
 * body.records, with no server or database involved. They share nothing but constants, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collector/HttpClient.h"
#include "collector/Record.h"
#include "tests/collector/CollectorTestUtil.h"

using collector::Body;
using collectortest::GameStats;
using collectortest::MakeRecord;

namespace {

// Well formed as it stands, so a record built with it is rejected for the fault its case adds and
// not for the device id.
const std::string kUdid = "79560c88bbf04321ae8d0f9c506baf46";

// Encodes the array as a form value, so an '&', '+' or '%' inside a record is not read as form
// syntax.
std::string Form(const std::string& datas) { return collector::FormEncode({{"datas", datas}}); }

// Each record alone in an upload: valid, or rejected for the reason given (a part of it).
TEST(RecordTest, RecordsBreakingTheFormatAreRejectedWithTheirReason) {
  // Must keep its 13 digits: the case that puts "1799004427481.5" in its place cuts out exactly 13
  // characters.
  const int64_t t = 1799004427481;
  const std::string good = MakeRecord("GameStarted", t, kUdid, 1, "\"Theme\":2");
  struct Case {
    std::string record, reason;  // reason "" = valid
  };
  // The edited cases depend on the text MakeRecord writes. For "sid" the offset 7 skips the
  // characters of "sid":" and lands on the first hex digit; for "ab_defaultTheme":2 the 19
  // characters cover the name with its quotes, the colon and the digit. If MakeRecord stopped
  // writing 703 or that theme, find would give npos and replace would throw std::out_of_range.
  const std::vector<Case> cases = {
      {good, ""},
      {MakeRecord("install", t, kUdid, 1), ""},
      {MakeRecord("GameEnded", t, kUdid, 1, GameStats(120)), ""},
      {MakeRecord("AdFinished", t, kUdid, 1, "\"AdType\":\"Continue\",\"IsRewarded\":1"), ""},
      {MakeRecord("DeepLinkReceived", t, kUdid, 1, "\"theme\":\"2\",\"x\":\"caf\\u00e9 \\\"q\\\"\""), ""},
      // Unknown events are the library's own (screens, purchases) and pass on the default fields.
      {MakeRecord("purchase", t, kUdid, 1, "\"sku\":\"a\",\"price\":0.99"), ""},
      {R"({"time":1,"type":"install","sid":"e78bd157e7ab492a8a1f4c8f4b4834f2"})", "member 1 is not \"type\""},
      {MakeRecord("install", t, kUdid, 1).replace(MakeRecord("install", t, kUdid, 1).find(std::to_string(t)), 13,
                                                   "1799004427481.5"),
       "\"time\" is not an integer"},
      {MakeRecord("install", t, kUdid, 1).replace(MakeRecord("install", t, kUdid, 1).find("\"sid\":\"") + 7, 1, "G"),
       "32 lowercase hex"},
      {MakeRecord("install", t, kUdid, 1).replace(MakeRecord("install", t, kUdid, 1).find("703"), 3, "\"703\""),
       "\"os_version\" is not an integer"},
      {MakeRecord("install", t, "", 1), "\"udid\" is empty"},
      {MakeRecord("install", t, kUdid, 1).replace(MakeRecord("install", t, kUdid, 1).find("\"ab_defaultTheme\":2"), 19,
                                                   "\"ab_defaultTheme\":2.5"),
       "\"ab_defaultTheme\" is not an integer"},
      {MakeRecord("install", t, kUdid, 1, "\"ab_late\":1"), "comes after the user properties"},
      {MakeRecord("GameStarted", t, kUdid, 1), "lacks \"Theme\""},
      {MakeRecord("GameStarted", t, kUdid, 1, "\"Theme\":7"), "out of range"},
      {MakeRecord("GameStarted", t, kUdid, 1, "\"Theme\":\"2\""), "not an integer"},
      {MakeRecord("AdRequested", t, kUdid, 1, "\"AdType\":\"Banner\""), "unknown value"},
      {MakeRecord("GameFailed", t, kUdid, 1, "\"Score\":3"), "lacks \"CurrentHighestBall\""},
      {MakeRecord("install", t, kUdid, 1, "\"flag\":true"), "neither a string nor a number"},
      {MakeRecord("install", t, kUdid, 1, "\"o\":{\"a\":1}"), "neither a string nor a number"},
      {R"({"type":"install"})", "lacks \"time\""},
      {"17", "not an object"},
      {R"({"type":"install",,})", "malformed JSON"},
  };
  for (const Case& c : cases) {
    Body body;
    // Parse has to succeed even for 17 or a record with ",,": the array around it is sound, so the
    // fault belongs to the record and not to the body.
    ASSERT_TRUE(body.Parse(Form("[" + c.record + "]"))) << c.record << ": " << body.error();
    ASSERT_EQ(body.records.size(), 1u) << c.record;
    const collector::Record& r = body.records[0];
    // Holds for rejected records too: the raw bytes are kept whatever the parser thought of them.
    EXPECT_EQ(r.raw, c.record);
    if (c.reason.empty()) EXPECT_TRUE(r.valid()) << c.record << ": " << r.reason;
    else EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.record << " gave \"" << r.reason << "\"";
  }
}

TEST(RecordTest, TypedFieldsAndStringsComeOutUnescaped) {
  // The last two arguments are the A/B values read back below as abDefaultTheme 4 and
  // abLevelUpBallAmount 2; the 9 gives the sid Hex32(9, 64).
  const std::string record = MakeRecord("TutorialCompleted", 1799004427481, kUdid, 9, "\"tutorialName\":\"Intro\"", 4, 2);
  // In the JSON the member name holds an escaped quote and the value an escaped tab, while the two
  // bytes C3 A9 are plain UTF-8. Find must therefore be asked for the unescaped name.
  const std::string odd = MakeRecord("DeepLinkReceived", 5, kUdid, 9, "\"q\\\"k\":\"tab\\tcaf\xC3\xA9\"");
  Body body;
  ASSERT_TRUE(body.Parse(Form("[" + record + "," + odd + "]")));
  ASSERT_EQ(body.records.size(), 2u);
  const collector::Record& r = body.records[0];
  EXPECT_EQ(r.type, "TutorialCompleted");
  EXPECT_EQ(r.time, 1799004427481);
  EXPECT_EQ(r.sid, collectortest::Hex32(9, 64));
  EXPECT_EQ(r.udid, kUdid);
  EXPECT_EQ(r.osVersion, 703);
  EXPECT_EQ(r.abDefaultTheme, 4);
  EXPECT_EQ(r.abLevelUpBallAmount, 2);
  ASSERT_NE(r.Find("tutorialName"), nullptr);
  EXPECT_EQ(r.Find("tutorialName")->text, "Intro");
  const collector::Record& o = body.records[1];
  ASSERT_TRUE(o.valid()) << o.reason;
  ASSERT_NE(o.Find("q\"k"), nullptr);
  EXPECT_EQ(o.Find("q\"k")->text, "tab\tcaf\xC3\xA9");
  // Unescaping works on the fields alone; raw still has the backslashes, as the key is made from
  // it.
  EXPECT_EQ(o.raw, odd);
}

// A record is its exact bytes: the same bytes give the same key, any other byte another one.
TEST(RecordTest, TheKeyIsTheHashOfTheExactBytes) {
  const std::string a = MakeRecord("install", 1, kUdid, 1);
  std::string spaced = a;
  // A space after the opening brace leaves the JSON meaning the same, yet the key has to change.
  spaced.insert(1, " ");
  EXPECT_EQ(collector::HashOf(a), collector::HashOf(std::string(a)));
  EXPECT_NE(collector::HashOf(a), collector::HashOf(spaced));
  EXPECT_NE(collector::HashOf(a), collector::HashOf(MakeRecord("install", 2, kUdid, 1)));
}

// Only a body that is no form, lacks "datas", or whose "datas" is no JSON array fails whole;
// a damaged element among good ones is rejected alone.
TEST(RecordTest, OnlyABodyThatIsNoFormOfAnArrayFailsWhole) {
  const std::string good = MakeRecord("install", 1, kUdid, 1);
  // The two counts matter when ok is true; failing cases leave them at 0 and never reach that
  // check.
  struct Case {
    std::string body;
    bool ok;
    size_t records = 0, valid = 0;
  };
  // Elements are split with regard to strings and nesting: "a,b" and [1,2] next to a good record
  // make 3 elements, not 5, and 1 of them is valid. The element ending in ",]" spoils itself but
  // not the good record after it. Of two "datas" fields the first one counts.
  const std::vector<Case> cases = {
      {Form("[]"), true, 0, 0},
      {Form(" [ " + good + " , " + good + " ] "), true, 2, 2},
      {"other=1&" + Form("[" + good + "]") + "&datas=ignored", true, 1, 1},
      {Form("[" + good + ",{\"type\":\"x\",]," + good + "]"), true, 3, 2},
      {Form("[" + good + ",\"a,b\",[1,2]]"), true, 3, 1},
      {"datas=%5B%ZZ%5D", false},
      {"datas=%5", false},
      {"names=1", false},
      {"datas", false},
      {Form("{}"), false},
      {Form("[" + good), false},
      {Form("[" + good + ",]"), false},
      {Form("[" + good + "] x"), false},
      {Form("[\"unterminated]"), false},
      {"", false},
  };
  for (const Case& c : cases) {
    Body body;
    EXPECT_EQ(body.Parse(c.body), c.ok) << c.body << ": " << body.error();
    if (!c.ok) {
      EXPECT_FALSE(body.error().empty());
      continue;
    }
    EXPECT_EQ(body.records.size(), c.records) << c.body;
    size_t valid = 0;
    for (const auto& r : body.records) valid += r.valid();
    EXPECT_EQ(valid, c.valid) << c.body;
  }
  // The browser's form encoding writes a space as '+'.
  Body plus;
  // Written without Form so that the '+' reaches the parser bare. The quotes and braces arrive
  // unescaped as well and are taken as they are.
  ASSERT_TRUE(plus.Parse("datas=[" + MakeRecord("install", 1, kUdid, 1, "\"n\":\"a+b\"") + "]"));
  EXPECT_EQ(plus.records.at(0).Find("n")->text, "a b");
}

}  // namespace
