#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Debug lines trace play step by step (every merge report, every magnet pull); they reach
// stderr and the file only when asked for (--debug-log), captures always see them.
enum class LogSeverity { Info, Warning, Error, Debug };

// The device log: every line goes to stderr and to a log file in the data directory, as
//   2026-05-01T12:34:56.789Z WARNING the message
// (UTC with milliseconds, then the severity). The file is rotated when it would pass
// maxFileBytes: it becomes "<name>.1" (replacing the previous one) and a new file starts, so
// the log never holds more than about twice that on disk.
// Thread-safe, since SDK stand-ins and the HTTP client may log from their own threads.
class Log {
public:
  static constexpr uintmax_t kDefaultMaxFileBytes = 1024 * 1024;

  static void Info(std::string_view line) { Write(LogSeverity::Info, line); }
  static void Warning(std::string_view line) { Write(LogSeverity::Warning, line); }
  static void Error(std::string_view line) { Write(LogSeverity::Error, line); }
  static void Debug(std::string_view line) { Write(LogSeverity::Debug, line); }
  static void Write(LogSeverity severity, std::string_view line);

  // Appends to this file from now on; an empty path closes it.
  static void SetFile(const std::filesystem::path& file, uintmax_t maxFileBytes = kDefaultMaxFileBytes);
  static void SetStderr(bool enabled);
  static void SetDebug(bool enabled);

  // "INFO", "WARNING", "ERROR", "DEBUG".
  static const char* SeverityName(LogSeverity severity);
  // A line as the log writes it: time stamp, severity, message (no newline).
  static std::string Format(std::chrono::system_clock::time_point time, LogSeverity severity,
                            std::string_view line);

  // Lines captured keep the bare message; only stderr and the file carry stamp and severity.
  struct Line {
    LogSeverity severity;
    std::string text;
  };

  // Records every line written while it lives (tests). Nested captures each see every line.
  class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Line> Lines() const;
    std::vector<std::string> Texts() const;
    bool Contains(std::string_view fragment) const;
    size_t Count(std::string_view fragment) const;
    void Clear();

  private:
    friend class Log;
    mutable std::mutex _mutex;
    std::vector<Line> _lines;
  };
};

}  // namespace engine
