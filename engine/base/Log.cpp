#include "engine/base/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;
  FILE* file = nullptr;
  std::filesystem::path path;
  uintmax_t maxBytes = Log::kDefaultMaxFileBytes;
  uintmax_t size = 0;  // of the open file, so rotation needs no stat per line
  bool toStderr = true;
  bool debug = false;
  std::vector<Log::Capture*> captures;
};

LogState& State() {
  static LogState state;
  return state;
}

void OpenFile(LogState& s) {
  // A link is not followed: the log is not appended to whatever file it points at.
  const int fd = ::open(s.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  const int error = errno;
  s.file = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
  if (!s.file && fd >= 0) ::close(fd);
  if (!s.file) {
    const std::string line = Log::Format(std::chrono::system_clock::now(), LogSeverity::Error,
                                         "Log: cannot open " + s.path.string() +
                                             (error == ELOOP ? ": it is a symbolic link, not followed" : ""));
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(s.path, ec);
  s.size = ec ? 0 : size;
}

// The current file becomes "<name>.1", replacing the one before; writing goes on in a new file.
void Rotate(LogState& s) {
  std::fclose(s.file);
  s.file = nullptr;
  std::filesystem::path previous = s.path;
  previous += ".1";
  std::error_code ec;
  std::filesystem::rename(s.path, previous, ec);
  // Unable to keep it, the old file is dropped rather than left to grow without end.
  if (ec) std::filesystem::remove(s.path, ec);
  OpenFile(s);
}

}  // namespace

const char* Log::SeverityName(LogSeverity severity) {
  switch (severity) {
    case LogSeverity::Info: return "INFO";
    case LogSeverity::Warning: return "WARNING";
    case LogSeverity::Error: return "ERROR";
    case LogSeverity::Debug: return "DEBUG";
  }
  return "?";
}

std::string Log::Format(std::chrono::system_clock::time_point time, LogSeverity severity, std::string_view line) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(time);
  const std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(ms));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ", int((ms.time_since_epoch() % 1000ms).count()));
  std::string out;
  out.reserve(40 + line.size());
  out += stamp;
  out += ' ';
  out += SeverityName(severity);
  out += ' ';
  // One message, one line: a line break inside it would start a line without a stamp. Any
  // other control character (also the two-byte UTF-8 C1 controls) is written as \xNN, so
  // outside text in a message cannot drive the terminal that shows the log.
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape = [&out](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '\n' || c == '\r') out += ' ';
    else if (c < 0x20 || c == 0x7f) escape(c);
    else if (c == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(line[i + 1]) <= 0x9f) {
      escape(c);
      escape(static_cast<unsigned char>(line[++i]));
    } else out += char(c);
  }
  return out;
}

void Log::Write(LogSeverity severity, std::string_view line) {
  std::string text = Format(std::chrono::system_clock::now(), severity, line);
  text += '\n';
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  const bool written = severity != LogSeverity::Debug || s.debug;
  if (written && s.toStderr) std::fwrite(text.data(), 1, text.size(), stderr);
  if (written && s.file && s.size > 0 && s.size + text.size() > s.maxBytes) Rotate(s);
  if (written && s.file) {
    std::fwrite(text.data(), 1, text.size(), s.file);
    std::fflush(s.file);
    s.size += text.size();
  }
  for (Capture* c : s.captures) {
    std::lock_guard clock(c->_mutex);
    c->_lines.push_back({severity, std::string(line)});
  }
}

void Log::SetFile(const std::filesystem::path& file, uintmax_t maxFileBytes) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.path = file;
  s.maxBytes = maxFileBytes;
  s.size = 0;
  if (!file.empty()) OpenFile(s);
}

void Log::SetStderr(bool enabled) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.toStderr = enabled;
}

void Log::SetDebug(bool enabled) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.debug = enabled;
}

Log::Capture::Capture() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.captures.push_back(this);
}

Log::Capture::~Capture() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

std::vector<Log::Line> Log::Capture::Lines() const {
  std::lock_guard lock(_mutex);
  return _lines;
}

std::vector<std::string> Log::Capture::Texts() const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> out;
  for (const Line& l : _lines) out.push_back(l.text);
  return out;
}

bool Log::Capture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

size_t Log::Capture::Count(std::string_view fragment) const {
  std::lock_guard lock(_mutex);
  return size_t(std::count_if(_lines.begin(), _lines.end(),
                              [&](const Line& l) { return l.text.find(fragment) != std::string::npos; }));
}

void Log::Capture::Clear() {
  std::lock_guard lock(_mutex);
  _lines.clear();
}

}  // namespace engine
