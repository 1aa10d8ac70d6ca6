#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The application's private data directory, with whole-file operations.
// Writes replace the target atomically: a reader (or the next start after a crash) sees
// either the old content whole or the new content whole, never a mix or a truncation.
class Files {
public:
  // Creates the directory (and parents) if missing; logs on failure. Also removes temporaries
  // left in it by writers that were killed mid-write (their process no longer exists).
  explicit Files(std::filesystem::path dataDir);

  const std::filesystem::path& DataDir() const { return _dataDir; }
  std::filesystem::path PathOf(std::string_view name) const;  // DataDir()/name

  // nullopt when missing or unreadable; logs only when unreadable, not when missing. A
  // symbolic link is not followed; a file this process may not open (another user's) is
  // renamed aside ("<name>.unreadable"), so the next write does not replace it.
  std::optional<std::string> Read(std::string_view name) const;
  // Atomic replace; logs on failure. A symbolic link is neither written through nor replaced.
  bool Write(std::string_view name, std::string_view bytes) const;
  bool Delete(std::string_view name) const;                         // true if gone afterwards
  bool Exists(std::string_view name) const;

  static std::optional<std::string> ReadFile(const std::filesystem::path& path);
  // Writes a unique temporary "<name>.tmp.<pid>.<n>" in the same directory, fsyncs it, renames it
  // over the target and fsyncs the directory. On failure the target is untouched and the
  // temporary removed. A target that is a symbolic link is refused.
  static bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);
  // As above, for content made in pieces (so it is never whole in memory): `produce` hands each
  // piece to its argument in order, which returns false once a write failed; `produce` returns
  // false to give up. `error` (if given) says what failed.
  using PieceSink = std::function<bool(std::string_view piece)>;
  static bool WriteFileAtomic(const std::filesystem::path& path, const std::function<bool(const PieceSink&)>& produce,
                              std::string* error = nullptr);
  // Appends `bytes` to an existing file whose size is `expectedSize` and makes them durable
  // (fdatasync). A short or failed write is cut off again, so the file keeps its old end. False
  // (with the reason in `error`) when the file is missing, has another size or cannot be written.
  static bool AppendDurably(const std::filesystem::path& path, uint64_t expectedSize, std::string_view bytes,
                            std::string& error);

  // True for names WriteFileAtomic uses for its temporaries (never a real file of ours).
  static bool IsTemporaryName(std::string_view fileName);

  // Tests only: called after each chunk WriteFileAtomic writes to its temporary, with the
  // bytes written so far, so a test can kill the writer mid-write. Not thread-safe; set it
  // before any write and clear it after.
  static void SetWriteChunkHookForTest(std::function<void(size_t written)> hook);

private:
  static std::optional<std::string> ReadOpen(int fd, const std::filesystem::path& path);

  std::filesystem::path _dataDir;
};

// "<file><suffix>", or "<file><suffix>-2" and on when that is taken: where a file the game
// will not use is kept.
std::filesystem::path AsideName(const std::filesystem::path& file, std::string_view suffix);

// An advisory lock on a file in the data directory ("orbvane.lock"), held for the life of the
// object, so two copies of the game never share one directory. The operating system drops it
// when the process ends in any way, a kill included, so a crash never blocks the next start.
class DirectoryLock {
public:
  static constexpr const char* kFileName = "orbvane.lock";
  enum class Result {
    Held,        // this process holds the lock
    HeldByOther, // another process holds it
    NoLockFile,  // the lock file can neither be made nor opened (a read-only place): not held
  };

  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Creates the directory if needed; `why` says what failed when the result is not Held.
  Result Acquire(const std::filesystem::path& dataDir, std::string& why);

private:
  int _fd = -1;
};

}  // namespace engine
