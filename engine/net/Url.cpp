/*
 * Splits URLs into parts and decodes query strings, slicing views of the input and copying out
 * only what is kept. ParseUrl trims and checks the text, takes the scheme, fragment and query off
 * in that order, then gives what lies between "//" and the next slash to ParseAuthority. If that
 * fails the whole result is nullopt, so no half-filled Url gets out. ParseQuery splits before
 * PercentDecode runs, so an encoded '&' or '=' stays inside its field.
 */
#include "engine/net/Url.h"

namespace engine {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ParseAuthority(std::string_view authority, Url& url) {
  // The last '@' splits, so "a@b@host" gives user info "a@b" and host "host".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userInfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority, port;
  // A bracketed host has colons of its own, so the port is looked for only after ']': "[::1]:80"
  // gives host "[::1]", brackets kept, and port 80.
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  url.host = std::string(host);
  // At most five digits keep value within 99999, so the int can't overflow before the range check.
  // "host:" with nothing after the colon leaves the port at -1.
  if (!port.empty()) {
    if (port.size() > 5) return false;
    int value = 0;
    for (char c : port) {
      if (!IsDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    url.port = value;
  }
  return true;
}

}  // namespace

std::optional<Url> ParseUrl(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
  // refused as control characters.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;

  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAlpha(text[0])) return std::nullopt;
  Url url;
  for (char c : text.substr(0, colon)) {
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  std::string_view rest = text.substr(colon + 1);

  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (!ParseAuthority(authority, url)) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  url.path = std::string(rest);
  return url;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Decoded text is not scanned again: "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  // Plus signs become spaces before decoding, so an encoded "%2B" comes out as a real '+'.
  auto decode = [](std::string_view part) {
    std::string plusAsSpace(part);
    for (char& c : plusAsSpace)
      if (c == '+') c = ' ';
    return PercentDecode(plusAsSpace);
  };
  std::vector<std::pair<std::string, std::string>> fields;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view segment = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (segment.empty()) continue;
    size_t eq = segment.find('=');
    if (eq == std::string_view::npos)
      fields.emplace_back(decode(segment), std::string());
    else
      fields.emplace_back(decode(segment.substr(0, eq)), decode(segment.substr(eq + 1)));
  }
  return fields;
}

}  // namespace engine
