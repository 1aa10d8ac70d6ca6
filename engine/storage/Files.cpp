#include "engine/storage/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr size_t kChunkSize = 64 * 1024;
constexpr std::string_view kTempMarker = ".tmp.";

std::function<void(size_t)>& ChunkHook() {
  static std::function<void(size_t)> hook;
  return hook;
}

std::string ErrnoText(int error) { return std::system_category().message(error); }

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "<name>.tmp.<pid>.<n>" -> pid, or -1 when the name is not one of our temporaries.
long TemporaryOwner(std::string_view fileName) {
  size_t marker = fileName.rfind(kTempMarker);
  if (marker == std::string_view::npos || marker == 0) return -1;
  std::string_view rest = fileName.substr(marker + kTempMarker.size());
  size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return -1;
  std::string_view pid = rest.substr(0, dot), serial = rest.substr(dot + 1);
  if (!AllDigits(pid) || !AllDigits(serial) || pid.size() > 9) return -1;
  return std::stol(std::string(pid));
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    size_t chunk = std::min(kChunkSize, bytes.size() - written);
    ssize_t n = ::write(fd, bytes.data() + written, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += size_t(n);
    if (ChunkHook()) ChunkHook()(written);
  }
  return true;
}

void SyncDirectory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Makes the rename itself durable; some file systems refuse fsync on a directory, which is harmless.
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::filesystem::path AsideName(const std::filesystem::path& file, std::string_view suffix) {
  std::error_code ec;
  for (int n = 1;; ++n) {
    std::filesystem::path p = file;
    p += std::string(suffix);
    if (n > 1) p += "-" + std::to_string(n);
    if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec)) || n >= 1000) return p;
  }
}

Files::Files(std::filesystem::path dataDir) : _dataDir(std::move(dataDir)) {
  std::error_code ec;
  std::filesystem::create_directories(_dataDir, ec);
  if (ec) {
    Log::Error("Files: cannot create data directory " + _dataDir.string() + ": " + ec.message());
    return;
  }
  // A killed writer leaves its temporary behind; sweep those whose process is gone.
  for (auto it = std::filesystem::directory_iterator(_dataDir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    long owner = TemporaryOwner(it->path().filename().native());
    if (owner <= 0 || owner == long(::getpid())) continue;
    if (::kill(pid_t(owner), 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    std::filesystem::remove(it->path(), removeError);
  }
}

std::filesystem::path Files::PathOf(std::string_view name) const { return _dataDir / std::string(name); }

std::optional<std::string> Files::Read(std::string_view name) const {
  const std::filesystem::path path = PathOf(name);
  // A link is not followed: what it points to is not the game's to read or to replace.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) {
      Log::Error("Files: " + path.string() + " is a symbolic link; not followed, nothing is read or written through it");
    } else if (error == EACCES || error == EPERM) {
      // Another user's file: the next write would replace it. It is kept, out of the way.
      const std::filesystem::path aside = AsideName(path, ".unreadable");
      if (::rename(path.c_str(), aside.c_str()) == 0)
        Log::Error("Files: cannot open " + path.string() + ": " + ErrnoText(error) + "; kept as " +
                   aside.filename().string() + ", a new one is started");
      else
        Log::Error("Files: cannot open " + path.string() + ": " + ErrnoText(error));
    } else if (error != ENOENT) {
      Log::Error("Files: cannot open " + path.string() + ": " + ErrnoText(error));
    }
    return std::nullopt;
  }
  return ReadOpen(fd, path);
}

bool Files::Write(std::string_view name, std::string_view bytes) const {
  return WriteFileAtomic(PathOf(name), bytes);
}

bool Files::Delete(std::string_view name) const {
  std::filesystem::path path = PathOf(name);
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  Log::Error("Files: cannot delete " + path.string() + ": " + ErrnoText(errno));
  return !Exists(name);
}

bool Files::Exists(std::string_view name) const {
  struct stat st {};
  return ::stat(PathOf(name).c_str(), &st) == 0;
}

std::optional<std::string> Files::ReadFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) Log::Error("Files: cannot open " + path.string() + ": " + ErrnoText(errno));
    return std::nullopt;
  }
  return ReadOpen(fd, path);
}

