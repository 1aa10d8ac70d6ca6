// The engine's HTTP client in the browser: each request is one fetch() of the page, so TLS,
// proxies and the cache rules are the browser's. The browser only lets the page read an answer
// from another origin when that origin allows it (CORS): a collector or configuration host
// must answer with Access-Control-Allow-Origin naming the page's origin (or "*"). The form POST
// (application/x-www-form-urlencoded) and the GET are "simple" requests, so no preflight is sent.
//
// As on the desktop, redirects are not followed (fetch's "manual" mode) and answers are read on
// the main thread: fetch's promises fill in a record on the JavaScript side, and Poll() moves
// finished ones into their requests, so completion comes in a later frame, never inside a call.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "engine/net/HttpClient.h"
#include "engine/base/Log.h"

namespace {

// Kinds of outcome the JavaScript side reports (1: network error, 2: body over the limit, both
// reported as network errors with the text the JavaScript side wrote).
constexpr int kPending = -1;
constexpr int kAnswered = 0;
constexpr int kRedirect = 3;

// Starts one fetch; returns its id. maxBody 0: no limit; timeoutMs 0: none.
EM_JS(int, FetchStart, (const char* url, const char* body, int hasBody, double maxBody, double timeoutMs), {
  var http = Module.orbvaneHttp || (Module.orbvaneHttp = {next: 1, live: {}});
  var id = http.next++;
  var rec = {kind: -1, status: 0, error: "", body: new Uint8Array(0), controller: null, timer: 0, retryAfter: ""};
  http.live[id] = rec;
  var finish = function(kind, status, error, bytes) {
    if (rec.kind !== -1) return;
    if (rec.timer) clearTimeout(rec.timer);
    rec.kind = kind;
    rec.status = status;
    rec.error = error;
    if (bytes) rec.body = bytes;
  };
  var init = {method: hasBody ? "POST" : "GET", redirect: "manual", credentials: "omit", cache: "no-store"};
  if (hasBody) {
    init.body = UTF8ToString(body);
    init.headers = {"Content-Type": "application/x-www-form-urlencoded"};
  }
  var timedOut = false;
  if (typeof AbortController !== "undefined") {
    rec.controller = new AbortController();
    init.signal = rec.controller.signal;
    if (timeoutMs > 0) rec.timer = setTimeout(function() { timedOut = true; rec.controller.abort(); }, timeoutMs);
  }
  var failed = function(e) {
    finish(1, 0, timedOut ? "timed out after " + (timeoutMs / 1000) + " s" : String((e && e.message) || e || "fetch failed"));
  };
  var target;
  try {
    target = fetch(UTF8ToString(url), init);
  } catch (e) {
    failed(e);
    return id;
  }
  target.then(function(response) {
    if (response.type === "opaqueredirect") {
      finish(3, 0, "HTTP redirect not followed (its target is hidden from the page)");
      return;
    }
    var status = response.status;
    var chunks = [];
    var total = 0;
    var done = function() {
      var bytes = new Uint8Array(total);
      var at = 0;
      chunks.forEach(function(c) { bytes.set(c, at); at += c.length; });
      finish(0, status, "", bytes);
    };
    rec.retryAfter = response.headers.get("Retry-After") || "";
    if (!response.body || !response.body.getReader) {
      // Without a stream the whole answer would be read before it could be measured: only one
      // that declares a length within the limit is read.
      var declared = Number(response.headers.get("Content-Length"));
      if (maxBody > 0 && !(response.headers.has("Content-Length") && declared <= maxBody)) {
        finish(2, 0, "response larger than " + maxBody + " bytes");
        if (rec.controller) rec.controller.abort();
        return;
      }
      return response.arrayBuffer().then(function(buffer) {
        if (maxBody > 0 && buffer.byteLength > maxBody) {
          finish(2, 0, "response larger than " + maxBody + " bytes");
          return;
        }
        chunks.push(new Uint8Array(buffer));
        total = buffer.byteLength;
        done();
      });
    }
    // Read piece by piece, so an oversized answer is stopped rather than held whole.
    var reader = response.body.getReader();
    var pump = function() {
      return reader.read().then(function(part) {
        if (part.done) { done(); return; }
        total += part.value.length;
        if (maxBody > 0 && total > maxBody) {
          finish(2, 0, "response larger than " + maxBody + " bytes");
          reader.cancel();
          return;
        }
        chunks.push(part.value);
        return pump();
      });
    };
    return pump();
  }).catch(failed);
  return id;
});

EM_JS(int, FetchKind, (int id), {
  var rec = Module.orbvaneHttp && Module.orbvaneHttp.live[id];
  return rec ? rec.kind : 1;
});
EM_JS(int, FetchStatus, (int id), { return Module.orbvaneHttp.live[id].status; });
EM_JS(int, FetchBodySize, (int id), { return Module.orbvaneHttp.live[id].body.length; });
EM_JS(void, FetchCopyBody, (int id, char* to), { HEAPU8.set(Module.orbvaneHttp.live[id].body, to); });
EM_JS(int, FetchRetryAfterSize, (int id), { return lengthBytesUTF8(Module.orbvaneHttp.live[id].retryAfter.substring(0, 64)); });
EM_JS(void, FetchCopyRetryAfter, (int id, char* to, int size), {
  stringToUTF8(Module.orbvaneHttp.live[id].retryAfter.substring(0, 64), to, size);
});
EM_JS(int, FetchErrorSize, (int id), { return lengthBytesUTF8(Module.orbvaneHttp.live[id].error); });
EM_JS(void, FetchCopyError, (int id, char* to, int size), {
  stringToUTF8(Module.orbvaneHttp.live[id].error, to, size);
});
// Forgets a record; one still running is aborted first.
EM_JS(void, FetchForget, (int id), {
  var http = Module.orbvaneHttp;
  var rec = http && http.live[id];
  if (!rec) return;
  if (rec.timer) clearTimeout(rec.timer);
  if (rec.kind === -1 && rec.controller) rec.controller.abort();
  delete http.live[id];
});

int IdOf(void* handle) { return int(reinterpret_cast<intptr_t>(handle)); }

bool IsHttpUrl(const std::string& url) {
  std::string scheme;
  for (char c : url.substr(0, url.find(':'))) scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return url.find(':') != std::string::npos && (scheme == "http" || scheme == "https");
}

}  // namespace

