#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace Marrowby::Analytics {

// Little-endian pieces of the library's two private files. The reader never reads past the
// end: every call says whether the bytes were there.
class BinaryReader {
public:
  explicit BinaryReader(std::string_view bytes) : _bytes(bytes) {}

  size_t Remaining() const { return _bytes.size() - _pos; }
  bool ReadBytes(void* out, size_t n) {
    if (Remaining() < n) return false;
    std::memcpy(out, _bytes.data() + _pos, n);
    _pos += n;
    return true;
  }
  bool ReadU8(uint8_t& out) { return ReadBytes(&out, 1); }
  bool ReadU32(uint32_t& out) {
    unsigned char b[4];
    if (!ReadBytes(b, 4)) return false;
    out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  bool ReadU64(uint64_t& out) {
    uint32_t lo = 0, hi = 0;
    if (!ReadU32(lo) || !ReadU32(hi)) return false;
    out = uint64_t(hi) << 32 | lo;
    return true;
  }
  // A u32 length, then that many bytes.
  bool ReadString(std::string& out) {
    uint32_t n = 0;
    if (!ReadU32(n) || Remaining() < n) return false;
    out.assign(_bytes.data() + _pos, n);
    _pos += n;
    return true;
  }

  // As ReadString, but a view into the bytes being read.
  bool ReadView(std::string_view& out) {
    uint32_t n = 0;
    if (!ReadU32(n) || Remaining() < n) return false;
    out = _bytes.substr(_pos, n);
    _pos += n;
    return true;
  }

  static void AppendU32(std::string& out, uint32_t v) {
    const char b[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
    out.append(b, 4);
  }
  static void AppendU64(std::string& out, uint64_t v) {
    AppendU32(out, uint32_t(v));
    AppendU32(out, uint32_t(v >> 32));
  }
  static void AppendString(std::string& out, std::string_view s) {
    AppendU32(out, uint32_t(s.size()));
    out.append(s);
  }

private:
  std::string_view _bytes;
  size_t _pos = 0;
};

}  // namespace Marrowby::Analytics
