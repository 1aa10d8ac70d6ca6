// The parts of the HTTP client that both of its transports share: the request forms and the
// encoding of form bodies. The desktop transport is libcurl (HttpClient.cpp); the browser's is
// fetch (engine/web/HttpClientFetch.cpp).
#include "engine/HttpClient.h"

namespace engine {

void HttpClient::SetOptions(Options options) { _options = std::move(options); }

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url) { return Start(url, nullptr, 0); }

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url, size_t maxResponseBytes) {
  return Start(url, nullptr, maxResponseBytes);
}

std::shared_ptr<HttpRequest> HttpClient::PostForm(const std::string& url,
                                                  const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body = FormEncode(fields);
  return Start(url, &body, 0);
}

std::string HttpClient::UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string HttpClient::FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += UrlEncode(name);
    body += '=';
    body += UrlEncode(value);
  }
  return body;
}

}  // namespace engine
