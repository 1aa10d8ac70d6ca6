/*
 * Sends blocking HTTP requests over one connection that is kept between calls. Send builds the
 * request, has Impl connect when neither stream exists, and Exchange writes it and reads the
 * answer. Either plain or secure is set while connected; Drop empties both, and that is how the
 * next Send knows to connect again. The streams and the read buffer are shared by all calls
 * without a lock, so one client must not be used by two threads at once.
 */
#include "collector/HttpClient.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/ssl.h>

#include <optional>

namespace collector {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
}  // namespace

struct HttpClient::Impl {
  std::string host;
  int port;
  Options options;
  asio::io_context ioc;
  std::optional<asio::ssl::context> tls;
  std::optional<beast::tcp_stream> plain;
  std::optional<beast::ssl_stream<beast::tcp_stream>> secure;
  beast::flat_buffer buffer;

  beast::tcp_stream& Lowest() { return secure ? beast::get_lowest_layer(*secure) : *plain; }

  bool Connect(std::string& error) {
    boost::system::error_code ec;
    tcp::resolver resolver(ioc);
    auto endpoints = resolver.resolve(host, std::to_string(port), ec);
    if (ec) {
      error = "resolve " + host + ": " + ec.message();
      return false;
    }
    // Bytes left over from a former connection would otherwise be read as the start of the next
    // answer.
    buffer.clear();
    if (options.tls) {
      if (!tls) {
        tls.emplace(asio::ssl::context::tls_client);
        tls->set_verify_mode(asio::ssl::verify_peer);
        if (!options.caBundle.empty()) tls->load_verify_file(options.caBundle, ec);
        else tls->set_default_verify_paths(ec);
        if (ec) {
          error = "CA bundle: " + ec.message();
          return false;
        }
      }
      secure.emplace(ioc, *tls);
      // Both settings must come before the handshake: the server may choose its certificate by the
      // name sent here, and the callback then checks that the certificate belongs to that name.
      SSL_set_tlsext_host_name(secure->native_handle(), host.c_str());
      secure->set_verify_callback(asio::ssl::host_name_verification(host));
    } else {
      plain.emplace(ioc);
    }
    Lowest().expires_after(std::chrono::seconds(options.timeoutSeconds));
    Lowest().connect(endpoints, ec);
    if (!ec) Lowest().socket().set_option(tcp::no_delay(true), ec);
    if (!ec && secure) secure->handshake(asio::ssl::stream_base::client, ec);
    if (ec) {
      error = "connect " + host + ":" + std::to_string(port) + ": " + ec.message();
      Drop();
      return false;
    }
    return true;
  }

  void Drop() {
    boost::system::error_code ignored;
    if (secure) beast::get_lowest_layer(*secure).socket().close(ignored);
    if (plain) plain->socket().close(ignored);
    secure.reset();
    plain.reset();
  }

  bool Connected() const { return secure || plain; }

  template <class Stream>
  bool Exchange(Stream& stream, http::request<http::string_body>& request, Answer& answer, boost::system::error_code& ec) {
    http::write(stream, request, ec);
    if (ec) return false;
    http::response_parser<http::string_body> parser;
    // 64 << 20 is 67108864 bytes; a longer body makes the read fail, and Send drops the
    // connection.
    parser.body_limit(64 << 20);
    http::read(stream, buffer, parser, ec);
    if (ec) return false;
    const auto& response = parser.get();
    answer.status = int(response.result_int());
    answer.body = response.body();
    for (const auto& field : response) {
      std::string name(field.name_string());
      // Lower case lets callers look up a field however the server spelled it. When a field is
      // repeated, the last value stays.
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      answer.headers[name] = std::string(field.value());
    }
    // Drop destroys the object that stream refers to, so nothing may touch stream after this line.
    if (!response.keep_alive()) Drop();
    return true;
  }
};

HttpClient::HttpClient(std::string host, int port, Options options) : _impl(std::make_unique<Impl>()) {
  _impl->host = std::move(host);
  _impl->port = port;
  _impl->options = std::move(options);
}

HttpClient::~HttpClient() { Close(); }

void HttpClient::Close() { _impl->Drop(); }

HttpClient::Answer HttpClient::Send(const std::string& method, const std::string& target, const std::string& body,
                                    const std::vector<std::pair<std::string, std::string>>& headers) {
  Impl& i = *_impl;
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  request.set(http::field::host, i.host + ":" + std::to_string(i.port));
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  request.keep_alive(true);
  // Sets Content-Length from the body, so it must follow the body's assignment.
  request.prepare_payload();
  Answer answer;
  // A second round happens only when the first used a kept connection: that one fails, is dropped,
  // and a fresh one is tried. A failure on a fresh connection ends the loop at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool reused = i.Connected();
    if (!reused && !i.Connect(answer.error)) return answer;
    i.Lowest().expires_after(std::chrono::seconds(i.options.timeoutSeconds));
    boost::system::error_code ec;
    const bool ok = i.secure ? i.Exchange(*i.secure, request, answer, ec) : i.Exchange(*i.plain, request, answer, ec);
    if (ok) return answer;
    i.Drop();
    answer.error = ec.message();
    // Only a connection that had served before may have been closed idle by the server.
    if (!reused) break;
  }
  return answer;
}

// Reserves for the worst case of three characters a byte. A slash, 0x2F, gives the digits 2 and 15
// and so "%2F". The bytes are read as unsigned, because a negative char would index outside kHex.
std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The pairs (a, 1) and (b c, 2) give "a=1&b%20c=2". Even an empty first pair leaves "=", so the
// test for a separator still works.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += UrlEncode(name) + '=' + UrlEncode(value);
  }
  return out;
}

}  // namespace collector
