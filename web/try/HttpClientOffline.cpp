// The HTTP client for the node try-out build: every request completes at once as a network
// error, as on a device with no connection. The browser build replaces it with one on fetch.
#include "engine/HttpClient.h"

namespace engine {

HttpRequest::~HttpRequest() = default;

HttpClient::HttpClient(Options options) : _options(std::move(options)) {}
HttpClient::~HttpClient() = default;

void HttpClient::SetOptions(Options options) { _options = std::move(options); }

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url) { return Start(url, nullptr); }

std::shared_ptr<HttpRequest> HttpClient::PostForm(const std::string& url,
                                                  const std::vector<std::pair<std::string, std::string>>&) {
  return Start(url, nullptr);
}

std::shared_ptr<HttpRequest> HttpClient::Start(const std::string& url, const std::string*) {
  std::shared_ptr<HttpRequest> request(new HttpRequest());
  request->_url = url;
  request->_response = {.done = true, .isNetworkError = true, .error = "no network in this build"};
  return request;
}

void HttpClient::Poll() {}

void HttpClient::Finish(HttpRequest&, int) {}

std::string HttpClient::UrlEncode(std::string_view text) { return std::string(text); }

std::string HttpClient::FormEncode(const std::vector<std::pair<std::string, std::string>>&) { return {}; }

}  // namespace engine
