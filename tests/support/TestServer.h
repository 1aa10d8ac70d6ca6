#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

// A real HTTP or HTTPS server on 127.0.0.1 for tests: tests/support/test_server.py run as a child
// process (python3, or $ORBVANE_PYTHON), killed when this object is destroyed. It answers from a
// script the test sets up and records every request it receives.
//
//   TestServer server;                                   // or TestServer({.tls = true})
//   server.Script("POST", "/eventv5", {{.status = 500, .count = 3}, {.status = 200}});
//   auto request = client.PostForm(server.Url("/eventv5"), {{"datas", "[]"}});
//   ... poll the client until done ...
//   auto received = server.RequestsTo("/eventv5");       // method, path, body, form fields decoded
//
// Answers, per (method, path): first the scripted queue, each entry answering `count` times,
// then the default for that path, then the default for every path, then 200 "OK". Method "*"
// matches any method. Paths exclude the query string.
//
// TLS: Options{.tls = true} creates, with the openssl command line, a throw-away CA and a server
// certificate for 127.0.0.1 (subjectAltName IP:127.0.0.1, DNS:localhost) signed by it. Trust it
// with HttpClient::Options{.caBundle = server.CaBundlePath()}; a client without it must fail.
//
// Steering and inspection go through a separate plain-HTTP control port with a tiny blocking
// client of this file (not the engine's HttpClient), so they work however the client under test
// behaves. Every call throws std::runtime_error when the server cannot be reached; a server that
// cannot start throws from the constructor. Set ORBVANE_TEST_SERVER_VERBOSE=1 for its access log.
struct TestServerOptions {
  bool tls = false;
  // The names the TLS server certificate is issued for; set another (e.g. "DNS:elsewhere.invalid")
  // to check that a client verifies the host name.
  std::string certificateNames = "IP:127.0.0.1,DNS:localhost";
};

class TestServer {
public:
  using Options = TestServerOptions;

  struct Response {
    int status = 200;
    std::string body = "OK";          // sent as text/plain unless headers say otherwise
    double delaySeconds = 0.0;        // wait before answering: a "hang" for time-out tests
    bool drop = false;                // close the connection without any answer
    int count = 1;                    // how many requests this entry answers (scripts only)
    std::vector<std::pair<std::string, std::string>> headers{};
    // Hostile bodies instead of `body`: bytes sent until the client hangs up, or a gzip body
    // (Content-Encoding: gzip, sent whether asked for or not) that inflates to this many bytes.
    bool endless = false;
    size_t gzipBombBytes = 0;
  };

  // A stricter collector, checked before any script (see test_server.py).
  struct Limits {
    size_t maxBody = 0;       // a longer body is answered 413; 0: no limit
    bool strictUtf8 = false;  // non-UTF-8 form values, or a "datas" that is not a JSON array: 400
    double failRate = 0.0;    // this share of the other requests is answered 503
    unsigned seed = 1;
    std::string refuse{};     // a "datas" holding this text is answered 400 (a collector refusing one record)
  };

  struct Request {
    std::string method{}, path{}, query{}, body{};
    int status = 0;  // what the server answered; 0 when it dropped the connection
    std::vector<std::pair<std::string, std::string>> headers{};  // as received, in order
    std::vector<std::pair<std::string, std::string>> form{};     // decoded x-www-form-urlencoded body
    // First header with this name, case-insensitive; "" when absent.
    std::string Header(std::string_view name) const;
    // First form field with this name; nullopt when absent.
    std::optional<std::string> Form(std::string_view name) const;
  };

  explicit TestServer(Options options = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const { return _port; }
  std::string Host() const;                        // "127.0.0.1:PORT"
  std::string BaseUrl() const;                     // "http://127.0.0.1:PORT" or "https://…"
  std::string Url(std::string_view path) const;    // BaseUrl() + path
  const std::filesystem::path& CaBundlePath() const { return _caBundle; }  // empty without TLS

  // Appends answers to the queue for method ("*" = any) and path.
  void Script(std::string_view method, std::string_view path, const std::vector<Response>& responses);
  // The answer once that queue is empty; an empty path sets it for every path.
  void SetDefault(std::string_view method, std::string_view path, const Response& response);
  void SetLimits(const Limits& limits);
  void Reset();          // scripts, defaults, limits and recorded requests
  void ClearRequests();  // recorded requests only

  std::vector<Request> Requests() const;                       // oldest first
  std::vector<Request> RequestsTo(std::string_view path) const;
  // Waits until at least `count` requests were recorded; false at the deadline.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // A TCP port on 127.0.0.1 where nothing listens (for connection-refused tests).
  static int UnusedPort();

private:
  void GenerateCertificates();
  void Control(const std::string& json) const;
  std::string ControlRequest(const std::string& method, const std::string& path, const std::string& body) const;
  void Stop();

  Options _options;
  TempDir _dir;
  std::filesystem::path _caBundle, _cert, _key;
  pid_t _pid = -1;
  int _stdinFd = -1;   // the child exits when this closes
  int _stdoutFd = -1;
  int _port = 0, _controlPort = 0;
};

}  // namespace testsupport
