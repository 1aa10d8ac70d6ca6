/*
 * Loads the same generated players into a local ClickHouse with two shards and into a
 * MemorySource, then compares the datasets and the rendered reports. The in-memory result serves
 * as the reference.
 */
#include <gtest/gtest.h>

#include "LocalClickHouse.h"
#include "ReportTestUtil.h"

namespace collector::report {
namespace {

TEST(ReportClickHouse, TwoShardsGiveTheSameFiguresAsMemory) {
  collector::testing::LocalClickHouse clickhouse;
  std::string error;
  // Where ClickHouse cannot be started the test is skipped, not failed.
  if (!clickhouse.Start(2, error)) GTEST_SKIP() << error;

  MemorySource memory;
  for (const auto& u : collector::testing::GeneratePlayers(SmallPopulation(9, 300)).uploads)
    ASSERT_TRUE(memory.AddRecord(u.record, u.receivedAt));
  const int64_t now = 1'790'000'000'000;
  // Received 365 days after its own time, this is the one record expected as flagged below.
  ASSERT_TRUE(memory.AddRecord(TestRecord("install", now - 365 * kDayMs, "late", 1, 1), now));
  ASSERT_TRUE(clickhouse.Load(memory.Rows(), error)) << error;
  // A copy that no merge has absorbed yet: the report must count it once.
  std::vector<EventRow> again(memory.Rows().begin(), memory.Rows().begin() + 500);
  ASSERT_TRUE(clickhouse.Load(again, error)) << error;

  auto source = OpenClickHouseSource(clickhouse.Urls());
  Dataset fromClickHouse, fromMemory;
  ASSERT_TRUE(source->Read(fromClickHouse, error)) << error;
  ASSERT_TRUE(memory.Read(fromMemory, error));
  EXPECT_EQ(fromClickHouse.records, fromMemory.records);
  EXPECT_EQ(fromClickHouse.flagged, 1);
  ExpectSameDevices(fromClickHouse, fromMemory);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both pages.
  EXPECT_TRUE(RenderHtml(ComputeReport(fromClickHouse)) == RenderHtml(ComputeReport(fromMemory)));

  auto unreachable = OpenClickHouseSource({"http://127.0.0.1:1"});
  EXPECT_FALSE(unreachable->Read(fromClickHouse, error));
  // The error has to name the server that did not answer.
  EXPECT_NE(error.find("127.0.0.1:1"), std::string::npos) << error;
}

}  // namespace
}  // namespace collector::report
