/*
 * Accepts HTTP or HTTPS connections and answers uploads on /eventv5 and a token-protected page on
 * /report. The accept loop gives each connection a coroutine on its own strand, where its requests
 * are read, routed and answered one after the other. An upload is parsed there and handed to the
 * group commit, a report to a one-thread pool; either way a shared Pending wakes the waiting
 * coroutine through its strand. The rate limiter's table has a mutex and the connection count is
 * atomic, because strands run on several threads. Stop joins those threads first, then lets the
 * writer and the report finish.
 */
#include "collector/Server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace collector {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
// Errors come back as the first element of a tuple instead of being thrown, so each awaited result
// has to be looked at by its caller.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

constexpr size_t kMaxBody = 1 << 20;
// A declared body from just over 1 MiB up to 64 MiB is read and dropped before the 413; a longer
// one gets the 413 unread.
constexpr uint64_t kMaxDrained = 64 << 20;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void LogLine(const std::string& line) { std::fprintf(stderr, "orbvane-collector: %s\n", line.c_str()); }

// A token bucket per address; idle buckets are swept now and then so the table stays small.
class RateLimiter {
public:
  RateLimiter(double rate, double burst) : _rate(rate), _burst(burst) {}
  // 0 when allowed, else the seconds until the next upload would be.
  int Take(const std::string& address) {
    // A rate of zero or less turns limiting off, which also keeps the division by _rate below away
    // from zero.
    if (_rate <= 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(_mutex);
    // The sweep walks the whole table under the lock, so it waits for more than 100000 entries. An
    // address erased after 60 idle seconds starts again with a full bucket.
    if (_buckets.size() > 100000) {
      for (auto it = _buckets.begin(); it != _buckets.end();)
        it = now - it->second.at > 60s ? _buckets.erase(it) : std::next(it);
    }
    auto [it, added] = _buckets.try_emplace(address, Bucket{_burst, now});
    Bucket& b = it->second;
    // Refills for the time since the last call, up to the burst. With rate 2, burst 10 and 3
    // tokens left, 1.5 s later there are 6; after 10 s the cap holds it at 10. A bucket just added
    // has at == now and gains nothing.
    b.tokens = std::min(_burst, b.tokens + std::chrono::duration<double>(now - b.at).count() * _rate);
    b.at = now;
    if (b.tokens >= 1) {
      b.tokens -= 1;
      return 0;
    }
    // Rounds up to whole seconds: at rate 0.5 with 0.25 tokens, 0.75 / 0.5 = 1.5, plus 0.999
    // truncates to 2. At least 1 is returned because 0 means allowed.
    return std::max(1, int((1 - b.tokens) / _rate + 0.999));
  }

private:
  struct Bucket {
    // Fractional, and correct as of `at`; Take brings it up to date when the address next uploads.
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  const double _rate, _burst;
  std::mutex _mutex;
  std::unordered_map<std::string, Bucket> _buckets;
};

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// The loop does not stop at the first difference, so its length follows `a` and not the number of
// matching bytes. `b` is repeated when shorter; the size test keeps "abab" from passing against
// "ab", though every wrapped byte agrees.
bool SameInConstantTime(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i % (b.empty() ? 1 : b.size())]);
  return diff == 0 && !b.empty();
}

// The state a request leaves with the writer or the report thread: it outlives the
// connection if that closes first.
struct Pending {
  // The timer is set never to expire by itself: it serves as a signal that Finish raises by
  // cancelling it.
  explicit Pending(const asio::any_io_executor& executor) : wake(executor, std::chrono::steady_clock::time_point::max()) {}
  asio::steady_timer wake;
  // Written by the handler Finish posts and read by the request, both on the connection's strand,
  // so plain bools are enough.
  bool finished = false, ok = false;
  std::string error, html;
  // `upload` points at this body's records, so the two must live and die together.
  Body body;
  Upload upload;
  // Called from another thread: wakes the waiting request on its own strand.
  void Finish(bool success, const std::string& why, const std::shared_ptr<Pending>& self) {
    // The timer must not be touched from two threads, hence the post. `self` keeps the state alive
    // until the handler has run, and `finished` is set before the cancel so that the woken loop
    // sees it.
    asio::post(wake.get_executor(), [self, success, why] {
      self->ok = success;
      self->error = why;
      self->finished = true;
      self->wake.cancel();
    });
  }
  // If Finish has already run, the flag ends the loop without waiting; its cancel would have found
  // no waiter to wake.
  asio::awaitable<void> Wait() {
    while (!finished) co_await wake.async_wait(kTuple);
    co_return;
  }
};

}  // namespace