std::optional<std::string> Files::ReadOpen(int fd, const std::filesystem::path& path) {
  std::string content;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) content.reserve(size_t(st.st_size));
  char buffer[kChunkSize];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      Log::Error("Files: cannot read " + path.string() + ": " + ErrnoText(errno));
      ::close(fd);
      return std::nullopt;
    }
    content.append(buffer, size_t(n));
  }
  ::close(fd);
  return content;
}

bool Files::WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  return WriteFileAtomic(path, [bytes](const PieceSink& write) { return write(bytes); });
}

bool Files::WriteFileAtomic(const std::filesystem::path& path, const std::function<bool(const PieceSink&)>& produce,
                            std::string* error) {
  static std::atomic<unsigned> serial{0};
  std::filesystem::path temp = path;
  temp += std::string(kTempMarker) + std::to_string(::getpid()) + "." + std::to_string(serial++);

  auto fail = [&](const char* step, int code, int fd) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    const std::string why = std::string(step) + ": " + ErrnoText(code);
    Log::Error("Files: cannot write " + path.string() + " (" + why + ")");
    if (error) *error = why;
    return false;
  };

  struct stat target {};
  if (::lstat(path.c_str(), &target) == 0 && S_ISLNK(target.st_mode)) {
    Log::Error("Files: " + path.string() + " is a symbolic link; not written through it, nor replaced");
    return false;
  }
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail("create temporary", errno, -1);
  int writeError = 0;
  const bool produced = produce([&](std::string_view piece) {
    if (writeError == 0 && !WriteAll(fd, piece)) writeError = errno ? errno : EIO;
    return writeError == 0;
  });
  if (writeError != 0) return fail("write", writeError, fd);
  if (!produced) return fail("produce", ECANCELED, fd);
  if (::fsync(fd) != 0) return fail("fsync", errno, fd);
  if (::close(fd) != 0) return fail("close", errno, -1);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("rename", errno, -1);
  SyncDirectory(path.parent_path());
  return true;
}

bool Files::AppendDurably(const std::filesystem::path& path, uint64_t expectedSize, std::string_view bytes,
                          std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "open: " + ErrnoText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || uint64_t(st.st_size) != expectedSize) {
    error = "the file is " + std::to_string(st.st_size) + " bytes, not the " + std::to_string(expectedSize) + " written";
    ::close(fd);
    return false;
  }
  bool ok = ::lseek(fd, off_t(expectedSize), SEEK_SET) >= 0 && WriteAll(fd, bytes);
  if (ok && ::fdatasync(fd) != 0) ok = false;
  if (!ok) {
    error = "write: " + ErrnoText(errno);
    // A torn tail would hide every later append from the reader: cut it off.
    if (::ftruncate(fd, off_t(expectedSize)) != 0) error += " (and cannot cut the file back)";
  }
  ::close(fd);
  return ok;
}

bool Files::IsTemporaryName(std::string_view fileName) { return TemporaryOwner(fileName) > 0; }

void Files::SetWriteChunkHookForTest(std::function<void(size_t)> hook) { ChunkHook() = std::move(hook); }

DirectoryLock::~DirectoryLock() {
  if (_fd >= 0) ::close(_fd);  // closing drops the lock
}

DirectoryLock::Result DirectoryLock::Acquire(const std::filesystem::path& dataDir, std::string& why) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  const std::filesystem::path path = dataDir / kFileName;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // A read-only place may still hold the lock file: a shared descriptor locks as well.
  if (fd < 0 && errno != ELOOP) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    why = "cannot open " + path.string() + ": " + ErrnoText(errno);
    return Result::NoLockFile;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      why = path.string() + " is locked by another process";
      return Result::HeldByOther;
    }
    why = "cannot lock " + path.string() + ": " + ErrnoText(error);
    return Result::NoLockFile;
  }
  if (_fd >= 0) ::close(_fd);
  _fd = fd;
  return Result::Held;
}

}  // namespace engine
