#include "collector/Record.h"

#include <simdjson.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstring>
#include <initializer_list>

namespace collector {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct HexTable {
  int8_t value[256];
  constexpr HexTable() : value() {
    for (int i = 0; i < 256; ++i)
      value[i] = int8_t(i >= '0' && i <= '9' ? i - '0' : i >= 'a' && i <= 'f' ? i - 'a' + 10 : i >= 'A' && i <= 'F' ? i - 'A' + 10 : -1);
  }
};
constexpr HexTable kHex;
inline int HexValue(char c) { return kHex.value[static_cast<unsigned char>(c)]; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// What the known events must carry after the default fields.
struct Rule {
  enum Kind { kInteger, kString, kStringOrAbsent } kind;
  std::string_view key;
  int64_t low = 0, high = 0;                       // integers: allowed range when low < high
  std::initializer_list<std::string_view> values{};  // strings: allowed values when not empty
};

struct EventRules {
  std::string_view type;
  std::initializer_list<Rule> rules;
};

constexpr int64_t kAny = 0;
#define STAT(name) Rule{Rule::kInteger, name, kAny, kAny, {}}
#define GAME_STATS                                                                                            \
  STAT("CurrentHighestBall"), STAT("AllTimeHighestBall"), STAT("OccuredPowerups"), STAT("CollectedBombs"),      \
      STAT("CollectedMagnets"), STAT("OccuredExtraBalls"), STAT("CollectedExtraBalls"), STAT("UsedBombs"),      \
      STAT("UsedMagnets"), STAT("ComboCount"), STAT("MaxComboReached"), STAT("FilledRainbows"),                 \
      STAT("UsedRainbows"), STAT("StartingTheme"), STAT("BallLevelUpPromptCount"), STAT("BallLevelUpClickCount"), \
      STAT("BallLevelUpCount"), STAT("Score"), STAT("BestScore"), STAT("IsHeadStartPrompted"),                  \
      STAT("IsHeadStartUsed")
#define ATTRIBUTION(name) Rule{Rule::kStringOrAbsent, name, 0, 0, {}}

const EventRules kKnownEvents[] = {
    {"GameStarted", {{Rule::kInteger, "Theme", 0, 3}}},
    {"ThemeChanged", {{Rule::kInteger, "Theme", 0, 3}}},
    {"GameFailed", {GAME_STATS}},
    {"GameEnded", {GAME_STATS}},
    {"SfxChanged", {{Rule::kInteger, "IsOn", 0, 1}}},
    {"TutorialShootTry", {{Rule::kInteger, "success", 0, 1}}},
    {"TutorialCompleted", {{Rule::kString, "tutorialName", 0, 0, {"Intro", "Powerup"}}}},
    {"AdRequested", {{Rule::kString, "AdType", 0, 0, {"Rewarded", "Insterstitial"}}}},
    {"AdStarted", {{Rule::kString, "AdType", 0, 0, {"Continue", "Headstart", "EndGameInterstitial"}}}},
    {"AdFinished",
     {{Rule::kString, "AdType", 0, 0, {"BallLevelUp", "Continue", "Headstart"}}, {Rule::kInteger, "IsRewarded", 0, 1}}},
    {"AttributionChanged",
     {ATTRIBUTION("adid"), ATTRIBUTION("network"), ATTRIBUTION("adgroup"), ATTRIBUTION("campaign"),
      ATTRIBUTION("creative"), ATTRIBUTION("clickLabel"), ATTRIBUTION("trackerName"), ATTRIBUTION("trackerToken")}},
};

std::string CheckEvent(const Record& r) {
  for (const EventRules& event : kKnownEvents) {
    if (event.type != r.type) continue;
    // Parameters come in the order the rules list them: look after the previous one first.
    size_t next = 0;
    for (const Rule& rule : event.rules) {
      const Member* m = nullptr;
      for (size_t i = next; i < r.members.size() && !m; ++i)
        if (r.members[i].key == rule.key) m = &r.members[i], next = i + 1;
      if (!m) m = r.Find(rule.key);
      if (!m) {
        if (rule.kind == Rule::kStringOrAbsent) continue;
        return "\"" + std::string(r.type) + "\" lacks \"" + std::string(rule.key) + "\"";
      }
      const bool wantInteger = rule.kind == Rule::kInteger;
      if (wantInteger ? !m->isInteger : m->isNumber)
        return "\"" + std::string(rule.key) + "\" of \"" + std::string(r.type) + "\" is not " +
               (wantInteger ? "an integer" : "a string");
      if (wantInteger && rule.low < rule.high && (m->integer < rule.low || m->integer > rule.high))
        return "\"" + std::string(rule.key) + "\" of \"" + std::string(r.type) + "\" is out of range";
      if (!wantInteger && rule.values.size() > 0) {
        bool known = false;
        for (std::string_view v : rule.values) known = known || v == m->text;
        if (!known) return "\"" + std::string(rule.key) + "\" of \"" + std::string(r.type) + "\" has an unknown value";
      }
    }
    break;
  }
  return {};
}

// The eight default fields, in the order every record starts with.
enum class Field { kString, kInteger, kSessionId };
struct DefaultField {
  std::string_view key;
  Field kind;
};
constexpr DefaultField kDefaults[] = {{"type", Field::kString},     {"time", Field::kInteger},
                                      {"sid", Field::kSessionId},   {"app_id", Field::kString},
                                      {"version", Field::kString},  {"os", Field::kString},
                                      {"os_version", Field::kInteger}, {"udid", Field::kString}};

bool IsSessionId(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string JsonError(simdjson::error_code e) { return std::string("malformed JSON: ") + simdjson::error_message(e); }

thread_local simdjson::dom::parser tParser;

// The bytes the splitter stops at, outside strings and inside them.
struct SplitTable {
  bool outside[256], inside[256];
  constexpr SplitTable() : outside(), inside() {
    for (unsigned char c : {'"', '{', '}', '[', ']', ','}) outside[c] = true;
    inside[static_cast<unsigned char>('"')] = inside[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr SplitTable kSplit;

}  // namespace

Hash HashOf(std::string_view bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  XXH128_canonical_t c;
  XXH128_canonicalFromHash(&c, h);
  Hash out;
  std::memcpy(out.data(), c.digest, out.size());
  return out;
}

const Member* Record::Find(std::string_view key) const {
  for (const Member& m : members)
    if (m.key == key) return &m;
  return nullptr;
}

// Appends the record's members to `members`; the caller points record.members at them.
// Keys and strings are copied into `strings` when given; else they stay views into the parser.
void CheckRecord(Record& r, simdjson::dom::element element, std::string* strings, std::vector<Member>& members) {
  namespace dom = simdjson::dom;
  r.memberFirst = members.size();
  auto fail = [&](std::string why) { r.reason = std::move(why); };
  auto keep = [&](std::string_view text) {
    if (!strings) return text;
    const size_t at = strings->size();
    strings->append(text);
    return std::string_view(*strings).substr(at, text.size());
  };
  dom::object object;
  if (element.get_object().get(object)) return fail("not an object");
  size_t index = 0;
  bool pastGroups = false;
  for (dom::key_value_pair field : object) {
    const std::string_view key = keep(field.key);
    Member m{key};
    switch (field.value.type()) {
      case dom::element_type::INT64:
        m.isNumber = m.isInteger = true;
        m.integer = int64_t(field.value);
        break;
      case dom::element_type::UINT64:
      case dom::element_type::DOUBLE: m.isNumber = true; break;
      case dom::element_type::STRING: m.text = keep(std::string_view(field.value)); break;
      default: return fail("\"" + std::string(key) + "\" is neither a string nor a number");
    }
    if (index < std::size(kDefaults)) {
      const DefaultField& d = kDefaults[index];
      if (key != d.key) return fail("member " + std::to_string(index + 1) + " is not \"" + std::string(d.key) + "\"");
      if (d.kind == Field::kInteger ? !m.isInteger : m.isNumber)
        return fail("\"" + std::string(key) + "\" is not " + (d.kind == Field::kInteger ? "an integer" : "a string"));
      if (d.kind == Field::kSessionId && !IsSessionId(m.text)) return fail("\"sid\" is not 32 lowercase hex digits");
      switch (index) {
        case 0: r.type = m.text; break;
        case 1: r.time = m.integer; break;
        case 2: r.sid = m.text; break;
        case 3: r.appId = m.text; break;
        case 4: r.version = m.text; break;
        case 5: r.os = m.text; break;
        case 6: r.osVersion = m.integer; break;
        default: r.udid = m.text; break;
      }
      ++index;
      continue;
    }
    ++index;
    if (key.substr(0, 3) == "ab_") {
      if (pastGroups) return fail("\"" + std::string(key) + "\" comes after the user properties");
      if (!m.isInteger) return fail("\"" + std::string(key) + "\" is not an integer");
      if (key == "ab_defaultTheme") r.abDefaultTheme = m.integer;
      if (key == "ab_levelUpBallAmount") r.abLevelUpBallAmount = m.integer;
      continue;
    }
    pastGroups = true;
    members.push_back(m);
  }
  r.members = std::span<const Member>(members.data() + r.memberFirst, members.size() - r.memberFirst);
  if (index < std::size(kDefaults)) return fail("lacks \"" + std::string(kDefaults[index].key) + "\"");
  if (r.udid.empty()) return fail("\"udid\" is empty");
  r.reason = CheckEvent(r);
}

void ParseRecord(Record& r, std::string& strings, std::vector<Member>& members) {
  r.hash = HashOf(r.raw);
  r.memberFirst = members.size();
  // The record sits inside padded text: the bytes after it are readable, as the parser needs.
  simdjson::dom::element element;
  if (auto e = tParser.parse(r.raw.data(), r.raw.size(), false).get(element)) {
    r.reason = JsonError(e);
    return;
  }
  // The shared parser's next document overwrites its strings: copies are kept.
  CheckRecord(r, element, &strings, members);
}

// The high bit of the lowest byte of v that is '%' or '+' is the lowest bit set (bytes above
// it may be marked falsely).
inline uint64_t EscapeMask(uint64_t v) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const uint64_t percent = v ^ (kOnes * '%'), plus = v ^ (kOnes * '+');
  return (((percent - kOnes) & ~percent) | ((plus - kOnes) & ~plus)) & kHigh;
}

bool FormDecode(std::string_view in, std::string& out) {
  out.resize(in.size());
  out.reserve(in.size() + simdjson::SIMDJSON_PADDING);
  char* to = out.data();  // never ahead of `from`'s offset, so eight-byte stores stay inside
  const char* from = in.data();
  const char* const end = from + in.size();
  auto escape = [&] {
    if (*from == '+') {
      *to++ = ' ';
      ++from;
      return true;
    }
    if (end - from < 3) return false;
    const int hi = HexValue(from[1]), lo = HexValue(from[2]);
    if ((hi | lo) < 0) return false;
    *to++ = char(hi << 4 | lo);
    from += 3;
    return true;
  };
  // Ids, times and names come in runs without escapes: copied eight bytes at a time.
  while (end - from >= 8) {
    uint64_t block;
    std::memcpy(&block, from, 8);
    std::memcpy(to, &block, 8);
    const uint64_t mask = EscapeMask(block);
    if (!mask) {
      to += 8;
      from += 8;
      continue;
    }
    const int plain = __builtin_ctzll(mask) >> 3;
    to += plain;
    from += plain;
    // Escapes come in runs (%22%3A%22 is ":"): take the whole run before loading again.
    do {
      if (!escape()) return false;
    } while (from < end && *from == '%');
  }
  while (from < end) {
    if (*from == '%' || *from == '+') {
      if (!escape()) return false;
    } else {
      *to++ = *from++;
    }
  }
  out.resize(size_t(to - out.data()));
  return true;
}

Body::Body() = default;
Body::~Body() = default;
Body::Body(Body&&) noexcept = default;
Body& Body::operator=(Body&&) noexcept = default;

bool Body::Parse(std::string_view form) {
  records.clear();
  _error.clear();
  bool found = false;
  while (!form.empty()) {
    const size_t amp = form.find('&');
    std::string_view pair = form.substr(0, amp);
    form = amp == std::string_view::npos ? std::string_view() : form.substr(amp + 1);
    const size_t eq = pair.find('=');
    std::string name;
    if (!FormDecode(pair.substr(0, eq), name)) {
      _error = "the body is not a form";
      return false;
    }
    if (name != "datas" || found) continue;
    if (eq == std::string_view::npos || !FormDecode(pair.substr(eq + 1), _datas)) {
      _error = eq == std::string_view::npos ? "\"datas\" has no value" : "the body is not a form";
      return false;
    }
    found = true;
  }
  if (!found) {
    _error = "the form has no \"datas\"";
    return false;
  }
  _datas.reserve(_datas.size() + simdjson::SIMDJSON_PADDING);
  if (!Split()) {
    _error = "\"datas\" is not a JSON array";
    return false;
  }
  _strings.clear();
  _strings.reserve(_datas.size());
  _members.clear();
  _members.reserve(records.size() * 32);
  // One parse of the whole array when it is well-formed; else each element on its own, so a
  // damaged record is rejected alone.
  simdjson::dom::array array;
  if (!_parser) _parser = std::make_unique<simdjson::dom::parser>();
  if (!_parser->parse(_datas.data(), _datas.size(), false).get_array().get(array) && array.size() == records.size()) {
    size_t i = 0;
    for (simdjson::dom::element element : array) {
      Record& r = records[i++];
      r.hash = HashOf(r.raw);
      CheckRecord(r, element, nullptr, _members);
    }
  } else {
    for (Record& r : records) ParseRecord(r, _strings, _members);
  }
  // The list has stopped growing: point each record at its part (a rejected record may have
  // a partial one).
  for (size_t i = 0; i < records.size(); ++i) {
    const size_t end = i + 1 < records.size() ? records[i + 1].memberFirst : _members.size();
    records[i].members = std::span<const Member>(_members.data() + records[i].memberFirst, end - records[i].memberFirst);
  }
  return true;
}

// Cuts the array into its elements' exact texts: strings and nesting are followed so that
// commas inside them do not cut. Each element is then checked on its own, so one damaged
// record is rejected alone instead of failing its whole upload.
bool Body::Split() {
  const char* const begin = _datas.data();
  const char* const end = begin + _datas.size();
  const char* p = begin;
  auto skip = [&] {
    while (p < end && IsSpace(*p)) ++p;
  };
  skip();
  if (p >= end || *p != '[') return false;
  ++p;
  skip();
  if (p < end && *p == ']') {
    ++p;
    skip();
    return p == end;
  }
  for (;;) {
    const char* start = p;
    int depth = 0;
    for (;;) {
      // Tight loops over the bytes that cannot end an element or a string.
      while (p < end && !kSplit.outside[static_cast<unsigned char>(*p)]) ++p;
      if (p >= end) return false;
      const char c = *p;
      if (c == '"') {
        ++p;
        for (;;) {
          while (p < end && !kSplit.inside[static_cast<unsigned char>(*p)]) ++p;
          if (p >= end) return false;
          if (*p == '"') break;
          p += 2;  // an escape and the byte it escapes
        }
        ++p;
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (depth > 0) {
        if (c == '}' || c == ']') --depth;
      } else {
        break;  // a comma or the closing bracket at the array's level
      }
      ++p;
    }
    if (depth != 0) return false;
    const std::string_view element = Trim(std::string_view(start, size_t(p - start)));
    if (element.empty()) return false;
    records.emplace_back().raw = element;
    if (*p == ']') {
      if (element.empty()) return false;
      ++p;
      skip();
      return p == end;
    }
    if (*p == '}') return false;
    ++p;  // the comma
    skip();
  }
}

}  // namespace collector
