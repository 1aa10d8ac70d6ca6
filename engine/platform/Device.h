#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/Files.h"

namespace engine {

// Device probes: application and OS identity, the device and advertising identifiers, the UTC
// clock and random GUIDs. Identifiers come from `random32` (the engine's seeded generator), so a
// headless run replays the same identifiers under the same seed. Main thread only.
class Device {
public:
  static constexpr const char* kDeviceIdFile = "device_id";
  static constexpr const char* kAdvertisingIdFile = "advertising_id";

  // Keeps its own copy of `files` (the data directory).
  Device(const Files& files, std::function<uint32_t()> random32);

  static std::string ApplicationIdentifier();  // the ORBVANE_APP_ID compile definition
  static std::string ApplicationVersion();     // ORBVANE_VERSION

  // Stable: 32 lowercase hex digits, generated once and kept in the data directory's "device_id".
  std::string DeviceIdentifier() const;

  // Asynchronous, like the phone's ad-id query: the answer reaches `onReceived` in a later
  // DeliverPending() (the engine calls it each frame on the main thread), never inside this call.
  // The id is a random GUID kept in "advertising_id" until ResetAdvertisingIdentifier().
  void RequestAdvertisingIdentifier(std::function<void(std::string)> onReceived);
  void ResetAdvertisingIdentifier();  // a new random id is made at the next delivery
  // Answers the requests made before this call; requests made by the callbacks wait for the next.
  void DeliverPending();
  size_t PendingRequests() const { return _pending.size(); }

  static std::string OsVersion();  // from uname(): "Linux 6.1.0" (sysname and the numeric release)
  static int OsApiLevel();         // kernel major * 100 + minor, e.g. 601; 0 if unknown
  static std::chrono::system_clock::time_point UtcNow();

  // RFC 4122 version-4 layout from four draws of random32, lowercase 8-4-4-4-12.
  std::string NewGuid() const;

  static bool IsGuid(std::string_view text);          // lowercase 8-4-4-4-12 hex
  static bool IsDeviceIdentifier(std::string_view text);  // 32 lowercase hex digits

private:
  std::string StoredIdentifier(const char* file, bool (*valid)(std::string_view),
                               std::function<std::string()> make) const;

  Files _files;
  std::function<uint32_t()> _random32;
  mutable std::optional<std::string> _deviceId;
  std::vector<std::function<void(std::string)>> _pending;
};

}  // namespace engine
