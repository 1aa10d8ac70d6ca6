#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

namespace simdjson::dom {
class parser;
}

namespace collector {

using Hash = std::array<uint8_t, 16>;

// XXH3-128 of the bytes, high half first: the record's identity in both stores.
Hash HashOf(std::string_view bytes);

// One member after the default fields: a user property or an event parameter.
struct Member {
  std::string_view key;
  bool isNumber = false;
  int64_t integer = 0;   // when the number is an integer token
  bool isInteger = false;
  std::string_view text{}; // when a string (unescaped)
};

// One record of an upload, with the fields the stores keep typed. Views point into the
// Body that produced it.
struct Record {
  std::string_view raw;  // the exact bytes as sent
  Hash hash{};
  std::string reason{};  // empty: valid; else why it is rejected
  std::string_view type{}, sid{}, appId{}, version{}, os{}, udid{};
  int64_t time = 0, osVersion = 0;
  int64_t abDefaultTheme = -1, abLevelUpBallAmount = -1;
  std::span<const Member> members{};  // into the Body's list
  size_t memberFirst = 0;             // where members start in that list

  bool valid() const { return reason.empty(); }
  const Member* Find(std::string_view key) const;
};

// A decoded upload body. Parse fills `records`; `error` is set only when the body is not a
// form, has no "datas" field, or "datas" is not a JSON array of records: the only cases that
// are answered 400. A record that breaks the record format is kept with its reason.
class Body {
public:
  Body();
  ~Body();
  Body(Body&&) noexcept;
  Body& operator=(Body&&) noexcept;
  bool Parse(std::string_view form);
  const std::string& error() const { return _error; }
  std::vector<Record> records;

private:
  bool Split();
  std::vector<Member> _members;  // every record's, one after the other
  std::string _datas;     // the decoded "datas" value, with padding for the JSON parser
  std::string _strings;   // unescaped strings of records parsed one by one
  std::string _error;
  // The whole array's parser: its strings stay valid as long as the body, uncopied.
  std::unique_ptr<simdjson::dom::parser> _parser;
};

// Decodes one application/x-www-form-urlencoded value ('+' is a space). False on a bad escape.
bool FormDecode(std::string_view in, std::string& out);

// Checks one record's text against the record format and fills the typed fields; sets
// record.reason when it breaks it. `strings` receives the unescaped keys and strings and must
// not reallocate while views into it are alive (reserve raw.size() first). The bytes after
// raw must be readable for SIMDJSON_PADDING bytes.
// `members` receives the record's members (record.members then views them: the vector must
// not grow while it is in use).
void ParseRecord(Record& record, std::string& strings, std::vector<Member>& members);

}  // namespace collector
