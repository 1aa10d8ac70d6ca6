/*
 * Runs HTTP transfers on a background thread and hands their results to the calling thread. Start
 * configures an easy handle, files it in _inFlight and queues it in _added; Run drives it through
 * the multi handle and queues it with its result code in _finished; Poll matches it back to its
 * request, and Finish builds the response. The mutex covers the two queues and the stop flag, not
 * the requests: the transfer thread writes a request's received data until the handle is in
 * _finished, and the caller's thread reads it after that.
 */
#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "engine/base/Log.h"

namespace engine {
namespace {

// libcurl's process-wide set-up runs once however many clients are built; a failure is logged and
// not tried again.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) Log::Error(std::string("HttpClient: curl_global_init failed: ") + curl_easy_strerror(rc));
  });
}

// The value of a header line named `name` (lowercase, with its colon), or false.
bool HeaderValue(std::string_view line, std::string_view name, std::string_view& value) {
  if (line.size() <= name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  value = line.substr(name.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  return true;
}

}  // namespace

// Only the Location of a 3xx (for the caller's log line) and Retry-After are kept, each bounded.
size_t HttpClient::OnHeader(char* data, size_t size, size_t count, void* user) {
  HttpRequest& request = *static_cast<HttpRequest*>(user);
  const std::string_view line(data, size * count);
  std::string_view value;
  // Copied, because the view points into curl's buffer, which is valid only during this callback.
  if (HeaderValue(line, "location:", value)) request._location = std::string(value.substr(0, 4096));
  else if (HeaderValue(line, "retry-after:", value)) request._retryAfter = std::string(value.substr(0, 64));
  // Any other count would make curl abort the transfer.
  return size * count;
}

namespace {

CURL* Easy(void* handle) { return static_cast<CURL*>(handle); }
CURLM* Multi(void* handle) { return static_cast<CURLM*>(handle); }

}  // namespace

// On the transfer thread.
size_t HttpClient::OnBody(char* data, size_t size, size_t count, void* user) {
  HttpRequest& request = *static_cast<HttpRequest*>(user);
  const size_t n = size * count;
  // Checked before appending, so _received never exceeds the limit: with a limit of 100 and 90
  // bytes held, a chunk of 20 is refused whole.
  if (request._maxBody > 0 && request._received.size() + n > request._maxBody) {
    // curl will report just a write error for this, so the flag tells Finish the real cause.
    request._tooLarge = true;
    return 0;  // stops the transfer
  }
  request._received.append(data, n);
  return n;
}

// Finish and the client's destructor null _easy after freeing it, so a handle is left here only
// when Start refused the request after creating one. The header list is freed last because curl
// keeps a pointer to it, not a copy.
HttpRequest::~HttpRequest() {
  if (_easy) curl_easy_cleanup(Easy(_easy));
  if (_headers) curl_slist_free_all(static_cast<curl_slist*>(_headers));
}

HttpClient::HttpClient(Options options) : _options(std::move(options)) {
  GlobalInit();
  _multi = curl_multi_init();
  if (!_multi) Log::Error("HttpClient: curl_multi_init failed");
}

// The thread must be joined before the multi handle is touched, as the two may not use it at once.
// A transfer that has finished but was not yet polled is still in _inFlight, so it ends as
// "aborted" too.
HttpClient::~HttpClient() {
  if (_thread.joinable()) {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    // Cuts short the poll in Run, which could otherwise sleep for up to a second.
    curl_multi_wakeup(Multi(_multi));
    _thread.join();
  }
  for (auto& [easy, request] : _inFlight) {
    if (_multi) curl_multi_remove_handle(Multi(_multi), Easy(easy));
    curl_easy_cleanup(Easy(easy));
    request->_easy = nullptr;
    request->_received.clear();
    request->_response = {.done = true, .isNetworkError = true, .error = "aborted"};
  }
  _inFlight.clear();
  if (_multi) curl_multi_cleanup(Multi(_multi));
}

std::shared_ptr<HttpRequest> HttpClient::Start(const std::string& url, const std::string* formBody, size_t maxBody) {
  static_assert(sizeof(HttpRequest::_errorBuffer) >= CURL_ERROR_SIZE);
  std::shared_ptr<HttpRequest> request(new HttpRequest());
  request->_url = url;
  request->_maxBody = maxBody;
  // A refused request never enters _inFlight, so Poll does not see it; its response has to be
  // complete here.
  auto refuse = [&](std::string error) {
    Log::Warning("HttpClient: cannot start request to " + url + ": " + error);
    request->_response = {.done = true, .isNetworkError = true, .error = std::move(error)};
    return request;
  };
  if (!_multi) return refuse("no curl multi handle");
  CURL* easy = curl_easy_init();
  if (!easy) return refuse("curl_easy_init failed");
  request->_easy = easy;

  // curl reads 0 as no time limit, so a tiny positive setting is raised to 1 ms: 0.0004 s would
  // otherwise truncate to 0.
  long timeoutMs = _options.timeoutSeconds > 0 ? std::max(1L, long(_options.timeoutSeconds * 1000.0f)) : 0L;
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->_errorBuffer);
  CURLcode rc = curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  if (rc != CURLE_OK) return refuse(curl_easy_strerror(rc));
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  // Keeps curl from using signals for time-outs, which do not work reliably with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Never followed: curl would turn a POST into a body-less GET on 301-303, and a 307/308 could
  // re-send the body somewhere else, even in clear text. The caller sees the 3xx instead.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
  // Lets curl give up early when the announced length is already too big; OnBody catches bodies
  // whose length is not known beforehand.
  if (maxBody > 0) curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBody));
  // A download may come compressed (the limit counts the inflated bytes); an upload's answer is
  // never read, so it is not asked to be compressed at all.
  if (!formBody) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Orbvane/" ORBVANE_VERSION);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
  // Connecting gets at most 10 s, even with no overall limit: a 30 s time-out gives 10 s here, a 3
  // s one gives 3 s.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs > 0 ? std::min(timeoutMs, 10000L) : 10000L);
  // Verification is never switched off; a private CA is trusted by adding it, not by skipping checks.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!_options.caBundle.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, _options.caBundle.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
  if (formBody) {
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // No "Expect: 100-continue" round trip before large uploads.
    headers = curl_slist_append(headers, "Expect:");
    request->_headers = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // Set before the body, because curl copies as many bytes as this says, and without it would
    // stop at the first zero byte.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(formBody->size()));
    // The copying form is needed: PostForm's body string is gone once Start returns, while the
    // transfer still runs.
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, formBody->c_str());
  }

  // The map's reference is taken before the thread can see the handle, since the callbacks hold
  // only a raw pointer to the request.
  _inFlight.emplace(easy, request);
  {
    std::lock_guard lock(_mutex);
    _added.push_back(easy);
  }
  if (!_thread.joinable()) _thread = std::thread([this] { Run(); });
  curl_multi_wakeup(Multi(_multi));
  return request;
}

