/*
 * These tests drive Files against fresh temporary directories and check both what comes back and
 * what is left on disk. The plain cases write, read and delete through one object. The failure
 * cases set up an obstacle first, then start a log capture and make the call, so that the captured
 * lines belong to that call. The crash cases fork a child that is killed while writing; the parent
 * must reap it before looking at the directory. Building another Files over the same directory is
 * what clears leftover temporaries.
 */
#include "engine/storage/Files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/base/Log.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Files;
using testsupport::TempDir;

// Sorted because directory_iterator gives entries in no set order, and callers compare the result
// with a fixed list.
std::vector<std::string> DirectoryNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives back the raw wait status for WIFSIGNALED and WTERMSIG. If waitpid fails, status stays 0,
// which reads as a normal exit, so a caller that expects a signal fails as well.
int WaitForChild(pid_t pid) {
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

TEST(FilesTest, CreatesTheDataDirectoryWithItsParents) {
  TempDir dir;
  Files files(dir / "a/b/data");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/data"));
  EXPECT_EQ(files.DataDir(), dir / "a/b/data");
  EXPECT_EQ(files.PathOf("config.json"), dir / "a/b/data/config.json");
}

// A plain file stands where a parent directory is needed. That stops the creation even for root,
// whom permission bits would not stop. The object can still be used afterwards: its writes just
// return false.
TEST(FilesTest, LogsWhenTheDataDirectoryCannotBeCreated) {
  TempDir dir;
  ASSERT_TRUE(Files::WriteFileAtomic(dir / "plain", "a file, not a directory"));
  engine::Log::Capture log;
  Files files(dir / "plain/data");
  EXPECT_TRUE(log.Contains("cannot create data directory"));
  EXPECT_FALSE(files.Write("x", "y"));
}

TEST(FilesTest, WritesAndReadsWholeFilesIncludingBinaryAndEmpty) {
  TempDir dir;
  Files files(dir.path());
  // The length is given because building from the literal alone would stop at the NUL and keep
  // only "a".
  std::string binary("a\0b\xff\n", 5);
  ASSERT_TRUE(files.Write("bin", binary));
  ASSERT_TRUE(files.Write("empty", ""));
  EXPECT_EQ(files.Read("bin"), binary);
  // An empty file gives an empty string, which is not the same as the nullopt of a missing file.
  EXPECT_EQ(files.Read("empty"), std::string());
  EXPECT_TRUE(files.Exists("empty"));
}

TEST(FilesTest, ReplacesContentAndLeavesNoTemporaries) {
  TempDir dir;
  Files files(dir.path());
  // The long content goes first: a write that reused the file without cutting it would leave
  // 299995 old bytes behind "short".
  ASSERT_TRUE(files.Write("SessionData.json", std::string(300000, 'a')));
  ASSERT_TRUE(files.Write("SessionData.json", "short"));
  EXPECT_EQ(files.Read("SessionData.json"), "short");
  EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"SessionData.json"});
}

TEST(FilesTest, MissingFileReadsAsNulloptWithoutLogging) {
  TempDir dir;
  Files files(dir.path());
  engine::Log::Capture log;
  EXPECT_EQ(files.Read("absent"), std::nullopt);
  EXPECT_EQ(Files::ReadFile(dir / "absent"), std::nullopt);
  EXPECT_FALSE(files.Exists("absent"));
  EXPECT_TRUE(log.Lines().empty());
}

TEST(FilesTest, UnreadableFileReadsAsNulloptAndLogs) {
  TempDir dir;
  Files files(dir.path());
  std::filesystem::create_directory(dir / "adir");  // opens, but read() fails with EISDIR
  engine::Log::Capture log;
  EXPECT_EQ(files.Read("adir"), std::nullopt);
  EXPECT_TRUE(log.Contains("cannot read"));
}