struct Server::Impl {
  Impl(const Settings& s, GroupCommit& c, ReportPage r)
      : settings(s), commit(c), report(std::move(r)), limiter(s.ratePerSecond, s.rateBurst) {}

  Settings settings;
  // Held by reference: the GroupCommit must outlive the server, whose Stop still calls Flush on
  // it.
  GroupCommit& commit;
  ReportPage report;
  asio::io_context ioc;
  // Stays empty in plain mode; Connection chooses between the plain and the TLS path by it.
  std::optional<asio::ssl::context> tls;
  tcp::acceptor acceptor{ioc};
  std::vector<std::thread> threads;
  // One thread, so reports run one at a time and a slow one does not occupy an I/O thread.
  asio::thread_pool reportPool{1};
  RateLimiter limiter;
  std::atomic<int> connections{0};

  Response Answer(const Request& request, http::status status, std::string body, std::string type = "application/json") {
    Response r{status, request.version()};
    r.set(http::field::content_type, type);
    r.set(http::field::cache_control, "no-store");
    r.body() = std::move(body);
    return r;
  }

  // Every answer names the page origin when it may read it.
  void Cors(const Request& request, Response& r) {
    const auto origin = request.find(http::field::origin);
    if (origin == request.end()) return;
    // The first match wins. Without one no header is set, and the browser withholds the answer
    // from the page.
    for (const std::string& allowed : settings.corsOrigins) {
      if (allowed == "*" || allowed == origin->value()) {
        r.set(http::field::access_control_allow_origin, allowed == "*" ? "*" : std::string(origin->value()));
        r.set(http::field::vary, "Origin");
        return;
      }
    }
  }