namespace engine {

HttpRequest::~HttpRequest() = default;

HttpClient::HttpClient(Options options) : _options(std::move(options)) {}

HttpClient::~HttpClient() {
  for (auto& [handle, request] : _inFlight) {
    FetchForget(IdOf(handle));
    request->_easy = nullptr;
    request->_response = {.done = true, .isNetworkError = true, .error = "aborted"};
  }
  _inFlight.clear();
}

std::shared_ptr<HttpRequest> HttpClient::Start(const std::string& url, const std::string* formBody, size_t maxBody) {
  std::shared_ptr<HttpRequest> request(new HttpRequest());
  request->_url = url;
  request->_maxBody = maxBody;
  if (!IsHttpUrl(url)) {
    const std::string error = "only http and https are spoken";
    Log::Warning("HttpClient: cannot start request to " + url + ": " + error);
    request->_response = {.done = true, .isNetworkError = true, .error = error};
    return request;
  }
  const double timeoutMs = _options.timeoutSeconds > 0 ? double(_options.timeoutSeconds) * 1000.0 : 0.0;
  const int id = FetchStart(url.c_str(), formBody ? formBody->c_str() : "", formBody ? 1 : 0, double(maxBody),
                            timeoutMs);
  request->_easy = reinterpret_cast<void*>(intptr_t(id));
  _inFlight.emplace(request->_easy, request);
  return request;
}

void HttpClient::Poll() {
  for (auto it = _inFlight.begin(); it != _inFlight.end();) {
    const int id = IdOf(it->first);
    const int kind = FetchKind(id);
    if (kind == kPending) {
      ++it;
      continue;
    }
    HttpRequest& request = *it->second;
    HttpResponse response;
    response.done = true;
    const int errorSize = FetchErrorSize(id);
    std::string error(size_t(errorSize) + 1, '\0');
    FetchCopyError(id, error.data(), errorSize + 1);
    error.resize(size_t(errorSize));
    if (kind == kAnswered) {
      response.status = FetchStatus(id);
      response.body.resize(size_t(FetchBodySize(id)));
      if (!response.body.empty()) FetchCopyBody(id, response.body.data());
      const int retrySize = FetchRetryAfterSize(id);
      if (retrySize > 0) {
        std::string retryAfter(size_t(retrySize) + 1, '\0');
        FetchCopyRetryAfter(id, retryAfter.data(), retrySize + 1);
        retryAfter.resize(size_t(retrySize));
        response.retryAfterSeconds = ParseRetryAfter(retryAfter);
      }
      if (response.status >= 400) {
        response.isHttpError = true;
        response.error = "HTTP " + std::to_string(response.status);
      } else if (response.status >= 300) {
        response.isHttpError = true;
        response.error = "HTTP " + std::to_string(response.status) + " redirect not followed";
      }
    } else if (kind == kRedirect) {
      response.isHttpError = true;
      response.error = std::move(error);
    } else {
      // A network error, a body over the limit, or a record that vanished.
      response.isNetworkError = true;
      response.error = error.empty() ? std::string("fetch failed") : std::move(error);
    }
    FetchForget(id);
    request._easy = nullptr;
    request._response = std::move(response);
    it = _inFlight.erase(it);
  }
}

}  // namespace engine
