#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SyntheticPlayers.h"
#include "collector/report/MemorySource.h"
#include "collector/report/Report.h"

namespace collector::report {
namespace {

std::string PageOf(const collector::testing::SyntheticOptions& o) {
  MemorySource source;
  for (const auto& u : collector::testing::GeneratePlayers(o).uploads)
    EXPECT_TRUE(source.AddRecord(u.record, u.receivedAt));
  std::string html, error;
  EXPECT_TRUE(BuildReportPage(source, html, error)) << error;
  return html;
}

size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Whether every element the page opens is closed, in order (browsers forgive a broken page by
// swallowing what follows, which no screenshot test spots). An empty string when it is.
std::string Unbalanced(const std::string& html) {
  std::vector<std::string> open;
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    const size_t end = html.find('>', at);
    if (end == std::string::npos) return "a tag is not closed at " + std::to_string(at);
    const std::string tag = html.substr(at + 1, end - at - 1);
    if (tag.starts_with('!')) continue;
    const bool closing = tag.starts_with('/'), selfClosing = tag.ends_with('/');
    const size_t from = closing ? 1 : 0;
    const std::string name = tag.substr(from, tag.find_first_of(" /", 1) - from);
    if (selfClosing || name == "meta" || name == "br") continue;
    if (!closing) {
      open.push_back(name);
      // The style sheet's text is not markup.
      if (name == "style") at = html.find("</style>", end) - 1;
      continue;
    }
    if (open.empty() || open.back() != name)
      return "</" + name + "> closes " + (open.empty() ? "nothing" : open.back()) + " at " + std::to_string(at);
    open.pop_back();
  }
  return open.empty() ? "" : "<" + open.back() + "> is never closed";
}

TEST(ReportPage, SelfContainedAndEscapesWhatDevicesSent) {
  MemorySource source;
  const std::string record =
      "{\"type\":\"AttributionChanged\",\"time\":1790000000000,\"sid\":\"0123456789abcdef0123456789abcdef\","
      "\"app_id\":\"com.orbvane.game\",\"version\":\"0.1.0\",\"os\":\"android\",\"os_version\":33,"
      "\"udid\":\"d\",\"ab_defaultTheme\":1,\"ab_levelUpBallAmount\":1,\"campaign\":\"<script>alert(1)</script>&\"}";
  ASSERT_TRUE(source.AddRecord(record, 1'790'000'000'000));
  std::string html, error;
  ASSERT_TRUE(BuildReportPage(source, html, error)) << error;
  EXPECT_EQ(Unbalanced(html), "");
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;"), std::string::npos);
  // Nothing to fetch: the page is mailed around and opened offline.
  EXPECT_EQ(Count(html, "http"), Count(html, "http://www.w3.org/2000/svg"));
  // A lone device gives no interval: no "nan" or "inf" reaches the page.
  EXPECT_EQ(html.find("nan"), std::string::npos);
  EXPECT_EQ(html.find("inf"), std::string::npos);

  // No records at all is a page too.
  MemorySource empty;
  ASSERT_TRUE(BuildReportPage(empty, html, error));
  EXPECT_NE(html.find("No records yet"), std::string::npos);
  EXPECT_EQ(html.find("nan"), std::string::npos);
}

TEST(ReportPage, OpensInHeadlessChromium) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  collector::testing::SyntheticOptions o;
  o.devices = 800;
  o.themeRetention = {1, 1.2, 0.85, 1};
  o.levelScore = {1, 0.85};
  const std::string html = PageOf(o);
  EXPECT_EQ(Unbalanced(html), "");

  char pattern[] = "/tmp/orbvane-page-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::ofstream(dir / "report.html") << html;
  const std::string command =
      // Chromium's sandbox cannot start as root; any other user keeps it.
      std::string("timeout 60 chromium --headless --disable-gpu --no-first-run --disable-background-networking "
                  "--disable-component-update --disable-sync") +
      (geteuid() == 0 ? " --no-sandbox" : "") + " --user-data-dir=" + (dir / "profile").string() +
      " --enable-logging=stderr --v=0 --dump-dom file://" + (dir / "report.html").string() + " >" +
      (dir / "dom.html").string() + " 2>" + (dir / "log.txt").string();
  const int status = std::system(command.c_str());
  std::stringstream dom, log;
  dom << std::ifstream(dir / "dom.html").rdbuf();
  log << std::ifstream(dir / "log.txt").rdbuf();
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.str();
  // The browser parsed the whole page: every plot is there, and nothing was reported broken.
  EXPECT_NE(dom.str().find("Orbvane A/B test report"), std::string::npos);
  for (const char* element : {"<svg", "<rect", "<text", "<polyline", "<line ", "<td>"})
    EXPECT_EQ(Count(dom.str(), element), Count(html, element)) << element;
  EXPECT_EQ(Count(dom.str(), "</footer>"), 1u);
  EXPECT_EQ(log.str().find("CONSOLE"), std::string::npos) << log.str();
}

}  // namespace
}  // namespace collector::report
