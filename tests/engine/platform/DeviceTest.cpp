/*
 * Checks the identifiers, version strings and clock that Device offers to the game. Most tests
 * give it a temporary directory and a scripted random source, so that each generated id can be
 * predicted and each read of stored state can be told from a new draw. A second Device on the same
 * directory plays the part of the next run of the program. Advertising identifiers are asked for
 * with a callback, which is answered in DeliverPending and not in the request itself.
 */
#include "engine/platform/Device.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <regex>

#include "tests/support/TempDir.h"

namespace {

using engine::Device;
using engine::Files;
using testsupport::TempDir;

// A scripted random source: returns the values in turn, then counts upward.
struct Script {
  std::vector<uint32_t> values;
  size_t next = 0;
  // Counts draws, so a test can prove that an id came from storage and not from the source.
  int calls = 0;
  // The returned function holds a pointer to the script, which therefore has to outlive the Device
  // that uses it.
  std::function<uint32_t()> Source() {
    return [this] {
      ++calls;
      // The index keeps counting past the end of the list, so an empty script yields 0x1000,
      // 0x1001 and so on, without repeating.
      return next < values.size() ? values[next++] : uint32_t(0x1000 + next++);
    };
  }
};

TEST(DeviceTest, NewGuidHasTheVersion4LayoutFromTheRandomSource) {
  TempDir dir;
  Script random{{0x00112233, 0x44556677, 0x8899aabb, 0xccddeeff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}};
  Device device(Files(dir.path()), random.Source());
  // Four 32-bit values fill a GUID in order, except that 6677 becomes 4677 for the version. The 8
  // in 8899 already has the variant bits 10.
  EXPECT_EQ(device.NewGuid(), "00112233-4455-4677-8899-aabbccddeeff");
  // All ones show both fixed fields: f becomes 4 for the version, and f (1111) becomes b (1011)
  // for the variant.
  EXPECT_EQ(device.NewGuid(), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(random.calls, 8);
  EXPECT_TRUE(Device::IsGuid(device.NewGuid()));
  // The same GUID in capitals is refused; only lower-case digits count.
  EXPECT_FALSE(Device::IsGuid("00112233-4455-4677-8899-AABBCCDDEEFF"));
}

TEST(DeviceTest, TheSameSeedGivesTheSameGuids) {
  TempDir dir;
  Script a, b;
  // Separate directories, or the second device would read the identifier stored by the first and
  // prove nothing about the seed.
  Device first(Files(dir / "a"), a.Source()), second(Files(dir / "b"), b.Source());
  EXPECT_EQ(first.NewGuid(), second.NewGuid());
  EXPECT_EQ(first.DeviceIdentifier(), second.DeviceIdentifier());
}

TEST(DeviceTest, DeviceIdentifierIsGeneratedOnceAndStored) {
  TempDir dir;
  Script random{{0xdeadbeef, 0x00000001, 0x0badf00d, 0x12345678}};
  Device device(Files(dir.path()), random.Source());
  std::string id = device.DeviceIdentifier();
  // Four values written as 32 hex digits, without dashes or version bits.
  EXPECT_EQ(id, "deadbeef000000010badf00d12345678");
  EXPECT_EQ(device.DeviceIdentifier(), id);
  EXPECT_EQ(Files(dir.path()).Read(Device::kDeviceIdFile), id);

  Script other{{1, 2, 3, 4}};
  Device later(Files(dir.path()), other.Source());  // the next run
  EXPECT_EQ(later.DeviceIdentifier(), id);
  // No draw at all, so the identifier came from the file.
  EXPECT_EQ(other.calls, 0);
}

TEST(DeviceTest, AMalformedStoredDeviceIdentifierIsReplaced) {
  TempDir dir;
  Files files(dir.path());
  // Stands for a damaged file: it can be read, but its text does not have the form of an
  // identifier.
  ASSERT_TRUE(files.Write(Device::kDeviceIdFile, "not an id"));
  Script random;
  Device device(files, random.Source());
  std::string id = device.DeviceIdentifier();
  EXPECT_TRUE(Device::IsDeviceIdentifier(id));
  EXPECT_EQ(files.Read(Device::kDeviceIdFile), id);
}

TEST(DeviceTest, AdvertisingIdentifierArrivesOnlyAtTheNextDelivery) {
  TempDir dir;
  Script random;
  Device device(Files(dir.path()), random.Source());
  std::vector<std::string> received;
  device.RequestAdvertisingIdentifier([&](std::string id) { received.push_back(std::move(id)); });
  device.RequestAdvertisingIdentifier([&](std::string id) { received.push_back(std::move(id)); });
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(device.PendingRequests(), 2u);
  device.DeliverPending();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(Device::IsGuid(received[0]));
  // Requests waiting together get the same identifier rather than one each.
  EXPECT_EQ(received[0], received[1]);
  // An answered request is dropped, so a second delivery calls nobody.
  device.DeliverPending();
  EXPECT_EQ(received.size(), 2u);
}

TEST(DeviceTest, AdvertisingIdentifierIsKeptUntilReset) {
  TempDir dir;
  Script random;
  std::string first, again, afterReset, nextRun;
  {
    Device device(Files(dir.path()), random.Source());
    device.RequestAdvertisingIdentifier([&](std::string id) { first = id; });
    device.DeliverPending();
    device.RequestAdvertisingIdentifier([&](std::string id) { again = id; });
    device.DeliverPending();
    EXPECT_EQ(again, first);
    device.ResetAdvertisingIdentifier();
    device.RequestAdvertisingIdentifier([&](std::string id) { afterReset = id; });
    device.DeliverPending();
    EXPECT_NE(afterReset, first);
    EXPECT_TRUE(Device::IsGuid(afterReset));
  }
  // The same random source goes on counting, so a newly drawn identifier would differ. Equality
  // means that the one made after the reset was stored.
  Device device(Files(dir.path()), random.Source());
  device.RequestAdvertisingIdentifier([&](std::string id) { nextRun = id; });
  device.DeliverPending();
  EXPECT_EQ(nextRun, afterReset);
}

TEST(DeviceTest, RequestsMadeDuringDeliveryWaitForTheNextOne) {
  TempDir dir;
  Script random;
  Device device(Files(dir.path()), random.Source());
  int answers = 0;
  device.RequestAdvertisingIdentifier([&](std::string) {
    ++answers;
    device.RequestAdvertisingIdentifier([&](std::string) { ++answers; });
  });
  // The request made inside the callback has to wait. If it were served in the same delivery, a
  // callback that asks again each time would never let the loop end.
  device.DeliverPending();
  EXPECT_EQ(answers, 1);
  device.DeliverPending();
  EXPECT_EQ(answers, 2);
}

TEST(DeviceTest, ApplicationIdentityComesFromTheBuild) {
  EXPECT_FALSE(Device::ApplicationIdentifier().empty());
  EXPECT_TRUE(std::regex_match(Device::ApplicationVersion(), std::regex(R"(\d+\.\d+\.\d+.*)")))
      << Device::ApplicationVersion();
}

TEST(DeviceTest, OsVersionAndApiLevelComeFromUname) {
  utsname name{};
  ASSERT_EQ(::uname(&name), 0);
  // Kept in a named string because the match results below point into it.
  std::string version = Device::OsVersion();
  std::smatch match;
  ASSERT_TRUE(std::regex_match(version, match, std::regex(std::string(name.sysname) + R"( (\d+)\.(\d+)[\d.]*)")))
      << version;
  // The version may stop short of the release string, which can carry a suffix after the digits,
  // but it has to be a prefix of it.
  EXPECT_TRUE(std::string(name.release).starts_with(version.substr(version.find(' ') + 1)));
  // Major times 100 plus minor, so version 6.1 gives 601.
  EXPECT_EQ(Device::OsApiLevel(), std::stoi(match[1]) * 100 + std::stoi(match[2]));
  EXPECT_GT(Device::OsApiLevel(), 100);
}

TEST(DeviceTest, UtcNowIsTheSystemClock) {
  auto before = std::chrono::system_clock::now();
  auto now = Device::UtcNow();
  auto after = std::chrono::system_clock::now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
