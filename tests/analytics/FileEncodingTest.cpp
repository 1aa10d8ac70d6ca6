#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "analytics/EventLogFile.h"
#include "analytics/EventLogWriter.h"
#include "analytics/UserPropertiesFile.h"
#include "tests/analytics/AnalyticsFixture.h"
#include "engine/storage/Files.h"
#include "tests/support/TempDir.h"

namespace {

using Marrowby::Analytics::AnalyticsValue;
using Marrowby::Analytics::Decimal;
using Marrowby::Analytics::EventLogFile;
using Marrowby::Analytics::OtherValue;
using Marrowby::Analytics::ParameterMap;
using Marrowby::Analytics::UserPropertiesFile;

TEST(EventLogFileTest, RoundTripsBothListsInOrder) {
  const std::vector<std::string> inFlight{R"({"type":"install"})", std::string("with\0nul", 8)};
  const std::vector<std::string> pending{"", R"({"type":"later"})"};
  std::string error;
  auto decoded = EventLogFile::Decode(EventLogFile::Encode(inFlight, pending), error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(*decoded, (std::vector<std::string>{inFlight[0], inFlight[1], "", pending[1]}));

  auto empty = EventLogFile::Decode(EventLogFile::Encode({}), error);
  ASSERT_TRUE(empty) << error;
  EXPECT_TRUE(empty->empty());
}

TEST(EventLogFileTest, EveryTruncationAndForeignContentIsRejected) {
  const std::vector<std::string> records{R"({"type":"a"})", R"({"type":"bb"})"};
  const std::string bytes = EventLogFile::Encode(records);
  std::string error;
  for (size_t n = 0; n < bytes.size(); ++n) {
    error.clear();
    EXPECT_FALSE(EventLogFile::Decode(std::string_view(bytes).substr(0, n), error)) << "length " << n;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(EventLogFile::Decode(bytes + "x", error));
  EXPECT_NE(error.find("after the last record"), std::string::npos);

  EXPECT_FALSE(EventLogFile::Decode(R"(["{\"type\":\"a\"}"])", error));
  EXPECT_NE(error.find("unknown header"), std::string::npos);

  std::string newer = bytes;
  newer[4] = 9;  // version 9
  EXPECT_FALSE(EventLogFile::Decode(newer, error));
  EXPECT_EQ(error, "unsupported event log version 9");

  std::string forged = bytes.substr(0, 12);
  forged[8] = forged[9] = forged[10] = forged[11] = char(0xFF);  // four billion records announced
  EXPECT_FALSE(EventLogFile::Decode(forged, error));
}

TEST(UserPropertiesFileTest, RoundTripsKeysOrderValuesAndKinds) {
  ParameterMap map;
  map.Set("idfa", "6f9619ff-8b86-d011-b42d-00c04fc964ff");
  map.Set("level", int32_t(-7));
  map.Set("big", int64_t(1) << 60);
  map.Set("ratio", 0.1f);
  map.Set("precise", 0.1);
  map.Set("price", Decimal{"9.99"});
  map.Set("theme", AnalyticsValue::Enum("Hockey", 3, "ThemeType"));
  map.Set("flag", true);
  map.Set("nothing", AnalyticsValue());
  map.Set("object", OtherValue{"Vec2"});
  map.Set("", "empty key");
  std::string error;
  auto decoded = UserPropertiesFile::Decode(UserPropertiesFile::Encode(map), error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(*decoded, map);
  ASSERT_EQ(decoded->size(), map.size());
  for (size_t i = 0; i < map.size(); ++i) {
    EXPECT_EQ((*decoded)[i].first, map[i].first);
    EXPECT_EQ((*decoded)[i].second.kind(), map[i].second.kind());
  }
}

TEST(UserPropertiesFileTest, TruncatedDuplicatedOrForeignContentIsRejected) {
  ParameterMap map{{"user_id", "u1"}, {"score", 12}};
  const std::string bytes = UserPropertiesFile::Encode(map);
  std::string error;
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(UserPropertiesFile::Decode(std::string_view(bytes).substr(0, n), error)) << "length " << n;

  EXPECT_FALSE(UserPropertiesFile::Decode(EventLogFile::Encode({}), error));
  EXPECT_NE(error.find("unknown header"), std::string::npos);

  // The same entry twice: a count of 2 followed by "user_id" twice.
  ParameterMap one{{"user_id", "u1"}};
  std::string single = UserPropertiesFile::Encode(one);
  std::string twice = single.substr(0, 8) + std::string("\x02\0\0\0", 4) + single.substr(12) + single.substr(12);
  EXPECT_FALSE(UserPropertiesFile::Decode(twice, error));
  EXPECT_NE(error.find("stored twice"), std::string::npos);

  std::string badKind = bytes;
  badKind[12 + 4 + 7] = 42;  // the kind byte of "user_id"
  EXPECT_FALSE(UserPropertiesFile::Decode(badKind, error));
}

}  // namespace

namespace journal {

using Marrowby::Analytics::EventLogWriter;

std::string Bytes(const std::filesystem::path& path) { return engine::Files::ReadFile(path).value_or(""); }

std::vector<std::string> Read(std::string_view bytes) {
  std::string error;
  auto records = EventLogFile::Decode(bytes, error);
  EXPECT_TRUE(records) << error;
  return records.value_or(std::vector<std::string>{});
}

TEST(EventLogJournalTest, ASaveAppendsOnlyItsChangesAndATornAppendKeepsWhatCameBefore) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir.path() / "log";
  std::deque<std::string> model;
  EventLogWriter writer(path);
  writer.Adopt({}, 0);
  for (int i = 0; i < 6; ++i) {
    model.push_back("{\"n\":" + std::to_string(i) + "}");
    writer.Append(model.back());
  }
  ASSERT_TRUE(writer.SaveAndWait());
  const std::string first = Bytes(path);
  EXPECT_EQ(Read(first), std::vector<std::string>(model.begin(), model.end()));

  // Confirmed from the front, two erased by position, one more appended; each state the list
  // passes through is one a torn append may leave.
  std::vector<std::vector<std::string>> states{{model.begin(), model.end()}};
  writer.PopFront(2);
  model.erase(model.begin(), model.begin() + 2);
  states.emplace_back(model.begin(), model.end());
  writer.Erase({0, 2});
  model.erase(model.begin() + 2);
  model.erase(model.begin());
  states.emplace_back(model.begin(), model.end());
  model.push_back(std::string(300, 'x'));
  writer.Append(model.back());
  const uint64_t before = writer.BytesWritten();
  ASSERT_TRUE(writer.SaveAndWait());
  const std::string second = Bytes(path);
  EXPECT_EQ(Read(second), std::vector<std::string>(model.begin(), model.end()));
  EXPECT_EQ(second.compare(0, first.size(), first), 0) << "the file was rewritten, not appended to";
  EXPECT_LT(writer.BytesWritten() - before, 360u);

  // A kill anywhere in that append, or a damaged byte in it: a state the list passed through,
  // never a misread one.
  for (size_t n = first.size() + 1; n < second.size(); ++n) {
    std::string error;
    auto kept = EventLogFile::DecodeIntact(std::string_view(second).substr(0, n), error);
    ASSERT_TRUE(kept);
    EXPECT_NE(std::find(states.begin(), states.end(), *kept), states.end()) << "cut at " << n;
  }
  std::string flipped = second;
  flipped[second.size() - 5] ^= 0x20;
  std::string error;
  EXPECT_EQ(EventLogFile::DecodeIntact(flipped, error), states.back());
  EXPECT_FALSE(error.empty());
}

TEST(EventLogJournalTest, RecordsThatLeftTheListAreCompactedAwayOnTheWritersThread) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir.path() / "log";
  EventLogWriter writer(path);
  writer.Adopt({}, 0);
  const std::string big(400 * 1024, 'b');
  for (int round = 0; round < 8; ++round) {
    writer.Append("{\"" + big + "\"}");
    writer.PopFront(round > 0 ? 1 : 0);
    ASSERT_TRUE(writer.SaveAndWait());
  }
  writer.Append("{\"last\"}");
  ASSERT_TRUE(writer.SaveAndWait());
  const std::string bytes = Bytes(path);
  EXPECT_LT(bytes.size(), 2 * big.size() + EventLogWriter::kCompactSlack) << "never compacted";
  EXPECT_EQ(Read(bytes), (std::vector<std::string>{"{\"" + big + "\"}", "{\"last\"}"}));
}

bool Lasting(std::string_view record) { return record.starts_with("{\"type\":\"install\""); }

TEST(EventLogJournalTest, ALoadKeepsWhatTheQueueWouldBothFormatsAndCountsTheRest) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir.path() / "log";
  std::vector<std::string> records{R"({"type":"old"})", R"({"type":"install"})"};
  for (int i = 0; i < 8; ++i) records.push_back("{\"type\":\"e" + std::to_string(i) + "\"}");
  const struct {
    std::string bytes;
    bool appendable;
  } rows[] = {{EventLogFile::Encode(records), true}, {analyticstest::PlainListEventLog(records), false}};
  for (const auto& row : rows) {
    ASSERT_TRUE(engine::Files::WriteFileAtomic(path, row.bytes));
    std::string error;
    auto all = EventLogFile::Load(path, {}, error);
    ASSERT_TRUE(all) << error;
    EXPECT_EQ(all->records, records);
    EXPECT_EQ(all->appendable, row.appendable);
    EXPECT_EQ(all->fileBytes, row.bytes.size());

    auto capped = EventLogFile::Load(path, {.records = 4, .bytes = 1000, .lasting = Lasting}, error);
    ASSERT_TRUE(capped) << error;
    EXPECT_EQ(capped->records, (std::vector<std::string>{records[1], records[7], records[8], records[9]}));
    EXPECT_EQ(capped->dropped, 6u);
    EXPECT_FALSE(capped->appendable);
  }
  ASSERT_TRUE(engine::Files::WriteFileAtomic(path, "{\"not\":\"ours\"}"));
  std::string error;
  EXPECT_FALSE(EventLogFile::Load(path, {}, error));
  EXPECT_NE(error.find("unknown header"), std::string::npos);
}

}  // namespace journal