  std::string Address(const Request& request, const std::string& peer) {
    // Behind the local TLS proxy every peer is the proxy: its forwarded address counts.
    if (!settings.plainLoopback) return peer;
    const auto forwarded = request.find("X-Forwarded-For");
    if (forwarded == request.end()) return peer;
    std::string_view list = forwarded->value();
    // Proxies append the address they saw, so the last entry comes from the nearest one, while
    // earlier ones may be whatever the client sent. "a, b" gives "b".
    const size_t comma = list.rfind(',');
    std::string_view last = comma == std::string_view::npos ? list : list.substr(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    return std::string(last);
  }

  asio::awaitable<Response> Ingest(const Request& request, const std::string& peer) {
    // The token is taken before the body is looked at, so malformed uploads count against the
    // limit too.
    if (int wait = limiter.Take(Address(request, peer))) {
      Response r = Answer(request, http::status::too_many_requests, R"({"error":"too many uploads"})");
      r.set(http::field::retry_after, std::to_string(wait));
      co_return r;
    }
    const auto type = request.find(http::field::content_type);
    // A missing Content-Type is let through to the parser, and the prefix test admits parameters
    // such as "; charset=utf-8".
    if (type != request.end() && !StartsWithNoCase(type->value(), "application/x-www-form-urlencoded"))
      co_return Answer(request, http::status::bad_request, R"({"error":"the body is not a form"})");
    auto pending = std::make_shared<Pending>(co_await asio::this_coro::executor);
    if (!pending->body.Parse(request.body())) {
      co_return Answer(request, http::status::bad_request, "{\"error\":\"" + pending->body.error() + "\"}");
    }
    pending->upload.records = &pending->body.records;
    pending->upload.receivedAt = NowMs();
    // The callback holds `pending`, so the records stay valid for the writer even if the
    // connection ends. When Submit returns false the request is answered at once, without waiting
    // for a callback.
    if (!commit.Submit(pending->upload, [pending](bool ok, const std::string& e) { pending->Finish(ok, e, pending); })) {
      Response r = Answer(request, http::status::service_unavailable, R"({"error":"the store is busy"})");
      r.set(http::field::retry_after, "5");
      co_return r;
    }
    co_await pending->Wait();
    if (!pending->ok) {
      LogLine("the store refused an upload: " + pending->error);
      Response r = Answer(request, http::status::service_unavailable, R"({"error":"the store is unavailable"})");
      r.set(http::field::retry_after, "30");
      co_return r;
    }
    const Upload& u = pending->upload;
    // Rejected records do not change the status, and "accepted" counts them too: 10 records with 2
    // rejected answer "accepted":10,"rejected":2.
    co_return Answer(request, http::status::ok,
                     "{\"accepted\":" + std::to_string(u.records->size()) + ",\"new\":" + std::to_string(u.fresh) +
                         ",\"rejected\":" + std::to_string(u.rejected) + "}");
  }

  asio::awaitable<Response> Report(const Request& request) {
    // Without a configured token the page answers 404, so an empty token never reaches the
    // comparison below.
    if (!report || settings.reportToken.empty()) co_return Answer(request, http::status::not_found, R"({"error":"no report here"})");
    const auto authorization = request.find(http::field::authorization);
    std::string_view given = authorization == request.end() ? std::string_view() : std::string_view(authorization->value());
    // 7 is the length of "bearer ". The prefix test comes first, so substr(7) is never asked for
    // more than the header holds.
    if (!StartsWithNoCase(given, "bearer ") || !SameInConstantTime(given.substr(7), settings.reportToken)) {
      Response r = Answer(request, http::status::unauthorized, R"({"error":"a bearer token is needed"})");
      r.set(http::field::www_authenticate, "Bearer");
      co_return r;
    }
    auto pending = std::make_shared<Pending>(co_await asio::this_coro::executor);
    asio::post(reportPool, [this, pending] {
      std::string error;
      const bool ok = report(pending->html, error);
      pending->Finish(ok, error, pending);
    });
    co_await pending->Wait();
    if (!pending->ok) {
      LogLine("the report failed: " + pending->error);
      co_return Answer(request, http::status::service_unavailable, R"({"error":"the report failed"})");
    }
    co_return Answer(request, http::status::ok, std::move(pending->html), "text/html; charset=utf-8");
  }

  asio::awaitable<Response> Handle(const Request& request, const std::string& peer) {
    std::string_view target = request.target();
    // The query is cut off before routing: "/report?x=1" is served as "/report".
    const std::string_view path = target.substr(0, target.find('?'));
    // Answered before the path and token checks, because a browser's preflight carries no
    // credentials.
    if (request.method() == http::verb::options) {
      Response r = Answer(request, http::status::no_content, "", "text/plain");
      r.set(http::field::access_control_allow_methods, "POST, GET, OPTIONS");
      r.set(http::field::access_control_allow_headers, "Content-Type, Authorization");
      r.set(http::field::access_control_max_age, "86400");
      co_return r;
    }
    if (path == "/eventv5" || path == "/report") {
      const bool upload = path == "/eventv5";
      if (request.method() != (upload ? http::verb::post : http::verb::get)) {
        Response r = Answer(request, http::status::method_not_allowed, R"({"error":"method not allowed"})");
        r.set(http::field::allow, upload ? "POST, OPTIONS" : "GET, OPTIONS");
        co_return r;
      }
      // (Two statements: GCC 12 miscompiles co_await inside a conditional expression.)
      if (upload) co_return co_await Ingest(request, peer);
      co_return co_await Report(request);
    }
    co_return Answer(request, http::status::not_found, R"({"error":"not found"})");
  }

  template <class Stream>
  asio::awaitable<bool> Drain(Stream& stream, beast::tcp_stream& lowest, beast::flat_buffer& buffer, uint64_t length) {
    // The header read may already have taken in part of the body: with a length of 3000000 and
    // 1000 bytes buffered, 2999000 are left. The min keeps the subtraction from wrapping when the
    // buffer holds more than the body.
    uint64_t left = length - std::min<uint64_t>(length, buffer.size());
    buffer.consume(buffer.size());
    std::vector<char> scratch(64 * 1024);
    // One deadline for the whole drain; it is not renewed with each read.
    lowest.expires_after(30s);
    while (left > 0) {
      auto [error, n] = co_await stream.async_read_some(
          asio::buffer(scratch.data(), size_t(std::min<uint64_t>(left, scratch.size()))), kTuple);
      if (error) co_return false;
      left -= n;
    }
    co_return true;
  }

  // `stream` carries the bytes, `lowest` the deadlines: the same object for plain HTTP, the TCP
  // layer beneath for TLS. `buffer` outlives each turn of the loop, since it may already hold the
  // start of the next request.
  template <class Stream>
  asio::awaitable<void> Serve(Stream& stream, beast::tcp_stream& lowest, const std::string& peer) {
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      // The limit is checked here, not by the parser on the header: that would leave no answer.
      parser.body_limit(std::numeric_limits<uint64_t>::max());
      parser.header_limit(16 * 1024);
      // Covers the idle wait between requests as well as the header itself.
      lowest.expires_after(75s);
      auto [headerError, n] = co_await http::async_read_header(stream, buffer, parser, kTuple);
      if (headerError) co_return;
      Response response;
      bool close = !parser.get().keep_alive();
      const auto length = parser.content_length();
      if (length && *length > kMaxBody) {
        // The body is read and dropped first (up to a bound), so that the client is still
        // listening when the 413 comes and halves its batch rather than seeing a reset.
        const bool asked = beast::iequals(parser.get()[http::field::expect], "100-continue");
        // A client that sent Expect: 100-continue is still holding its body back, so there is
        // nothing to drain and the 413 can go at once.
        if (!asked && *length <= kMaxDrained && !co_await Drain(stream, lowest, buffer, *length)) co_return;
        response = Answer(parser.get(), http::status::payload_too_large, R"({"error":"the body is over 1 MB"})");
        close = true;
      } else {
        parser.body_limit(kMaxBody);  // a chunked body has no length to check first
        // The client may wait for this interim answer before sending its body, so it must go out
        // before the read below.
        if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
          http::response<http::empty_body> go{http::status::continue_, parser.get().version()};
          if (std::get<0>(co_await http::async_write(stream, go, kTuple))) co_return;
        }
        lowest.expires_after(30s);
        auto [bodyError, m] = co_await http::async_read(stream, buffer, parser, kTuple);
        if (bodyError == http::error::body_limit) {
          response = Answer(parser.get(), http::status::payload_too_large, R"({"error":"the body is over 1 MB"})");
          // The rest of the body is still unread and would be taken for the next request, so the
          // connection cannot be reused.
          close = true;
        } else if (bodyError) {
          co_return;
        } else {
          // Handle may wait long for the writer or the report; no stream deadline runs meanwhile,
          // and the write below sets a new one.
          lowest.expires_never();
          response = co_await Handle(parser.get(), peer);
        }
      }
      // Applied here so that the 413 answers carry the headers too. prepare_payload comes after
      // the body is final, as it derives Content-Length from it.
      Cors(parser.get(), response);
      response.keep_alive(!close);
      response.prepare_payload();
      lowest.expires_after(30s);
      auto [writeError, w] = co_await http::async_write(stream, response, kTuple);
      if (writeError || close) co_return;
      // An idle connection keeps no upload-sized buffer.
      if (buffer.size() == 0) buffer.shrink_to_fit();
    }
  }

  asio::awaitable<void> Connection(tcp::socket socket) {
    // Undoes the increment made in Accept on every way out of the coroutine, a failed handshake
    // included.
    struct Count {
      std::atomic<int>& n;
      ~Count() { --n; }
    } count{connections};
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const auto remote = socket.remote_endpoint(ignored);
    const std::string peer = ignored ? std::string("unknown") : remote.address().to_string();
    beast::tcp_stream plain(std::move(socket));
    if (!tls) {
      co_await Serve(plain, plain, peer);
      plain.socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
    beast::ssl_stream<beast::tcp_stream> secure(std::move(plain), *tls);
    beast::get_lowest_layer(secure).expires_after(15s);
    if (std::get<0>(co_await secure.async_handshake(asio::ssl::stream_base::server, kTuple))) co_return;
    co_await Serve(secure, beast::get_lowest_layer(secure), peer);
    beast::get_lowest_layer(secure).expires_after(5s);
    co_await secure.async_shutdown(kTuple);
  }

  asio::awaitable<void> Accept() {
    for (;;) {
      // Each socket gets its own strand: several threads run the context, yet handlers of one
      // connection never overlap.
      auto [error, socket] = co_await acceptor.async_accept(asio::make_strand(ioc), kTuple);
      if (error == asio::error::operation_aborted) co_return;
      if (error) {
        // Out of descriptors and the like: wait a little rather than spin.
        LogLine("accept: " + error.message());
        asio::steady_timer pause(ioc, 100ms);
        co_await pause.async_wait(kTuple);
        continue;
      }
      if (connections.load() >= settings.maxConnections) continue;  // closed as it goes out of scope
      // Counted before the coroutine is spawned, so the next turn of this loop already sees it.
      ++connections;
      asio::co_spawn(socket.get_executor(), Connection(std::move(socket)), asio::detached);
    }
  }
};

