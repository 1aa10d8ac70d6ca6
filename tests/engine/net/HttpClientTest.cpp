/*
 * Runs HttpClient against a local scripted server and checks what a finished request reports. A
 * request starts with Get or PostForm, counts as in flight at once, and is seen as done only
 * through Poll, so nearly every test goes through PollUntilDone before it reads the response.
 * Failures come in two separate kinds: a network error means no usable answer was received, while
 * an HTTP error means the server answered with a status the client does not accept. The remaining
 * tests cover TLS, size limits, dropped handles, shutdown and the encoding helpers.
 */
#include "engine/net/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/TestServer.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using testsupport::TestServer;
using Clock = std::chrono::steady_clock;

// Polls as the frame loop would, until every request is done or the deadline passes.
bool PollUntilDone(HttpClient& client, const std::vector<std::shared_ptr<HttpRequest>>& requests,
                   std::chrono::milliseconds deadline = std::chrono::seconds(15)) {
  // The deadline only bounds a hang. Callers wrap the result in ASSERT_TRUE, because the response
  // must not be judged before the request is done.
  auto stop = Clock::now() + deadline;
  for (;;) {
    client.Poll();
    bool all = true;
    // Starts from true, so an empty list counts as done after one Poll.
    for (const auto& r : requests) all = all && r->IsDone();
    if (all) return true;
    // Tested after the check for completion, so requests that finish in the last Poll still count
    // as a success.
    if (Clock::now() > stop) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool PollUntilDone(HttpClient& client, const std::shared_ptr<HttpRequest>& request,
                   std::chrono::milliseconds deadline = std::chrono::seconds(15)) {
  return PollUntilDone(client, std::vector{request}, deadline);
}

TEST(HttpClientTest, GetSucceedsWithTheBody) {
  TestServer server;
  server.Script("GET", "/config.json", {{.body = R"({"interstitialMinInterval": 60})"}});
  HttpClient client;
  auto request = client.Get(server.Url("/config.json?v=1"));
  // Holds however quickly the server answers, because no Poll has run yet to deliver the result.
  EXPECT_FALSE(request->IsDone());
  EXPECT_EQ(client.InFlight(), 1u);
  ASSERT_TRUE(PollUntilDone(client, request));
  const engine::HttpResponse& response = request->Response();
  EXPECT_TRUE(response.done);
  EXPECT_FALSE(response.isNetworkError);
  EXPECT_FALSE(response.isHttpError);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"interstitialMinInterval": 60})");
  EXPECT_EQ(response.error, "");
  EXPECT_EQ(client.InFlight(), 0u);

  std::vector<TestServer::Request> received = server.Requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].path, "/config.json");
  // The script was registered for the bare path, so the query plays no part in choosing the
  // answer.
  EXPECT_EQ(received[0].query, "v=1");
  EXPECT_TRUE(received[0].Header("user-agent").starts_with("Orbvane/"));
}

TEST(HttpClientTest, Status500IsAnHttpErrorWithStatusAndBody) {
  TestServer server;
  // A default answers every matching request, unlike a script, whose answers are used up. The "*"
  // stands for any method.
  server.SetDefault("*", "/eventv5", {.status = 500, .body = "boom"});
  HttpClient client;
  auto request = client.Get(server.Url("/eventv5"));
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_TRUE(request->Response().isHttpError);
  // The two error flags exclude each other here: an answer arrived whole, so only the HTTP flag is
  // set and the body stays readable.
  EXPECT_FALSE(request->Response().isNetworkError);
  EXPECT_EQ(request->Response().status, 500);
  EXPECT_EQ(request->Response().error, "HTTP 500");
  EXPECT_EQ(request->Response().body, "boom");
}

TEST(HttpClientTest, StatusesBelow400AreSuccessAnd404IsAnError) {
  TestServer server;
  // Two answers queued for one path: the first request takes the 204, the second the 404.
  server.Script("GET", "/a", {{.status = 204, .body = ""}, {.status = 404, .body = "no"}});
  HttpClient client;
  auto first = client.Get(server.Url("/a"));
  ASSERT_TRUE(PollUntilDone(client, first));
  EXPECT_FALSE(first->Response().isHttpError);
  EXPECT_EQ(first->Response().status, 204);
  auto second = client.Get(server.Url("/a"));
  ASSERT_TRUE(PollUntilDone(client, second));
  EXPECT_TRUE(second->Response().isHttpError);
  EXPECT_EQ(second->Response().status, 404);
}