// Another user's file is not replaced by the next write: it is kept aside, with one line.
TEST(FilesTest, AFileThatCannotBeOpenedIsKeptAsideAndANewOneStarted) {
  TempDir dir;
  testsupport::OpenUpForAnotherUser(dir.path().string());
  // Renaming a file needs write permission on its directory, not on the file. With 0777 and no
  // sticky bit another user may move a file it does not own.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_TRUE(Files::WriteFileAtomic(dir / "SessionData.json", "someone else's"));
  ASSERT_EQ(::chmod((dir / "SessionData.json").c_str(), 0000), 0);
  std::string skip;
  // The lambda hands back a single bool, so the conditions are joined in its return instead of
  // being separate expectations.
  const bool ok = testsupport::RunAsAnotherUser(
      [&] {
        engine::Log::Capture log;
        Files files(dir.path());
        const bool unread = !files.Read("SessionData.json");
        const bool written = files.Write("SessionData.json", "mine");
        // The failed read and the write that follows must produce one log line between them, not
        // one each.
        return unread && written && log.Count("kept as SessionData.json.unreadable") == 1 && log.Lines().size() == 1;
      },
      &skip);
  ::chmod((dir / "SessionData.json.unreadable").c_str(), 0644);
  // With a skip reason set, the value of ok says nothing about Files, so the test ends before
  // judging it.
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_TRUE(ok);
  EXPECT_EQ(Files::ReadFile(dir / "SessionData.json.unreadable"), "someone else's");
  EXPECT_EQ(Files::ReadFile(dir / "SessionData.json"), "mine");
}

TEST(FilesTest, ALinkIsNeitherReadNorWrittenThroughNorReplaced) {
  TempDir dir, elsewhere;
  ASSERT_TRUE(Files::WriteFileAtomic(elsewhere / "theirs", "theirs"));
  std::filesystem::create_symlink(elsewhere / "theirs", dir / "SessionData.json");
  Files files(dir.path());
  engine::Log::Capture log;
  EXPECT_EQ(files.Read("SessionData.json"), std::nullopt);
  EXPECT_FALSE(files.Write("SessionData.json", "mine"));
  // One line comes from the refused read and one from the refused write.
  EXPECT_EQ(log.Count("symbolic link"), 2u);
  EXPECT_EQ(Files::ReadFile(elsewhere / "theirs"), "theirs");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "SessionData.json"));
}

TEST(FilesTest, FailedWriteLogsKeepsTargetAndRemovesTemporary) {
  TempDir dir;
  Files files(dir.path());
  std::filesystem::create_directories(dir / "occupied/inside");  // rename over a non-empty directory fails
  engine::Log::Capture log;
  EXPECT_FALSE(files.Write("occupied", "bytes"));
  EXPECT_TRUE(log.Contains("cannot write"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "occupied/inside"));
  // The temporary must be gone even though the final rename failed.
  EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"occupied"});
  // The static write does not create missing parent directories; the constructor does that for the
  // data directory.
  EXPECT_FALSE(Files::WriteFileAtomic(dir / "no/such/dir/file", "x"));
}

TEST(FilesTest, DeleteIsTrueWhenGoneAfterwards) {
  TempDir dir;
  Files files(dir.path());
  ASSERT_TRUE(files.Write("f", "x"));
  EXPECT_TRUE(files.Delete("f"));
  EXPECT_FALSE(files.Exists("f"));
  // The second call finds nothing to remove and still succeeds.
  EXPECT_TRUE(files.Delete("f"));
}

// A temporary name needs a non-empty name, then ".tmp.", then two numbers. ".tmp.12.0" has nothing
// in front and "a.tmp.12" lacks the second number, so a sweep by this rule passes over both.
TEST(FilesTest, RecognisesItsTemporaryNames) {
  EXPECT_TRUE(Files::IsTemporaryName("config.json.tmp.1234.0"));
  EXPECT_FALSE(Files::IsTemporaryName("config.json"));
  EXPECT_FALSE(Files::IsTemporaryName("config.tmp.json"));
  EXPECT_FALSE(Files::IsTemporaryName(".tmp.12.0"));
  EXPECT_FALSE(Files::IsTemporaryName("a.tmp.12"));
}