Server::Server(const Settings& settings, GroupCommit& commit, ReportPage report)
    : _impl(std::make_unique<Impl>(settings, commit, std::move(report))) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string& error) {
  Impl& i = *_impl;
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(i.settings.listen, ec);
  if (ec) {
    error = "not an address: " + i.settings.listen;
    return false;
  }
  if (i.settings.plainLoopback) {
    if (!address.is_loopback()) {
      error = "plain HTTP is served on a loopback address only (behind a TLS proxy), not on " + i.settings.listen;
      return false;
    }
  } else {
    if (i.settings.tlsCert.empty() || i.settings.tlsKey.empty()) {
      error = "a TLS certificate and key are needed (--tls-cert, --tls-key), or --plain-loopback";
      return false;
    }
    i.tls.emplace(asio::ssl::context::tls_server);
    i.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    // An idle keep-alive connection gives its read and write buffers back (about 34 KB each).
    SSL_CTX_set_mode(i.tls->native_handle(), SSL_MODE_RELEASE_BUFFERS);
    // Resumption goes by tickets the client keeps; the server keeps no session per client.
    SSL_CTX_set_session_cache_mode(i.tls->native_handle(), SSL_SESS_CACHE_OFF);
    i.tls->use_certificate_chain_file(i.settings.tlsCert, ec);
    // Each step runs only if the one before succeeded, so `ec` keeps the first failure for the
    // message.
    if (!ec) i.tls->use_private_key_file(i.settings.tlsKey, asio::ssl::context::pem, ec);
    if (ec) {
      error = "cannot load the TLS certificate or key: " + ec.message();
      return false;
    }
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(i.settings.port));
  i.acceptor.open(endpoint.protocol(), ec);
  if (!ec) i.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) i.acceptor.bind(endpoint, ec);
  if (!ec) i.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + i.settings.listen + ":" + std::to_string(i.settings.port) + ": " + ec.message();
    return false;
  }
  // Spawned before the threads start: run() returns at once when the context has no work.
  asio::co_spawn(i.ioc, i.Accept(), asio::detached);
  // Without a setting, one thread per core within 1 to 8: 32 cores give 8, and an unknown count,
  // reported as 0, gives 1.
  int threads = i.settings.threads > 0 ? i.settings.threads
                                       : int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  for (int t = 0; t < threads; ++t) i.threads.emplace_back([&i] { i.ioc.run(); });
  return true;
}

// Asks the socket rather than the settings, so a configured port of 0 yields the one the system
// picked.
int Server::Port() const { return _impl->acceptor.is_open() ? _impl->acceptor.local_endpoint().port() : 0; }

void Server::Stop() {
  Impl& i = *_impl;
  // Makes a second call do nothing, as when the destructor follows an explicit Stop, and covers a
  // server that never started.
  if (i.threads.empty()) return;
  asio::post(i.ioc, [&i] {
    boost::system::error_code ignored;
    i.acceptor.close(ignored);
  });
  i.ioc.stop();
  // Once these have joined, no request coroutine can submit another upload or queue a report, so
  // the two waits below have an end.
  for (std::thread& t : i.threads) t.join();
  i.threads.clear();
  // Uploads still with the writer post their answers into this (stopped) context: let them
  // finish before it goes.
  i.commit.Flush();
  // A running report uses this Impl, so it must be over before the Impl is destroyed.
  i.reportPool.join();
}

}  // namespace collector