TEST(HttpClientTest, ConnectionRefusedIsANetworkError) {
  HttpClient client;
  auto request = client.Get("http://127.0.0.1:" + std::to_string(TestServer::UnusedPort()) + "/config.json");
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_TRUE(request->Response().isNetworkError);
  EXPECT_FALSE(request->Response().isHttpError);
  // Status 0 means that no HTTP answer was received.
  EXPECT_EQ(request->Response().status, 0);
  EXPECT_FALSE(request->Response().error.empty());
}

TEST(HttpClientTest, UnsupportedSchemeIsANetworkError) {
  HttpClient client;
  auto request = client.Get("ftp://127.0.0.1/file");
  // A scheme the client cannot handle is reported through the normal completion path, so callers
  // need no separate check when they start a request.
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_TRUE(request->Response().isNetworkError);
}

TEST(HttpClientTest, FormPostFieldsArriveDecoded) {
  TestServer server;
  HttpClient client;
  // The value holds characters with a meaning of their own in a form body: & and = split fields, +
  // reads as a space and % starts an escape. Leaving any of them unescaped would change what the
  // server decodes.
  const std::string datas = R"([{"eventName":"GameStarted","p":"a b&c=d+e%f é"}])";
  // The second field covers a space in a name and an empty value, which must still be sent as a
  // field.
  auto request = client.PostForm(server.Url("/eventv5"), {{"datas", datas}, {"second field", ""}});
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_EQ(request->Response().status, 200);

  std::vector<TestServer::Request> received = server.RequestsTo("/eventv5");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(received[0].body, HttpClient::FormEncode({{"datas", datas}, {"second field", ""}}));
  ASSERT_EQ(received[0].form.size(), 2u);
  EXPECT_EQ(received[0].Form("datas"), datas);
  EXPECT_EQ(received[0].Form("second field"), "");
}

TEST(HttpClientTest, LargeFormBodyArrivesWhole) {
  TestServer server;
  HttpClient client;
  std::string big;
  // Adds up to 228,890 bytes. Six of the characters in each item grow to three bytes when escaped,
  // so the body sent is 468,890 bytes plus the field name.
  for (int i = 0; i < 20000; ++i) big += R"({"n":)" + std::to_string(i) + "},";
  auto request = client.PostForm(server.Url("/eventv5"), {{"datas", big}});
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_EQ(request->Response().status, 200);
  EXPECT_EQ(server.Requests().at(0).Form("datas"), big);
}

TEST(HttpClientTest, ScriptedQueueAnswersInOrderThenTheDefault) {
  TestServer server;
  // One entry with a count of 3 stands for three equal answers. After that the server falls back
  // to its own default, which is 200.
  server.Script("POST", "/eventv5", {{.status = 500, .count = 3}});
  HttpClient client;
  std::vector<long> statuses;
  for (int i = 0; i < 5; ++i) {
    auto request = client.PostForm(server.Url("/eventv5"), {{"datas", "[" + std::to_string(i) + "]"}});
    ASSERT_TRUE(PollUntilDone(client, request));
    statuses.push_back(request->Response().status);
  }
  EXPECT_EQ(statuses, (std::vector<long>{500, 500, 500, 200, 200}));
  // The server records requests it answers with an error too, so all five are listed.
  EXPECT_EQ(server.Requests().size(), 5u);
  server.ClearRequests();
  EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpClientTest, ManyRequestsRunTogether) {
  TestServer server;
  // The empty path makes this the answer for every path, from /r0 to /r11.
  server.SetDefault("GET", "", {.body = "same"});
  HttpClient client;
  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (int i = 0; i < 12; ++i) requests.push_back(client.Get(server.Url("/r" + std::to_string(i))));
  // All twelve are counted before the first Poll; nothing waits for an earlier request to finish.
  EXPECT_EQ(client.InFlight(), 12u);
  ASSERT_TRUE(PollUntilDone(client, requests));
  for (const auto& r : requests) EXPECT_EQ(r->Response().body, "same");
  EXPECT_EQ(client.InFlight(), 0u);
}