// The lock is held just to exchange the queues, never across a curl call, so Start and Poll do not
// wait for network work.
void HttpClient::Run() {
  CURLM* multi = Multi(_multi);
  std::vector<void*> added;
  std::vector<std::pair<void*, int>> finished;
  int running = 0;
  for (;;) {
    {
      std::lock_guard lock(_mutex);
      // Handles still attached to the multi handle are left for the destructor, which detaches
      // them after the join.
      if (_stop) return;
      added.swap(_added);
    }
    for (void* easy : added) {
      CURLMcode mc = curl_multi_add_handle(multi, Easy(easy));
      // A handle curl would not take goes the same way as a finished one, so its request still
      // completes, with an error.
      if (mc != CURLM_OK) finished.emplace_back(easy, int(CURLE_FAILED_INIT));
    }
    added.clear();
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) Log::Error(std::string("HttpClient: curl_multi_perform: ") + curl_multi_strerror(mc));
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      const CURLcode result = message->data.result;  // read before the handle is removed
      // Detached before it is published, since Finish frees the handle on the caller's thread.
      curl_multi_remove_handle(multi, easy);
      finished.emplace_back(easy, int(result));
    }
    if (!finished.empty()) {
      std::lock_guard lock(_mutex);
      _finished.insert(_finished.end(), finished.begin(), finished.end());
      finished.clear();
    }
    // Sleeps until a socket is ready, a request is added (wakeup) or curl's own timer is due.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

void HttpClient::Poll() {
  if (_inFlight.empty()) return;
  std::vector<std::pair<void*, int>> finished;
  {
    std::lock_guard lock(_mutex);
    finished.swap(_finished);
  }
  for (const auto& [easy, code] : finished) {
    auto it = _inFlight.find(easy);
    if (it == _inFlight.end()) {
      curl_easy_cleanup(Easy(easy));
      continue;
    }
    // Holds the request through Finish even if the caller has dropped its own pointer.
    std::shared_ptr<HttpRequest> request = std::move(it->second);
    _inFlight.erase(it);
    Finish(*request, code);
  }
}

void HttpClient::Finish(HttpRequest& request, int curlCode) {
  CURL* easy = Easy(request._easy);
  HttpResponse response;
  response.done = true;
  response.location = std::move(request._location);
  if (!request._retryAfter.empty()) response.retryAfterSeconds = ParseRetryAfter(request._retryAfter);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
  // Comes before the general curl error, as a transfer stopped by OnBody has an error code as well
  // and would get the less telling message.
  if (request._tooLarge || curlCode == CURLE_FILESIZE_EXCEEDED) {
    response.isNetworkError = true;
    response.error = "response larger than " + std::to_string(request._maxBody) + " bytes";
    response.status = 0;
    request._received.clear();
  } else if (curlCode != CURLE_OK) {
    response.isNetworkError = true;
    response.error = request._errorBuffer[0] ? std::string(request._errorBuffer)
                                             : std::string(curl_easy_strerror(CURLcode(curlCode)));
    // A connection can break after the status line arrived, so a 200 may already be stored;
    // network errors must show 0.
    response.status = 0;
  } else if (response.status >= 400) {
    response.isHttpError = true;
    response.error = "HTTP " + std::to_string(response.status);
  } else if (response.status >= 300) {
    response.isHttpError = true;
    response.error = "HTTP " + std::to_string(response.status) + " redirect to " +
                     (response.location.empty() ? std::string("(no Location)") : response.location) + " not followed";
  }
  // Drops the Location of, say, a 201, and of a failed transfer, whose status is now 0.
  if (response.status < 300 || response.status >= 400) response.location.clear();
  // After a transfer that broke off midway this is the part that had arrived; an oversized one was
  // emptied above.
  response.body = std::move(request._received);
  curl_easy_cleanup(easy);
  request._easy = nullptr;
  request._response = std::move(response);
}

}  // namespace engine
