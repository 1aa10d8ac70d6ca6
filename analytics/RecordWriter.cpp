#include "analytics/RecordWriter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "analytics/Utf8.h"

namespace Marrowby::Analytics {
namespace {

bool ParseDouble(std::string_view text, double& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  out = value;
  return true;
}

}  // namespace

bool RecordWriter::NumberOf(const AnalyticsValue& value, double& out) {
  using Kind = AnalyticsValue::Kind;
  switch (value.kind()) {
    case Kind::Int32: out = double(*value.Get<int32_t>()); return true;
    case Kind::Int64: out = double(*value.Get<int64_t>()); return true;
    case Kind::Double: out = *value.Get<double>(); return true;
    case Kind::Float: {
      // A float's ordinary text has 7 significant digits: 0.1f is 0.1, not 0.100000001490116.
      char buffer[32];
      auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, *value.Get<float>(), std::chars_format::general, 7);
      if (ec != std::errc() || !ParseDouble(std::string_view(buffer, size_t(ptr - buffer)), out)) out = 0.0;
      return true;
    }
    case Kind::Decimal:
      if (!ParseDouble(value.Get<Decimal>()->text, out)) out = 0.0;
      return true;
    default: return false;
  }
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Whether any of eight bytes is below 0x20, a double quote, a backslash or not ASCII
// (word-at-a-time, so the common run of plain ASCII text is copied without looking at each byte).
inline bool AnyNeedsLook(uint64_t w) {
  const uint64_t below = (w - kOnes * 0x20) & ~w & kHighs;
  const uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
  return (below | (w & kHighs) | ((quote - kOnes) & ~quote & kHighs) | ((backslash - kOnes) & ~backslash & kHighs)) !=
         0;
}

inline bool NeedsLook(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// Room a value can take when written: strings at worst six bytes per byte plus quotes (an
// invalid byte becomes the three bytes of U+FFFD, a control character six).
size_t StringBound(std::string_view text) { return text.size() * 6 + 2; }
size_t ValueBound(const AnalyticsValue& value) {
  using Kind = AnalyticsValue::Kind;
  switch (value.kind()) {
    case Kind::String: return StringBound(*value.Get<std::string>());
    case Kind::Enum: return StringBound(value.Get<EnumValue>()->memberName) + 24;
    default: return 32;
  }
}

char* WriteNumber(char* p, double value) {
  if (!std::isfinite(value)) value = 0.0;
  char* end = std::to_chars(p, p + 32, value, std::chars_format::general, 15).ptr;
  for (char* c = p; c != end; ++c)
    if (*c == 'e') *c = 'E';
  return end;
}

template <class Int>
char* WriteInteger(char* p, Int value) {
  return std::to_chars(p, p + 24, value).ptr;
}

// Whatever bytes the caller passes, the text written is valid UTF-8: a byte that starts no
// well-formed sequence is written as U+FFFD, so a strict reader never refuses a batch for it.
char* WriteString(char* p, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *p++ = '"';
  const char* s = text.data();
  const char* const end = s + text.size();
  while (s < end) {
    // Copied as it is read: a word stored whole, the rest byte by byte (the bound leaves room),
    // so the short keys and values of a record cost no call to memcpy.
    while (end - s >= 8) {
      uint64_t w;
      std::memcpy(&w, s, 8);
      if (AnyNeedsLook(w)) break;
      std::memcpy(p, &w, 8);
      s += 8;
      p += 8;
    }
    while (s < end && !NeedsLook(static_cast<unsigned char>(*s))) *p++ = *s++;
    if (s == end) break;
    if (static_cast<unsigned char>(*s) >= 0x80) {
      const auto* u = reinterpret_cast<const unsigned char*>(s);
      const size_t n = Utf8::SequenceLength(u, reinterpret_cast<const unsigned char*>(end));
      if (n == 0) {
        std::memcpy(p, Utf8::kReplacement.data(), Utf8::kReplacement.size());
        p += Utf8::kReplacement.size();
        ++s;
      } else {
        std::memcpy(p, s, n);
        p += n;
        s += n;
      }
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(*s++);
    *p++ = '\\';
    switch (c) {
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      case '\n': *p++ = 'n'; break;
      case '\r': *p++ = 'r'; break;
      case '\t': *p++ = 't'; break;
      case '\b': *p++ = 'b'; break;
      case '\f': *p++ = 'f'; break;
      default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 15];
    }
  }
  *p++ = '"';
  return p;
}

// Assumes value.IsWritable().
char* WriteValue(char* p, const AnalyticsValue& value) {
  using Kind = AnalyticsValue::Kind;
  switch (value.kind()) {
    case Kind::Int32: return WriteInteger(p, *value.Get<int32_t>());
    case Kind::Int64: {
      // Below 10^15 the 15-digit form of the integer is the integer itself.
      const int64_t v = *value.Get<int64_t>();
      if (v > -1000000000000000LL && v < 1000000000000000LL) return WriteInteger(p, v);
      return WriteNumber(p, double(v));
    }
    case Kind::String: return WriteString(p, *value.Get<std::string>());
    case Kind::Enum: {
      const EnumValue& e = *value.Get<EnumValue>();
      if (!e.memberName.empty()) return WriteString(p, e.memberName);
      *p++ = '"';
      p = WriteInteger(p, e.number);
      *p++ = '"';
      return p;
    }
    default: {
      double number = 0.0;
      RecordWriter::NumberOf(value, number);
      return WriteNumber(p, number);
    }
  }
}

// Writes through `write` into `out` after making room for `bound` more bytes.
template <class Write>
void AppendBounded(std::string& out, size_t bound, Write&& write) {
  const size_t old = out.size();
  out.resize(old + bound);
  char* end = write(out.data() + old);
  out.resize(size_t(end - out.data()));
}

}  // namespace

void RecordWriter::AppendNumber(std::string& out, double value) {
  AppendBounded(out, 32, [&](char* p) { return WriteNumber(p, value); });
}

void RecordWriter::AppendString(std::string& out, std::string_view text) {
  AppendBounded(out, StringBound(text), [&](char* p) { return WriteString(p, text); });
}

bool RecordWriter::AppendValue(std::string& out, const AnalyticsValue& value) {
  if (!value.IsWritable()) return false;
  AppendBounded(out, ValueBound(value), [&](char* p) { return WriteValue(p, value); });
  return true;
}

bool RecordWriter::Add(std::string_view key, const AnalyticsValue& value, size_t searched) {
  if (!value.IsWritable()) return false;
  if (!Utf8::IsValid(key)) key = _repairedKeys.emplace_back(Utf8::Sanitized(key));
  // Once a key was repaired, keys of one map may meet: every member is searched.
  if (!_repairedKeys.empty()) searched = _members.size();
  for (size_t i = 0; i < searched; ++i) {
    // Lengths and first bytes tell most keys apart before a byte comparison.
    const std::string_view other = _members[i].first;
    if (other.size() == key.size() && (key.empty() || other[0] == key[0]) && other == key) {
      _members[i].second = &value;
      return true;
    }
  }
  _members.emplace_back(key, &value);
  return true;
}

void RecordWriter::FinishInto(std::string& out, GuidMaker newGuid) const {
  // Written into a scratch buffer with room for the worst case, then copied once at its size.
  static thread_local std::string scratch;
  static thread_local std::vector<std::string> guids;
  guids.clear();
  size_t bound = 2;
  for (const auto& [key, value] : _members) {
    if (key.empty()) guids.push_back(newGuid());
    bound += (key.empty() ? StringBound(guids.back()) : StringBound(key)) + ValueBound(*value) + 2;
  }
  if (scratch.size() < bound) scratch.resize(bound);
  char* const begin = scratch.data();
  char* p = begin;
  *p++ = '{';
  size_t guid = 0;
  for (size_t i = 0; i < _members.size(); ++i) {
    if (i) *p++ = ',';
    const auto& [key, value] = _members[i];
    p = WriteString(p, key.empty() ? std::string_view(guids[guid++]) : key);
    *p++ = ':';
    p = WriteValue(p, *value);
  }
  *p++ = '}';
  out.append(begin, size_t(p - begin));
}

std::string RecordWriter::Finish(GuidMaker newGuid) const {
  std::string out;
  FinishInto(out, newGuid);
  return out;
}

}  // namespace Marrowby::Analytics