TEST(HttpClientTest, HttpsWithTheTestCaSucceeds) {
  TestServer server({.tls = true});
  ASSERT_TRUE(server.BaseUrl().starts_with("https://127.0.0.1:"));
  server.Script("POST", "/eventv5", {{.body = "accepted"}});
  // The server's certificate comes from a test CA, so the client has to be given that CA's bundle
  // to accept it.
  HttpClient client({.caBundle = server.CaBundlePath().string()});
  auto request = client.PostForm(server.Url("/eventv5"), {{"datas", "[]"}});
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_FALSE(request->Response().isNetworkError) << request->Response().error;
  EXPECT_EQ(request->Response().body, "accepted");
  EXPECT_EQ(server.Requests().at(0).Form("datas"), "[]");
}

TEST(HttpClientTest, HttpsWithoutTheTestCaFailsVerification) {
  TestServer server({.tls = true});
  HttpClient client;  // the system's trust store only: the test CA is unknown
  auto request = client.Get(server.Url("/config.json"));
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_TRUE(request->Response().isNetworkError);
  EXPECT_NE(request->Response().error.find("certificate"), std::string::npos) << request->Response().error;
  // Verification fails during the TLS handshake, before any HTTP request is sent, so the server
  // has nothing to record.
  EXPECT_TRUE(server.Requests().empty());

  // The same client trusts it for requests started after SetOptions.
  client.SetOptions({.caBundle = server.CaBundlePath().string()});
  auto trusted = client.Get(server.Url("/config.json"));
  ASSERT_TRUE(PollUntilDone(client, trusted));
  EXPECT_EQ(trusted->Response().status, 200) << trusted->Response().error;
}

