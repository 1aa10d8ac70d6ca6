#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace collector {

// A blocking HTTP/1.1 client on one keep-alive connection, plain or TLS: the collector's way
// to ClickHouse, and the tests' and benchmarks' way to the collector.
class HttpClient {
public:
  struct Options {
    bool tls = false;
    std::string caBundle;  // trusted CA file for TLS; the server's name is checked too
    int timeoutSeconds = 30;
  };
  struct Answer {
    int status = 0;  // 0: no answer (the error says why)
    std::string body, error;
    std::map<std::string, std::string> headers;  // lower-case names
  };

  HttpClient(std::string host, int port, Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Connects when not connected; a dropped keep-alive connection is reconnected once.
  Answer Send(const std::string& method, const std::string& target, const std::string& body,
              const std::vector<std::pair<std::string, std::string>>& headers = {});
  void Close();

  struct Impl;

private:
  std::unique_ptr<Impl> _impl;
};

// Every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) percent-escaped.
std::string UrlEncode(std::string_view text);
// "a=b&c=d" with names and values URL-encoded, as the game sends its form.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace collector
