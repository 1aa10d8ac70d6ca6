/*
 * Checks the log from the outside: how a line is formatted, which lines reach the log file and
 * which reach a capture, and when the file is rotated or left alone. The log is static state
 * shared by the whole process, so FileLog claims it for a scope and resets it on the way out. The
 * tests read the file back only after that scope has closed. Each Capture is declared before the
 * scope, so it outlives the file setup.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "tests/support/TempDir.h"

namespace {

// A file that cannot be opened gives an empty vector, so a missing log shows up as a wrong line
// count in the caller. The newline is stripped from each line.
std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Points the log at a file for one test and back to nothing afterwards.
struct FileLog {
  explicit FileLog(const std::filesystem::path& file, uintmax_t maxBytes = engine::Log::kDefaultMaxFileBytes) {
    engine::Log::SetStderr(false);
    engine::Log::SetFile(file, maxBytes);
  }
  // Runs even when a failed ASSERT returns early, so the next test does not inherit this file or a
  // silenced stderr.
  ~FileLog() {
    engine::Log::SetFile({});
    engine::Log::SetStderr(true);
  }
};

}  // namespace

TEST(LogTest, ALineIsItsUtcTimeWithMillisecondsItsSeverityAndTheMessageOnOneLine) {
  using namespace std::chrono;
  // 2026-05-01 12:34:56.789 UTC, and a time just before a second turns over.
  const system_clock::time_point t{seconds{1777638896} + milliseconds{789}};
  // 999999 microseconds must be cut to .999. Rounding would give 1000 milliseconds, which has no
  // three-digit form.
  const system_clock::time_point late{seconds{1777638896} + microseconds{999999}};
  struct Case {
    system_clock::time_point time;
    engine::LogSeverity severity;
    std::string message;
    // Line breaks become one space each, so "two\nlines\r" ends in a space. Other control bytes
    // become \x and two hex digits. The pair c2 9b encodes a control character and is escaped byte
    // by byte, while c3 a9 is a printable letter and passes unchanged.
    std::string expected;
  } cases[] = {
      {t, engine::LogSeverity::Info, "Init game", "2026-05-01T12:34:56.789Z INFO Init game"},
      {t, engine::LogSeverity::Warning, "w", "2026-05-01T12:34:56.789Z WARNING w"},
      {late, engine::LogSeverity::Error, "two\nlines\r", "2026-05-01T12:34:56.999Z ERROR two lines "},
      // Outside text (a link, a server's answer) never reaches a terminal as its controls.
      {t, engine::LogSeverity::Info, "orbvane://play?theme=1\x1b[2J\a\t\x7f",
       "2026-05-01T12:34:56.789Z INFO orbvane://play?theme=1\\x1b[2J\\x07\\x09\\x7f"},
      {t, engine::LogSeverity::Info, std::string("nul\0here", 8), "2026-05-01T12:34:56.789Z INFO nul\\x00here"},
      {t, engine::LogSeverity::Info, "csi \xc2\x9b" "2J, \xc3\xa9 stays", "2026-05-01T12:34:56.789Z INFO csi \\xc2\\x9b2J, \xc3\xa9 stays"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::Log::Format(c.time, c.severity, c.message), c.expected);
}

TEST(LogTest, TheFileGetsStampedLinesWhileCapturesKeepTheBareMessage) {
  testsupport::TempDir dir;
  engine::Log::Capture capture;
  {
    FileLog log(dir / "orbvane.log");
    engine::Log::Info("game saved.");
    engine::Log::Error("bad thing");
  }
  const auto lines = ReadLines(dir / "orbvane.log");
  ASSERT_EQ(lines.size(), 2u);
  // regex_match must cover the whole line, so anything before the time stamp would fail too.
  const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (INFO|WARNING|ERROR) .*)");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  EXPECT_TRUE(lines[0].ends_with(" INFO game saved."));
  EXPECT_TRUE(lines[1].ends_with(" ERROR bad thing"));
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"game saved.", "bad thing"}));
}

TEST(LogTest, DebugLinesReachTheFileOnlyWhenAskedForWhileCapturesAlwaysSeeThem) {
  testsupport::TempDir dir;
  engine::Log::Capture capture;
  {
    FileLog log(dir / "orbvane.log");
    engine::Log::Debug("MagnetArea stays Drop");
    engine::Log::Info("game saved.");
    engine::Log::SetDebug(true);
    engine::Log::Debug("1");
    // The debug switch is static like the file, and FileLog does not reset it, so the test has to.
    engine::Log::SetDebug(false);
  }
  const auto lines = ReadLines(dir / "orbvane.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(" INFO game saved."));
  EXPECT_TRUE(lines[1].ends_with(" DEBUG 1"));
  // Three captured against two in the file: the first Debug line was held back from the file only.
  ASSERT_EQ(capture.Lines().size(), 3u);
  EXPECT_EQ(capture.Lines()[0].severity, engine::LogSeverity::Debug);
}

TEST(LogTest, TheFileIsRotatedAtItsLimitKeepingOnePreviousFile) {
  testsupport::TempDir dir;
  const auto file = dir / "orbvane.log";
  const auto previous = dir / "orbvane.log.1";
  constexpr uintmax_t kLimit = 400;
  {
    // An old file already past the limit is rotated by the first line.
    std::ofstream(file) << std::string(kLimit + 10, 'x') << "\n";
    FileLog log(file, kLimit);
    // With its stamp a line takes 37 or 38 bytes, so 60 lines come to about 2270 bytes and cross
    // the 400-byte limit several times.
    for (int i = 0; i < 60; ++i) engine::Log::Info("line " + std::to_string(i));
  }
  ASSERT_TRUE(std::filesystem::exists(previous));
  EXPECT_FALSE(std::filesystem::exists(dir / "orbvane.log.2"));
  EXPECT_LE(std::filesystem::file_size(file), kLimit);
  // The old file held 411 bytes, so this also shows that a later rotation replaced it as the
  // previous file.
  EXPECT_LE(std::filesystem::file_size(previous), kLimit);
  // Nothing recent is lost: the two files end with the last lines, in order.
  auto lines = ReadLines(previous);
  const auto current = ReadLines(file);
  lines.insert(lines.end(), current.begin(), current.end());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines.back().ends_with(" line 59"));
  for (size_t i = 1; i < lines.size(); ++i) {
    // The number follows the last space. A leftover line of x has no space, so stoi would throw
    // and fail the test.
    const int a = std::stoi(lines[i - 1].substr(lines[i - 1].rfind(' ') + 1));
    const int b = std::stoi(lines[i].substr(lines[i].rfind(' ') + 1));
    EXPECT_EQ(b, a + 1);
  }
}

TEST(LogTest, ALinkedLogFileIsNotAppendedTo) {
  testsupport::TempDir dir, elsewhere;
  { std::ofstream(elsewhere / "theirs.log") << "theirs\n"; }
  std::filesystem::create_symlink(elsewhere / "theirs.log", dir / "orbvane.log");
  engine::Log::Capture capture;
  {
    FileLog log(dir / "orbvane.log");
    engine::Log::Info("game saved.");
  }
  EXPECT_EQ(ReadLines(elsewhere / "theirs.log"), std::vector<std::string>{"theirs"});
  // The link itself must survive as well: it is neither replaced by a fresh file nor renamed.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "orbvane.log"));
}