TEST(HttpClientTest, HttpsHostNameIsVerified) {
  // A certificate from the trusted CA, but for another name than the one connected to.
  TestServer server({.tls = true, .certificateNames = "DNS:elsewhere.invalid"});
  // The CA is accepted here, which leaves the host name as the only reason to fail.
  HttpClient client({.caBundle = server.CaBundlePath().string()});
  auto request = client.Get(server.Url("/"));
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_TRUE(request->Response().isNetworkError);
  // The error must name the host that was connected to, which tells this failure apart from an
  // unknown CA.
  EXPECT_NE(request->Response().error.find("127.0.0.1"), std::string::npos) << request->Response().error;
  EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpClientTest, AHangingServerHitsTheTimeOutAsANetworkError) {
  TestServer server;
  // The server's 20 seconds exceed the 10 that PollUntilDone allows below, so only the client's
  // own timeout can end this request in time.
  server.Script("GET", "/config.json", {{.delaySeconds = 20}});
  HttpClient client({.timeoutSeconds = 0.5f});
  auto start = Clock::now();
  auto request = client.Get(server.Url("/config.json"));
  ASSERT_TRUE(PollUntilDone(client, request, std::chrono::seconds(10)));
  auto elapsed = Clock::now() - start;
  EXPECT_TRUE(request->Response().isNetworkError);
  // Leaves out the first letter so that both "Timed out" and "timed out" match.
  EXPECT_NE(request->Response().error.find("imed out"), std::string::npos) << request->Response().error;
  // 50 ms of slack under the 500 ms timeout allows for timer differences. The upper bound is loose
  // so that a busy machine does not fail the test.
  EXPECT_GE(elapsed, std::chrono::milliseconds(450));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(HttpClientTest, ADroppedConnectionIsANetworkError) {
  TestServer server;
  server.Script("*", "/eventv5", {{.drop = true}});
  HttpClient client;
  auto request = client.PostForm(server.Url("/eventv5"), {{"datas", "[]"}});
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_TRUE(request->Response().isNetworkError);
}

TEST(HttpClientTest, DestroyingTheClientWithRequestsInFlightIsSafe) {
  TestServer server;
  server.SetDefault("*", "/slow", {.delaySeconds = 20});
  // Declared outside the block so that the handle outlives the client and can be inspected
  // afterwards.
  std::shared_ptr<HttpRequest> kept;
  {
    HttpClient client;
    kept = client.Get(server.Url("/slow"));
    client.PostForm(server.Url("/slow"), {{"datas", "[]"}});  // dropped by the caller at once
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // Waits until the server has seen both requests. Without this the client could be destroyed
    // before anything was sent, and the test would not cover live transfers.
    while (server.Requests().size() < 2 && Clock::now() < deadline) {
      client.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(server.Requests().size(), 2u);
    // Still two, although the caller kept only one handle: the client holds its own reference
    // until a request ends.
    EXPECT_EQ(client.InFlight(), 2u);
  }
  // Destroying the client finishes whatever is outstanding, so a holder of the request is not left
  // waiting for a result that cannot come.
  EXPECT_TRUE(kept->IsDone());
  EXPECT_TRUE(kept->Response().isNetworkError);
  EXPECT_EQ(kept->Response().error, "aborted");
}

TEST(HttpClientTest, DroppedRequestsStillCompleteAndAreReleased) {
  TestServer server;
  HttpClient client;
  client.Get(server.Url("/fire-and-forget"));
  auto witness = client.Get(server.Url("/witness"));
  ASSERT_TRUE(PollUntilDone(client, witness));
  auto deadline = Clock::now() + std::chrono::seconds(10);
  // The witness may finish first, so its completion says nothing about the dropped request;
  // InFlight has to reach zero as well.
  while (client.InFlight() > 0 && Clock::now() < deadline) {
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(client.InFlight(), 0u);
  EXPECT_EQ(server.RequestsTo("/fire-and-forget").size(), 1u);
}

TEST(HttpClientTest, RedirectsAreNeverFollowedAndReportTheirLocation) {
  TestServer server;
  HttpClient client;
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    // Clears what the previous status left behind, so the check on /target at the end of the pass
    // speaks for this status alone.
    server.Reset();
    const std::string target = server.Url("/target");
    // The count of 2 covers one GET and one form post, and "*" lets both draw from the same queue.
    server.Script("*", "/moved", {{.status = status, .body = "moved", .count = 2, .headers = {{"Location", target}}}});
    auto get = client.Get(server.Url("/moved"));
    auto post = client.PostForm(server.Url("/moved"), {{"datas", "[]"}});
    ASSERT_TRUE(PollUntilDone(client, {get, post}));
    for (const auto& request : {get, post}) {
      const engine::HttpResponse& r = request->Response();
      // A redirect counts as an HTTP error although its status is below 400, because the client
      // will not go on to the target.
      EXPECT_TRUE(r.isHttpError);
      EXPECT_FALSE(r.isNetworkError);
      EXPECT_EQ(r.status, status);
      EXPECT_EQ(r.location, target);
      EXPECT_EQ(r.error, "HTTP " + std::to_string(status) + " redirect to " + target + " not followed");
    }
    EXPECT_TRUE(server.RequestsTo("/target").empty());
  }
}

TEST(HttpClientTest, AnAnswerPastTheCallersLimitIsStoppedAsANetworkErrorHoweverItComes) {
  TestServer server;
  const struct {
    const char* what;
    TestServer::Response answer;
    // Selects both the method and the limit in send below: 4096 bytes for a form post, 65536 for a
    // download.
    bool post;
  } rows[] = {
      {"a long body", {.body = std::string(100000, 'x')}, false},
      {"an endless body", {.endless = true}, false},
      // About 16 KB on the wire, 16 MB once inflated: the limit counts what is kept.
      {"a gzip bomb", {.gzipBombBytes = size_t(16) << 20}, false},
      {"an endless answer to a form post", {.endless = true}, true},
      // Not inflated at all: its 16 KB on the wire are past an upload's few kept bytes.
      {"a gzip bomb answering a form post", {.gzipBombBytes = size_t(16) << 20}, true},
  };
  HttpClient client;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Queues the oversized answer and then one of 1000 bytes. The second shows that the client
    // still works after a stopped transfer, and that a body under the limit passes.
    server.Script("*", "/big", {row.answer, {.body = std::string(1000, 'x')}});
    auto send = [&] {
      return row.post ? client.PostForm(server.Url("/big"), {{"datas", "[]"}}, 4096) : client.Get(server.Url("/big"), 65536);
    };
    auto big = send();
    // An endless body has no end to wait for, so this returns in time only if the client cuts the
    // transfer itself.
    ASSERT_TRUE(PollUntilDone(client, big));
    EXPECT_TRUE(big->Response().isNetworkError);
    EXPECT_EQ(big->Response().error, row.post ? "response larger than 4096 bytes" : "response larger than 65536 bytes");
    // What arrived before the cut is discarded, so a caller cannot mistake a truncated body for a
    // whole one.
    EXPECT_TRUE(big->Response().body.empty());
    auto small = send();
    ASSERT_TRUE(PollUntilDone(client, small));
    EXPECT_EQ(small->Response().body.size(), 1000u);
  }
  // A download may come compressed; a form post's answer is never asked to be.
  const auto requests = server.RequestsTo("/big");
  ASSERT_FALSE(requests.empty());
  // This relies on the order of the rows: the first is a download and the last a form post.
  EXPECT_NE(requests.front().Header("accept-encoding"), "");
  EXPECT_EQ(requests.back().Header("accept-encoding"), "");
}

TEST(HttpClientTest, RetryAfterIsReadAsSecondsOrAnHttpDate) {
  EXPECT_EQ(HttpClient::ParseRetryAfter("120"), 120.0);
  EXPECT_EQ(HttpClient::ParseRetryAfter(" 7 "), 7.0);
  // Clamped to zero, which differs from -1: zero means retry now, -1 means no usable value was
  // given.
  EXPECT_EQ(HttpClient::ParseRetryAfter("Sun, 06 Nov 1994 08:49:37 GMT"), 0.0);  // in the past: now
  const double future = HttpClient::ParseRetryAfter("Fri, 01 Jan 2100 00:00:00 GMT");
  // The date is 4102444800 seconds after the epoch, so the wait stays above a billion seconds
  // until 2068.
  EXPECT_GT(future, 1e9);
  for (const char* junk : {"", "soon", "-5", "1.5", "Xyz, 01 Foo 2100 00:00:00 GMT"})
    EXPECT_EQ(HttpClient::ParseRetryAfter(junk), -1.0) << junk;

  TestServer server;
  // The first answer carries the header and the second does not, so the second request must report
  // -1, not the earlier 42.
  server.Script("POST", "/busy", {{.status = 429, .headers = {{"Retry-After", "42"}}}, {.status = 503}});
  HttpClient client;
  auto busy = client.PostForm(server.Url("/busy"), {{"datas", "[]"}}, 4096);
  ASSERT_TRUE(PollUntilDone(client, busy));
  EXPECT_EQ(busy->Response().status, 429);
  EXPECT_EQ(busy->Response().retryAfterSeconds, 42.0);
  auto down = client.PostForm(server.Url("/busy"), {{"datas", "[]"}}, 4096);
  ASSERT_TRUE(PollUntilDone(client, down));
  EXPECT_EQ(down->Response().retryAfterSeconds, -1.0);
}

TEST(HttpClientTest, TransfersRunWithoutBeingPolled) {
  // A frame loop that polls rarely (a slow frame, a long stall) must not slow the transfer:
  // the body goes out while nobody polls, and the result is there at the next Poll.
  TestServer server;
  HttpClient client;
  // The letter a needs no escaping, so the body is 8 MiB plus the field name.
  auto request = client.PostForm(server.Url("/upload"), {{"datas", std::string(8 << 20, 'a')}});
  // No Poll has run yet. If transfers advanced only inside Poll, the request would not arrive and
  // this wait would time out.
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(20)));
  const auto stop = Clock::now() + std::chrono::seconds(10);
  while (!request->IsDone() && Clock::now() < stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.Poll();
  }
  EXPECT_TRUE(request->IsDone());
  EXPECT_EQ(request->Response().status, 200);
  EXPECT_EQ(server.RequestsTo("/upload").at(0).Form("datas")->size(), size_t(8 << 20));
}

TEST(HttpClientTest, UrlEncodeKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(HttpClient::UrlEncode("AZaz09-._~"), "AZaz09-._~");
  // A space becomes %20, not +, and a literal + is escaped, so a decoder that reads + as a space
  // still gets the right text.
  EXPECT_EQ(HttpClient::UrlEncode("a b+c&d=e/f?"), "a%20b%2Bc%26d%3De%2Ff%3F");
  // Works on bytes: the letter is two bytes in UTF-8 and gives two escapes.
  EXPECT_EQ(HttpClient::UrlEncode("é"), "%C3%A9");
  // The explicit length is needed, since "\0" read as a C string is empty.
  EXPECT_EQ(HttpClient::UrlEncode(std::string("\0", 1)), "%00");
  EXPECT_EQ(HttpClient::FormEncode({{"a", "1"}, {"b c", "[\"x\"]"}}), "a=1&b%20c=%5B%22x%22%5D");
  EXPECT_EQ(HttpClient::FormEncode({}), "");
}

}  // namespace
