#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The outcome of a request, filled in at once when it completes (on the main thread, in Poll).
struct HttpResponse {
  bool done = false;
  bool isNetworkError = false;  // no HTTP answer: connect failure, TLS failure, time-out, abort
  // Answered with status >= 400, or with a redirect (3xx): redirects are never followed, so a
  // moved resource is a failure the caller sees, never a silent change of method or scheme.
  bool isHttpError = false;
  long status = 0;              // 0 when there was no answer
  std::string body{};           // also kept for HTTP errors
  std::string location{};       // the Location header of a 3xx answer
  // The Retry-After header (delta-seconds or an HTTP date) in seconds from now; -1 when absent.
  double retryAfterSeconds = -1.0;
  std::string error{};          // curl's error text, or "HTTP <status>"; empty on success
};

// One request. The client keeps it alive while it is in flight; the caller holds it through a
// shared_ptr and may drop it at any time (the request then still completes, unseen).
class HttpRequest {
public:
  const HttpResponse& Response() const { return _response; }
  bool IsDone() const { return _response.done; }
  const std::string& Url() const { return _url; }

  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  ~HttpRequest();

private:
  friend class HttpClient;
  HttpRequest() = default;

  void* _easy = nullptr;           // CURL*, owned while in flight
  void* _headers = nullptr;        // curl_slist*
  std::string _url;
  std::string _received;           // body as it arrives, moved into the response when done
  std::string _location;           // Location header, written by the transfer thread
  std::string _retryAfter;         // Retry-After header as sent, written by the transfer thread
  size_t _maxBody = 0;             // 0: no limit
  bool _tooLarge = false;          // the body passed _maxBody and the transfer was stopped
  char _errorBuffer[256] = {};     // CURL_ERROR_SIZE
  HttpResponse _response;
};

// Declared outside HttpClient so `Options options = {}` can default a constructor argument.
struct HttpClientOptions {
  std::string caBundle{};        // when non-empty: the CA file to trust (CURLOPT_CAINFO)
  float timeoutSeconds = 30.0f;  // whole request, connect included; <= 0 means none
};

// HTTP(S) over libcurl's multi interface. The transfers run on the client's own thread, which
// sleeps on socket readiness, so a large body moves at the link's speed however slow the frames
// are; results are handed over in Poll() on the caller's (main) thread, which never blocks on the
// network. The thread starts with the first request. Redirects are never followed and only
// http/https are spoken. TLS peer and host verification are always on; Options::caBundle adds
// a private CA (tests).
class HttpClient {
public:
  using Options = HttpClientOptions;

  explicit HttpClient(Options options = {});
  ~HttpClient();  // aborts requests in flight: they complete as network errors "aborted"
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Start at once; the result arrives in a later Poll(). A request that cannot even be set up
  // (for example an unsupported scheme) is returned already done, as a network error.
  std::shared_ptr<HttpRequest> Get(const std::string& url);
  // As Get, but a body longer than maxResponseBytes stops the transfer: a network error
  // "response larger than N bytes", so an oversized answer is never held whole in memory.
  std::shared_ptr<HttpRequest> Get(const std::string& url, size_t maxResponseBytes);
  // application/x-www-form-urlencoded body of the fields, in order. Asks for no compressed
  // answer, and keeps at most maxResponseBytes of it (0: no limit); a longer answer is the
  // network error of Get's limit, so an endless or inflating answer costs no memory.
  std::shared_ptr<HttpRequest> PostForm(const std::string& url,
                                        const std::vector<std::pair<std::string, std::string>>& fields,
                                        size_t maxResponseBytes = 0);
  // Seconds from now named by a Retry-After value: delta-seconds, or an HTTP date. -1 when the
  // text is neither.
  static double ParseRetryAfter(std::string_view value);

  void Poll();  // completes finished requests (their responses fill in here); never blocks
  size_t InFlight() const { return _inFlight.size(); }
  void SetOptions(Options options);  // applies to requests started afterwards
  const Options& GetOptions() const { return _options; }

  // Percent-encodes everything but RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~);
  // a space becomes %20, which form and query decoders alike read back as a space.
  static std::string UrlEncode(std::string_view text);
  static std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

private:
  std::shared_ptr<HttpRequest> Start(const std::string& url, const std::string* formBody, size_t maxBody);
  static void Finish(HttpRequest& request, int curlCode);
  static size_t OnBody(char* data, size_t size, size_t count, void* user);
  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  void Run();  // the transfer thread

  Options _options;
  void* _multi = nullptr;  // CURLM*; used by the transfer thread only (and by the destructor after it)
  std::map<void*, std::shared_ptr<HttpRequest>> _inFlight;  // caller's thread only

  std::mutex _mutex;  // guards the three members below
  std::vector<void*> _added;                         // easy handles for the thread to start
  std::vector<std::pair<void*, int>> _finished;      // easy handles the thread is done with, and their code
  bool _stop = false;
  std::thread _thread;
};

}  // namespace engine