// The writer dies after its first chunk: the target keeps its old content whole, the half-written
// temporary is never taken for the file, and the next Files over the directory sweeps it.
TEST(FilesTest, WriterKilledMidWriteLeavesOldContentWhole) {
  TempDir dir;
  Files files(dir.path());
  ASSERT_TRUE(files.Write("SessionData.json", "old content"));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set after the fork, so the hook exists in the child only and the parent's later writes run
    // to the end. If it did not fire, the child would exit with 3 and the signal check below would
    // fail.
    Files::SetWriteChunkHookForTest([](size_t) { ::raise(SIGKILL); });
    files.Write("SessionData.json", std::string(4 << 20, 'n'));
    ::_exit(3);  // not reached
  }
  int status = WaitForChild(child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  std::vector<std::string> names = DirectoryNames(dir.path());
  ASSERT_EQ(names.size(), 2u);
  // Picks whichever of the two entries is not the target, so the check does not depend on sort
  // order.
  EXPECT_TRUE(Files::IsTemporaryName(names[0] == "SessionData.json" ? names[1] : names[0]));
  EXPECT_EQ(files.Read("SessionData.json"), "old content");

  // The sweep happens in the constructor; the read through the older object above left the
  // temporary where it was.
  Files reopened(dir.path());
  EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"SessionData.json"});
  EXPECT_EQ(reopened.Read("SessionData.json"), "old content");
}

TEST(FilesTest, FirstWriteKilledMidWriteLeavesNoFile) {
  TempDir dir;
  Files files(dir.path());
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Lets the write get through at least 1048576 of its 4194304 bytes, so the child dies with a
    // good part written and not at the first chunk.
    Files::SetWriteChunkHookForTest([](size_t written) {
      if (written >= (1 << 20)) ::raise(SIGKILL);
    });
    files.Write("config.json", std::string(4 << 20, 'n'));
    ::_exit(3);
  }
  int status = WaitForChild(child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(files.Exists("config.json"));
  EXPECT_EQ(files.Read("config.json"), std::nullopt);
  // The dead child's leftovers must not get in the way of a new write through the same object.
  ASSERT_TRUE(files.Write("config.json", "{}"));
  EXPECT_EQ(files.Read("config.json"), "{}");
}

// Killed at arbitrary moments while rewriting large contents over and over: whatever the moment,
// the file is always one whole version.
TEST(FilesTest, WriterKilledAtRandomMomentsNeverLeavesAMixedFile) {
  TempDir dir;
  Files files(dir.path());
  const size_t size = 2 << 20;
  // Both versions have the same length, so a mix of them would have the right size; only comparing
  // the whole content can reveal it.
  const std::string a(size, 'a'), b(size, 'b');
  ASSERT_TRUE(files.Write("f", a));
  for (int round = 0; round < 8; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The limit is far above the longest wait below, 3 + 7 * 7 = 52 ms, so the kill normally
      // lands while the child is writing. It also ends a child that nobody kills.
      auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      for (int i = 0; std::chrono::steady_clock::now() < stop; ++i) files.Write("f", i % 2 ? a : b);
      ::_exit(3);
    }
    // The delay grows from 3 ms to 52 ms in steps of 7, which spreads the kills over different
    // points of the write.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
    ::kill(child, SIGKILL);
    int status = WaitForChild(child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::optional<std::string> content = files.Read("f");
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(*content == a || *content == b) << "round " << round << ": size " << content->size();
  }
  // No Files was built between the rounds, so temporaries from several killed children may have
  // piled up; one construction has to clear them all.
  Files sweeper(dir.path());
  EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"f"});
}

}  // namespace
