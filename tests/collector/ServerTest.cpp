/*
 * Runs a real collector::Server over TLS on the loopback address and checks the HTTP answers a
 * client gets. An upload passes from HttpClient through the server to GroupCommit, then to
 * SwitchableStore and on to a SQLite file in a temporary directory. SetUp builds the storage side,
 * and Start adds the server and a client connected to it. Start is a separate step so that a test
 * can hand in its own settings, and a test has to call it before it sends anything.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "collector/GroupCommit.h"
#include "collector/HttpClient.h"
#include "collector/Server.h"
#include "collector/SqliteStore.h"
#include "tests/collector/CollectorTestUtil.h"
#include "tests/support/TempDir.h"

using collector::HttpClient;
using collectortest::MakeRecord;

namespace {

const std::string kUdid = "cccccccccccccccccccccccccccccccc";
const std::string kOrigin = "https://play.example";

// A store that can be switched to failing, as a full disk makes it.
class SwitchableStore : public collector::Store {
public:
  // Keeps a reference, so the inner store has to outlive this one.
  explicit SwitchableStore(collector::Store& inner) : _inner(inner) {}
  bool Commit(std::span<collector::Upload* const> uploads, std::string& error) override {
    // Fails before the inner store is reached, so a failed commit leaves nothing behind in the
    // database.
    if (failing) {
      error = "database or disk is full";
      return false;
    }
    return _inner.Commit(uploads, error);
  }
  bool Forget(std::string_view udid, std::string& error) override { return _inner.Forget(udid, error); }
  // Atomic because the test thread sets it while commits read it on behalf of the server, which
  // answers on another thread than the one waiting in Send.
  std::atomic<bool> failing{false};

private:
  collector::Store& _inner;
};

class ServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    certs = collectortest::MakeCertificates(dir.path());
    std::string error;
    sqlite = collector::SqliteStore::Open((dir / "c.db").string(), error);
    ASSERT_TRUE(sqlite) << error;
    // Each layer is built on the one before it, so this order cannot change.
    store = std::make_unique<SwitchableStore>(*sqlite);
    commit = std::make_unique<collector::GroupCommit>(*store);
  }
  // Overwrites port, certificate, origins and token in the settings it is given; the rate limits
  // and the rest stay as the caller set them.
  void Start(collector::Settings s = {}) {
    // Port 0 lets the system pick a free port, so the real number has to be asked from the server
    // once it has started.
    s.port = 0;
    s.tlsCert = certs.cert.string();
    s.tlsKey = certs.key.string();
    s.corsOrigins = {kOrigin};
    s.reportToken = "s3cret";
    // Stands in for the report, so the test of /report checks access and delivery without
    // computing any figures.
    server = std::make_unique<collector::Server>(s, *commit, [](std::string& html, std::string&) {
      html = "<html>report</html>";
      return true;
    });
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    // Made after Start, when the port is known, and given the test's own CA to check the server's
    // certificate against.
    client = std::make_unique<HttpClient>("127.0.0.1", server->Port(), HttpClient::Options{.tls = true, .caBundle = certs.ca.string()});
  }
  // Adds the form content type itself; a test that needs another one calls client->Send directly.
  HttpClient::Answer Post(const std::string& body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    return client->Send("POST", "/eventv5", body, headers);
  }
  static std::string Datas(const std::vector<std::string>& records) {
    return collector::FormEncode({{"datas", collectortest::Array(records)}});
  }

  // Members are destroyed from the bottom up: client and server go first, then the commit layer
  // and the stores, and the directory last, after the database in it is closed. Keep the
  // declaration order.
  testsupport::TempDir dir{"collector-server"};
  collectortest::Certificates certs;
  std::unique_ptr<collector::SqliteStore> sqlite;
  std::unique_ptr<SwitchableStore> store;
  std::unique_ptr<collector::GroupCommit> commit;
  std::unique_ptr<collector::Server> server;
  std::unique_ptr<HttpClient> client;
};

TEST_F(ServerTest, AnswersTellWhatWasStoredAndRefuseOnlyWhatTheClientMustNotResend) {
  Start();
  const std::string a = MakeRecord("install", 1, kUdid, 1), b = MakeRecord("session_start", 2, kUdid, 1);
  const std::string bad = MakeRecord("GameStarted", 3, kUdid, 1, "\"Theme\":9");
  struct Case {
    std::string body, contentType;
    int status;
    std::string answer;
  };
  // The cases run in order against one store. The first sends a twice and b once: 3 accepted, 2
  // new. The second then finds a already stored and bad out of range: 2 accepted, 0 new, 1
  // rejected. So "accepted" counts rejected records and copies too. An empty answer means the body
  // is not compared.
  const std::vector<Case> cases = {
      {Datas({a, b, a}), "application/x-www-form-urlencoded", 200, R"({"accepted":3,"new":2,"rejected":0})"},
      {Datas({a, bad}), "application/x-www-form-urlencoded;charset=UTF-8", 200, R"({"accepted":2,"new":0,"rejected":1})"},
      {Datas({}), "application/x-www-form-urlencoded", 200, R"({"accepted":0,"new":0,"rejected":0})"},
      {"names=1", "application/x-www-form-urlencoded", 400, ""},
      {collector::FormEncode({{"datas", "{}"}}), "application/x-www-form-urlencoded", 400, ""},
      {R"({"datas":[]})", "application/json", 400, ""},
  };
  for (const Case& c : cases) {
    auto answer = client->Send("POST", "/eventv5", c.body, {{"Content-Type", c.contentType}});
    EXPECT_EQ(answer.status, c.status) << c.body << ": " << answer.body;
    if (!c.answer.empty()) {
      EXPECT_EQ(answer.body, c.answer);
    }
  }
  // The same keep-alive connection served every one of them; other paths are no redirect.
  for (const char* target : {"/", "/eventv4", "/eventv5/"}) {
    auto answer = client->Send("GET", target, "");
    EXPECT_EQ(answer.status, 404) << target;
  }
  // The path exists but takes no GET, hence 405 and not the 404 of unknown paths.
  EXPECT_EQ(client->Send("GET", "/eventv5", "").status, 405);
}

TEST_F(ServerTest, ABodyOverOneMegabyteIsRefusedWhole) {
  Start();
  std::vector<std::string> many;
  size_t size = 0;
  // Stops once the raw records alone reach 1 MiB (1048576 bytes).
  for (int i = 0; size < (1u << 20); ++i) {
    many.push_back(MakeRecord("session_start", i, kUdid, 1));
    size += many.back().size();  // encoded, the body is larger still
  }
  auto whole = Post(Datas(many));
  EXPECT_EQ(whole.status, 413) << whole.error;
  // The client halves its batch: that half goes through.
  many.resize(many.size() / 4);
  // A quarter of the raw bytes is about 256 KiB; even if the encoding tripled each byte, that
  // would be about 768 KiB and under the limit.
  auto answer = Post(Datas(many));
  EXPECT_EQ(answer.status, 200) << answer.error;
}

TEST_F(ServerTest, PagesOfConfiguredOriginsMayReadTheAnswersAndAskFirst) {
  Start();
  auto allowed = Post(Datas({}), {{"Origin", kOrigin}});
  EXPECT_EQ(allowed.headers["access-control-allow-origin"], kOrigin);
  auto other = Post(Datas({}), {{"Origin", "https://elsewhere.example"}});
  EXPECT_EQ(other.status, 200);
  // Uses count because operator[] would insert an empty entry for a missing header.
  EXPECT_EQ(other.headers.count("access-control-allow-origin"), 0u);
  // An error answer needs the header as well, or the page could not read the status.
  auto refused = Post("x=1", {{"Origin", kOrigin}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.headers["access-control-allow-origin"], kOrigin);
  auto preflight = client->Send("OPTIONS", "/eventv5", "",
                                {{"Origin", kOrigin}, {"Access-Control-Request-Method", "POST"},
                                 {"Access-Control-Request-Headers", "content-type"}});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.headers["access-control-allow-origin"], kOrigin);
  EXPECT_NE(preflight.headers["access-control-allow-methods"].find("POST"), std::string::npos);
  EXPECT_NE(preflight.headers["access-control-allow-headers"].find("Content-Type"), std::string::npos);
}

TEST_F(ServerTest, AnAddressPastItsRateIsToldWhenToComeBack) {
  collector::Settings s;
  // The burst of 2 covers the first two posts. At 0.5 per second another request is earned only
  // after 2 seconds, so a third one sent at once is refused.
  s.ratePerSecond = 0.5;
  s.rateBurst = 2;
  Start(s);
  EXPECT_EQ(Post(Datas({})).status, 200);
  EXPECT_EQ(Post(Datas({})).status, 200);
  auto third = Post(Datas({MakeRecord("install", 1, kUdid, 1)}));
  EXPECT_EQ(third.status, 429);
  // stoi throws when the header is missing or not a number, which fails the test too.
  EXPECT_GE(std::stoi(third.headers["retry-after"]), 1);
}

TEST_F(ServerTest, AnUnavailableStoreIsAnsweredWithRetryAfterAndNothingIsLost) {
  Start();
  const std::string r = MakeRecord("install", 1, kUdid, 1);
  store->failing = true;
  auto down = Post(Datas({r}));
  EXPECT_EQ(down.status, 503);
  EXPECT_FALSE(down.headers["retry-after"].empty());
  store->failing = false;
  // "new":1 shows that the failed attempt was not remembered as stored: the resent record is no
  // copy.
  EXPECT_EQ(Post(Datas({r})).body, R"({"accepted":1,"new":1,"rejected":0})");
}

TEST_F(ServerTest, TheReportNeedsTheBearerToken) {
  Start();
  EXPECT_EQ(client->Send("GET", "/report", "").status, 401);
  EXPECT_EQ(client->Send("GET", "/report", "", {{"Authorization", "Bearer wrong"}}).status, 401);
  auto page = client->Send("GET", "/report", "", {{"Authorization", "Bearer s3cret"}});
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<html>report</html>");
}

// Concurrent uploads share commits and each learns its own counts.
TEST_F(ServerTest, ConcurrentClientsEachGetTheirOwnCounts) {
  Start();
  constexpr int kClients = 8, kUploads = 20;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      // One client per thread, so the uploads come in over separate connections and can overlap.
      HttpClient mine("127.0.0.1", server->Port(), {.tls = true, .caBundle = certs.ca.string()});
      for (int u = 0; u < kUploads; ++u) {
        std::vector<std::string> records;
        // The time makes each record unique: u * 10 + i stays at or below 199, so the ranges of
        // two clients, 1000 apart, never meet.
        for (int i = 0; i < 10; ++i) records.push_back(MakeRecord("session_start", c * 1000 + u * 10 + i, kUdid, 1));
        // The repeated record makes 11 accepted but 10 new, so counts mixed up between uploads
        // sharing a commit would show.
        records.push_back(records[0]);
        auto a = mine.Send("POST", "/eventv5", Datas(records), {{"Content-Type", "application/x-www-form-urlencoded"}});
        if (a.body != R"({"accepted":11,"new":10,"rejected":0})") ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
