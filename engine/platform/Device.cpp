/*
 * Answers questions about the application, the kernel and the clock, and manages two persistent
 * random identifiers. Both identifiers go through StoredIdentifier, which reuses a valid stored
 * value or makes and saves a new one. The device identifier is also cached in memory, whereas
 * advertising requests queue up until DeliverPending answers them together.
 */
#include "engine/platform/Device.h"

#include <sys/utsname.h>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Appends exactly eight digits, highest nibble first, keeping leading zeros: 0x2a becomes
// "0000002a". Identifier lengths depend on this fixed width.
void AppendHex(std::string& out, uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The numeric head of a kernel release: "6.1.0-18-amd64" -> "6.1.0".
std::string NumericRelease() {
  utsname name{};
  if (::uname(&name) != 0) return {};
  std::string release = name.release;
  size_t end = 0;
  while (end < release.size() && ((release[end] >= '0' && release[end] <= '9') || release[end] == '.')) ++end;
  release.resize(end);
  while (!release.empty() && release.back() == '.') release.pop_back();
  return release;
}

// Strips the end only, so a file saved with a final newline still validates, while leading spaces
// make it malformed.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

Device::Device(const Files& files, std::function<uint32_t()> random32)
    : _files(files), _random32(std::move(random32)) {}

std::string Device::ApplicationIdentifier() { return ORBVANE_APP_ID; }
std::string Device::ApplicationVersion() { return ORBVANE_VERSION; }

std::string Device::StoredIdentifier(const char* file, bool (*valid)(std::string_view),
                                     std::function<std::string()> make) const {
  if (std::optional<std::string> stored = _files.Read(file)) {
    std::string id = Trimmed(*stored);
    if (valid(id)) return id;
    Log::Warning(std::string("Device: ignoring malformed ") + file);
  }
  // Reached when the file is unreadable or malformed. A failed write still returns the new
  // identifier, so this run can go on with it.
  std::string id = make();
  if (!_files.Write(file, id)) Log::Error(std::string("Device: cannot store ") + file + "; it will change next run");
  return id;
}

std::string Device::DeviceIdentifier() const {
  if (!_deviceId) {
    _deviceId = StoredIdentifier(kDeviceIdFile, &IsDeviceIdentifier, [this] {
      std::string id;
      // Four draws of eight digits give the 32 that IsDeviceIdentifier requires.
      for (int i = 0; i < 4; ++i) AppendHex(id, _random32());
      return id;
    });
  }
  return *_deviceId;
}

void Device::RequestAdvertisingIdentifier(std::function<void(std::string)> onReceived) {
  _pending.push_back(std::move(onReceived));
}

void Device::ResetAdvertisingIdentifier() { _files.Delete(kAdvertisingIdFile); }

void Device::DeliverPending() {
  if (_pending.empty()) return;
  std::vector<std::function<void(std::string)>> due;
  // Emptying the queue first lets a callback make a new request without changing the vector being
  // looped over.
  due.swap(_pending);
  // Fetched once, so every callback in this batch gets the same identifier.
  std::string id = StoredIdentifier(kAdvertisingIdFile, &IsGuid, [this] { return NewGuid(); });
  for (auto& callback : due)
    if (callback) callback(id);
}

std::string Device::OsVersion() {
  utsname name{};
  if (::uname(&name) != 0) return "Unknown";
  std::string release = NumericRelease();
  return std::string(name.sysname) + (release.empty() ? "" : " " + release);
}

// For "6.1.0" the first loop reads 6, the dot is skipped and the second loop reads 1, giving 601.
// An empty release gives 0.
int Device::OsApiLevel() {
  std::string release = NumericRelease();
  int major = 0, minor = 0;
  size_t i = 0;
  while (i < release.size() && release[i] != '.') major = major * 10 + (release[i++] - '0');
  if (i < release.size()) ++i;
  while (i < release.size() && release[i] != '.') minor = minor * 10 + (release[i++] - '0');
  return major * 100 + minor;
}

std::chrono::system_clock::time_point Device::UtcNow() { return std::chrono::system_clock::now(); }

std::string Device::NewGuid() const {
  uint32_t words[4];
  for (uint32_t& w : words) w = _random32();
  // Replaces one nibble and keeps the rest: 0x12345678 becomes 0x12344678.
  words[1] = (words[1] & 0xFFFF0FFFu) | 0x00004000u;  // version 4 in the time_hi nibble
  // Forces the top two bits to 10, so the fourth group starts with 8, 9, a or b.
  words[2] = (words[2] & 0x3FFFFFFFu) | 0x80000000u;  // RFC 4122 variant 10xx
  std::string hex;
  for (uint32_t w : words) AppendHex(hex, w);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

bool Device::IsGuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !IsLowerHex(text[i])) return false;
  }
  return true;
}

bool Device::IsDeviceIdentifier(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!IsLowerHex(c)) return false;
  return true;
}

}  // namespace engine
