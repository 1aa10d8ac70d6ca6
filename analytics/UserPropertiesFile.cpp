#include "analytics/UserPropertiesFile.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "analytics/BinaryReader.h"

namespace Marrowby::Analytics {
namespace {

constexpr std::string_view kMagic = "MBUP";
using Kind = AnalyticsValue::Kind;

void EncodeValue(std::string& out, const AnalyticsValue& v) {
  out.push_back(char(v.kind()));
  switch (v.kind()) {
    case Kind::Null: break;
    case Kind::Bool: out.push_back(*v.Get<bool>() ? 1 : 0); break;
    case Kind::Int32: BinaryReader::AppendU32(out, uint32_t(*v.Get<int32_t>())); break;
    case Kind::Int64: BinaryReader::AppendU64(out, uint64_t(*v.Get<int64_t>())); break;
    case Kind::Float: BinaryReader::AppendU32(out, std::bit_cast<uint32_t>(*v.Get<float>())); break;
    case Kind::Double: BinaryReader::AppendU64(out, std::bit_cast<uint64_t>(*v.Get<double>())); break;
    case Kind::Decimal: BinaryReader::AppendString(out, v.Get<Decimal>()->text); break;
    case Kind::String: BinaryReader::AppendString(out, *v.Get<std::string>()); break;
    case Kind::Enum: {
      const EnumValue& e = *v.Get<EnumValue>();
      BinaryReader::AppendString(out, e.typeName);
      BinaryReader::AppendString(out, e.memberName);
      BinaryReader::AppendU64(out, uint64_t(e.number));
      break;
    }
    case Kind::Other: BinaryReader::AppendString(out, v.Get<OtherValue>()->typeName); break;
  }
}

// False when the bytes end early or the kind is unknown.
bool DecodeValue(BinaryReader& in, AnalyticsValue& out) {
  uint8_t kind = 0;
  if (!in.ReadU8(kind)) return false;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  std::string text;
  switch (Kind(kind)) {
    case Kind::Null: out = AnalyticsValue(); return true;
    case Kind::Bool: {
      uint8_t b = 0;
      if (!in.ReadU8(b) || b > 1) return false;
      out = AnalyticsValue(b == 1);
      return true;
    }
    case Kind::Int32:
      if (!in.ReadU32(u32)) return false;
      out = AnalyticsValue(int32_t(u32));
      return true;
    case Kind::Int64:
      if (!in.ReadU64(u64)) return false;
      out = AnalyticsValue(int64_t(u64));
      return true;
    case Kind::Float:
      if (!in.ReadU32(u32)) return false;
      out = AnalyticsValue(std::bit_cast<float>(u32));
      return true;
    case Kind::Double:
      if (!in.ReadU64(u64)) return false;
      out = AnalyticsValue(std::bit_cast<double>(u64));
      return true;
    case Kind::Decimal:
      if (!in.ReadString(text)) return false;
      out = AnalyticsValue(Decimal{std::move(text)});
      return true;
    case Kind::String:
      if (!in.ReadString(text)) return false;
      out = AnalyticsValue(std::move(text));
      return true;
    case Kind::Enum: {
      EnumValue e;
      if (!in.ReadString(e.typeName) || !in.ReadString(e.memberName) || !in.ReadU64(u64)) return false;
      e.number = int64_t(u64);
      out = AnalyticsValue(std::move(e));
      return true;
    }
    case Kind::Other:
      if (!in.ReadString(text)) return false;
      out = AnalyticsValue(OtherValue{std::move(text)});
      return true;
  }
  return false;
}

}  // namespace

std::string UserPropertiesFile::Encode(const ParameterMap& map) {
  std::string out(kMagic);
  BinaryReader::AppendU32(out, kVersion);
  BinaryReader::AppendU32(out, uint32_t(map.size()));
  for (const auto& [key, value] : map) {
    BinaryReader::AppendString(out, key);
    EncodeValue(out, value);
  }
  return out;
}

std::optional<ParameterMap> UserPropertiesFile::Decode(std::string_view bytes, std::string& error) {
  BinaryReader in(bytes);
  char magic[4];
  uint32_t version = 0, count = 0;
  if (!in.ReadBytes(magic, 4) || std::string_view(magic, 4) != kMagic || !in.ReadU32(version)) {
    error = "not a user properties file (unknown header)";
    return std::nullopt;
  }
  if (version != kVersion) {
    error = "unsupported user properties version " + std::to_string(version);
    return std::nullopt;
  }
  if (!in.ReadU32(count)) {
    error = "truncated user properties (no entry count)";
    return std::nullopt;
  }
  ParameterMap map;
  // Keys seen so far, as views into `bytes`: a hashed look-up per key keeps the load linear.
  std::unordered_set<std::string_view> keys;
  // Each entry takes at least its 4-byte key length and a kind byte, which bounds a forged count.
  const size_t room = std::min<size_t>(count, in.Remaining() / 5);
  keys.reserve(room);
  map.Reserve(room);
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view key;
    AnalyticsValue value;
    if (!in.ReadView(key) || !DecodeValue(in, value)) {
      error = "truncated or corrupt user properties (entry " + std::to_string(i + 1) + " of " + std::to_string(count) + ")";
      return std::nullopt;
    }
    if (!keys.insert(key).second) {
      error = "corrupt user properties (key \"" + std::string(key) + "\" stored twice)";
      return std::nullopt;
    }
    map.AppendNew(std::string(key), std::move(value));
  }
  if (in.Remaining() != 0) {
    error = "corrupt user properties (" + std::to_string(in.Remaining()) + " bytes after the last entry)";
    return std::nullopt;
  }
  return map;
}

}  // namespace Marrowby::Analytics
