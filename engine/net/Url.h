#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// A parsed URL; the parts are kept as written (not percent-decoded), except the scheme, which is
// lowercased. "orbvane://play?theme=2" has scheme "orbvane", host "play", path "", query "theme=2".
struct Url {
  std::string scheme{}, host{}, path{}, query{}, fragment{};
  std::string userInfo{};  // before '@' in the authority, if any
  int port = -1;         // -1 when the authority names none
};

// nullopt for malformed text: no scheme, a scheme not of the form ALPHA *(ALPHA / DIGIT / "+" / "-" / "."),
// spaces or control characters inside, a bad port, an unclosed IPv6 bracket. Surrounding white
// space is ignored. Without "//" after the scheme there is no host ("mailto:a@b" has path "a@b").
std::optional<Url> ParseUrl(std::string_view text);

// "a=1&b=x+y&a=%C3%A9" -> {a,1},{b,"x y"},{a,"é"}: percent-decoding and '+' as space in names and
// values, order and duplicates kept; empty segments skipped; a segment without '=' has an empty
// value. A leading '?' is ignored.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query);

// "%41" -> "A"; a '%' not followed by two hex digits stays as written; '+' stays '+'.
std::string PercentDecode(std::string_view text);

}  // namespace engine
