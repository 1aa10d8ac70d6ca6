// The parts of the HTTP client that both of its transports share: the request forms and the
// encoding of form bodies. The desktop transport is libcurl (HttpClient.cpp); the browser's is
// fetch (platform/web/HttpClientFetch.cpp).
#include "engine/net/HttpClient.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace engine {

void HttpClient::SetOptions(Options options) { _options = std::move(options); }

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url) { return Start(url, nullptr, 0); }

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url, size_t maxResponseBytes) {
  return Start(url, nullptr, maxResponseBytes);
}

std::shared_ptr<HttpRequest> HttpClient::PostForm(const std::string& url,
                                                  const std::vector<std::pair<std::string, std::string>>& fields,
                                                  size_t maxResponseBytes) {
  std::string body = FormEncode(fields);
  return Start(url, &body, maxResponseBytes);
}

double HttpClient::ParseRetryAfter(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
    value.remove_suffix(1);
  if (value.empty()) return -1.0;
  // All digits means delta-seconds; anything else is tried as a date.
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    double seconds = 0.0;
    // "120" builds up as 1, 12, 120. The cap at each step holds an endless run of digits at 1e9
    // instead of letting it grow to infinity.
    for (char c : value) seconds = std::min(seconds * 10.0 + (c - '0'), 1e9);
    return seconds;
  }
  // IMF-fixdate, the form servers send: "Sun, 06 Nov 1994 08:49:37 GMT".
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  char month[4] = {};
  const std::string text(value);
  // The weekday is skipped without being stored, so a full match counts six fields, not seven.
  if (std::sscanf(text.c_str(), "%*3s, %2d %3s %4d %2d:%2d:%2d GMT", &tm.tm_mday, month, &tm.tm_year, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 6)
    return -1.0;
  // 0 would mean January, so -1 marks a month name that was not found.
  tm.tm_mon = -1;
  for (int i = 0; i < 12; ++i)
    if (std::string_view(month) == kMonths[i]) tm.tm_mon = i;
  if (tm.tm_mon < 0) return -1.0;
  // std::tm counts years from 1900, so 1994 becomes 94.
  tm.tm_year -= 1900;
  // Reads the fields as UTC; mktime would shift them by the local time zone.
  const std::time_t at = timegm(&tm);
  if (at == std::time_t(-1)) return -1.0;
  // A date already past gives 0, which keeps -1 for text that could not be read.
  return std::max(0.0, std::difftime(at, std::time(nullptr)));
}

std::string HttpClient::UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The worst case, where each byte becomes three characters.
  out.reserve(text.size() * 3);
  // Unsigned, so that bytes from 0x80 up do not turn negative and index outside kHex.
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += char(c);
    } else {
      out += '%';
      // High half first: '/' is 0x2F and becomes "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string HttpClient::FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    // A field adds at least its '=', so an empty body means the first field, even when names are
    // empty. {"a", "1 2"}, {"b", "x&y"} gives "a=1%202&b=x%26y".
    if (!body.empty()) body += '&';
    body += UrlEncode(name);
    body += '=';
    body += UrlEncode(value);
  }
  return body;
}

}  // namespace engine
