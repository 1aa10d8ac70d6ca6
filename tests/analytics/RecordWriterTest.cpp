#include "analytics/RecordWriter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace {

using Marrowby::Analytics::AnalyticsValue;
using Marrowby::Analytics::Decimal;
using Marrowby::Analytics::EnumValue;
using Marrowby::Analytics::OtherValue;
using Marrowby::Analytics::RecordWriter;

std::string Written(const AnalyticsValue& value) {
  std::string out;
  EXPECT_TRUE(RecordWriter::AppendValue(out, value));
  return out;
}

struct NumberCase {
  AnalyticsValue value;
  const char* text;
};

TEST(RecordWriterTest, NumbersUseTheGeneralFifteenDigitForm) {
  const NumberCase cases[] = {
      {2.5, "2.5"},
      {0.1f, "0.1"},  // the float's 7-digit text, not 0.100000001490116
      {5, "5"},
      {0.25, "0.25"},
      {0.0001, "0.0001"},
      {-3.5, "-3.5"},
      {int64_t(1734951234567), "1734951234567"},
      {1e15, "1E+15"},
      {1e-5, "1E-05"},
      {123456789012345.0, "123456789012345"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {int64_t(999999999999999), "999999999999999"},
      {int64_t(1000000000000000), "1E+15"},
      {int64_t(9007199254740993), "9.00719925474099E+15"},  // above 2^53: low digits go
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
      {16777217.0f, "16777220"},
      {1.2345678f, "1.234568"},
      {3.0f, "3"},
      {1e20f, "1E+20"},
      {Decimal{"12.50"}, "12.5"},
      {Decimal{"-0.000012345"}, "-1.2345E-05"},
      {Decimal{"not a number"}, "0"},
      {std::nan(""), "0"},  // JSON has no form for these; a record must stay valid
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(Written(c.value), c.text) << "for " << c.text;
}

TEST(RecordWriterTest, StringsEscapeOnlyTheListedCharacters) {
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("\x01\x1F", 2), R"("\u0001\u001F")"},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"a/b", R"("a/b")"},              // slash unchanged
      {"K\xC3\xB6ln \xE2\x82\xAC", "\"K\xC3\xB6ln \xE2\x82\xAC\""},  // non-ASCII unchanged
      {"\x7F", "\"\x7F\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    std::string out;
    RecordWriter::AppendString(out, c.input);
    EXPECT_EQ(out, c.output);
  }
}

TEST(RecordWriterTest, InvalidUtf8BecomesReplacementCharactersWhateverTheCallerPasses) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {"\xFF", fffd},                                         // never a UTF-8 byte (a link's %FF)
      {"ab\xFF" "cdefghij", "ab" + fffd + "cdefghij"},        // inside a run the fast path skims
      {"\x80", fffd},                                         // stray continuation byte
      {"\xC3", fffd},                                         // sequence cut at the end
      {"\xC3(", fffd + "("},                                  // sequence cut by ASCII
      {"\xC0\xAF", fffd + fffd},                             // overlong "/"
      {"\xE0\x80\xAF", fffd + fffd + fffd},                 // overlong, three bytes
      {"\xED\xA0\x80", fffd + fffd + fffd},                 // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},     // above U+10FFFF
      {"\xF0\x9F\x8E\xB1 \xE2\x82\xAC \xC3\xA9", "\xF0\x9F\x8E\xB1 \xE2\x82\xAC \xC3\xA9"},  // valid: unchanged
      {"\xFF\"\n", fffd + "\\\"\\n"},                  // escapes still apply
  };
  for (const auto& c : cases) {
    std::string out;
    RecordWriter::AppendString(out, c.input);
    EXPECT_EQ(out, "\"" + c.output + "\"") << c.input;
  }
  // Keys too: a whole record from invalid input is valid UTF-8 a strict reader accepts.
  RecordWriter writer;
  const AnalyticsValue value("\xFF\xFE");
  writer.Begin();
  writer.Add("k\xFF", value);
  const std::string record = writer.Finish(nullptr);
  EXPECT_EQ(record, "{\"k" + fffd + "\":\"" + fffd + fffd + "\"}");
  EXPECT_TRUE(nlohmann::json::accept(record));
  // Names are compared as written: three keys that all become U+FFFD are one member, the last
  // value in the first place, also across maps.
  const AnalyticsValue one(1), two(2), three(3);
  writer.Begin();
  writer.Add("\xFF", one);
  writer.Add("x", one);
  writer.Add("\xFE", two);
  writer.Add(fffd, three);
  EXPECT_EQ(writer.Finish(nullptr), "{\"" + fffd + "\":3,\"x\":1}");
}

TEST(RecordWriterTest, EnumerationsAreWrittenByNameAndOthersNotAtAll) {
  EXPECT_EQ(Written(AnalyticsValue::Enum("Fruits", 1, "ThemeType")), R"("Fruits")");
  EXPECT_EQ(Written(EnumValue{"ThemeType", "", 7}), R"("7")");

  const AnalyticsValue refused[] = {true, AnalyticsValue(), OtherValue{"Vec2"}, int16_t(3), uint32_t(3), 'c'};
  for (const AnalyticsValue& value : refused) {
    std::string out;
    EXPECT_FALSE(RecordWriter::AppendValue(out, value)) << value.TypeName();
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(AnalyticsValue(true).TypeName(), "bool");
  EXPECT_EQ(AnalyticsValue(uint32_t(3)).TypeName(), "uint32");
  EXPECT_EQ(AnalyticsValue().TypeName(), "null");
}

TEST(RecordWriterTest, ObjectKeepsFirstPositionOnReplaceAndSkipsUnwritableValues) {
  const AnalyticsValue type("GameStarted"), time(int64_t(42)), flag(true), replaced("mine"), number(2);
  RecordWriter writer;
  writer.Begin();
  EXPECT_TRUE(writer.Add("type", type));
  EXPECT_TRUE(writer.Add("time", time));
  EXPECT_FALSE(writer.Add("time", flag));  // refused: the earlier value stays
  EXPECT_TRUE(writer.Add("type", replaced));
  EXPECT_TRUE(writer.Add("Theme", number));
  EXPECT_EQ(writer.Finish([] { return std::string("unused"); }), R"({"type":"mine","time":42,"Theme":2})");
}

TEST(RecordWriterTest, EmptyKeyIsWrittenAsAFreshGuid) {
  const AnalyticsValue a(1), b(2);
  RecordWriter writer;
  writer.Begin();
  writer.Add("", a);
  writer.Add("k", b);
  static int calls = 0;
  calls = 0;
  EXPECT_EQ(writer.Finish([] {
    ++calls;
    return std::string("0f8fad5b-d9cb-469f-a165-70867728950e");
  }),
            R"({"0f8fad5b-d9cb-469f-a165-70867728950e":1,"k":2})");
  EXPECT_EQ(calls, 1);
}

}  // namespace
