/*
 * Supplies what the collector's tests and benchmarks share: scratch folders, record text,
 * certificates and child processes. MakeRecord builds one JSON record, GameStats can fill its
 * parameters, and Array joins records into the list that an upload carries. MakeCertificates
 * writes the files that CollectorProcess passes to the server, which it launches through Spawn and
 * whose port it learns from the first line of output. Failures in setup are thrown as
 * runtime_error, while Spawn reports them as -1.
 */
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Spawn.h"

extern char** environ;

// Records in the game's exact form, certificates, and the collector as a child process.
namespace collectortest {

// A fresh folder under the temp directory, removed with what it holds (for the benchmarks,
// which link no test support of the game's).
class ScratchDir {
public:
  explicit ScratchDir(const std::string& label) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("orbvane-" + label + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
    // real name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    _path = pattern;
  }
  ~ScratchDir() {
    // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return _path; }
  std::filesystem::path operator/(const std::string& name) const { return _path / name; }

private:
  std::filesystem::path _path;
};

// Two 64-bit numbers as 16 lowercase hex digits each, zero-padded; the buffer adds one byte for
// the terminator. Hex32(16, 11) gives 0000000000000010000000000000000b.
inline std::string Hex32(uint64_t a, uint64_t b) {
  char out[33];
  std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
  return out;
}

// One record as the client writes it: default fields, both groups, a user property, then the
// parameters (already JSON member text, e.g. "\"Theme\":2").
inline std::string MakeRecord(const std::string& type, int64_t time, const std::string& udid, uint64_t session,
                              const std::string& parameters = "", int groupTheme = 2, int groupLevel = 1) {
  // The session id derives from the session number alone, so equal numbers give the same sid:
  // session 3 becomes Hex32(3, 22). Strings are pasted in unescaped, so the arguments must already
  // be valid inside JSON.
  std::string r = "{\"type\":\"" + type + "\",\"time\":" + std::to_string(time) + ",\"sid\":\"" +
                  Hex32(session, session * 7 + 1) +
                  "\",\"app_id\":\"com.orbvane.game\",\"version\":\"0.1.0\",\"os\":\"android\",\"os_version\":703,"
                  "\"udid\":\"" + udid + "\",\"ab_defaultTheme\":" + std::to_string(groupTheme) +
                  ",\"ab_levelUpBallAmount\":" + std::to_string(groupLevel) +
                  ",\"idfa\":\"f0107c08-d457-4699-9d9e-09240726c158\"";
  // The comma is added along with the parameters, since a trailing one would make the record
  // invalid JSON.
  if (!parameters.empty()) r += "," + parameters;
  return r + "}";
}

// The 21 statistics of a finished game, all zero but the score.
inline std::string GameStats(int score) {
  // Returns bare members without braces, ready to be the `parameters` of MakeRecord. GameStats(70)
  // contains "Score":70 and a 0 for each other name.
  std::string s;
  for (const char* name : {"CurrentHighestBall", "AllTimeHighestBall", "OccuredPowerups", "CollectedBombs",
                           "CollectedMagnets", "OccuredExtraBalls", "CollectedExtraBalls", "UsedBombs", "UsedMagnets",
                           "ComboCount", "MaxComboReached", "FilledRainbows", "UsedRainbows", "StartingTheme",
                           "BallLevelUpPromptCount", "BallLevelUpClickCount", "BallLevelUpCount", "Score", "BestScore",
                           "IsHeadStartPrompted", "IsHeadStartUsed"}) {
    if (!s.empty()) s += ",";
    s += "\"" + std::string(name) + "\":" + (std::string(name) == "Score" ? std::to_string(score) : "0");
  }
  return s;
}

// Joins finished JSON texts without checking them; an empty list gives [].
inline std::string Array(const std::vector<std::string>& records) {
  std::string out = "[";
  for (size_t i = 0; i < records.size(); ++i) out += (i ? "," : "") + records[i];
  return out + "]";
}

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The command goes through the shell, so arguments with spaces need their own quoting. A non-zero
// status throws, which stops the setup at the step that failed.
inline void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

struct Certificates {
  std::filesystem::path ca, cert, key;
};

// A throw-away CA and a server certificate for 127.0.0.1 signed by it.
inline Certificates MakeCertificates(const std::filesystem::path& dir) {
  const std::string d = dir.string();
  Run("cd '" + d + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
      "-out ca.pem -days 2 -subj '/CN=Collector Test CA' -addext basicConstraints=critical,CA:TRUE "
      "-addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null && "
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
      "-subj /CN=127.0.0.1 2>/dev/null && "
      "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nextendedKeyUsage=serverAuth\\n' > server.ext && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
      "-extfile server.ext 2>/dev/null");
  return {dir / "ca.pem", dir / "server.pem", dir / "server.key"};
}

// Starts args[0], which must be a path because posix_spawn does not search PATH. A negative
// stdoutFd sends standard output to /dev/null, and `quiet` does the same for standard error. The
// caller has to reap the returned pid.
inline pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, bool quiet) {
  // posix_spawn takes non-const char pointers, so the arguments are copied; the array has to end
  // with a null pointer.
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

using testsupport::SpawnQuiet;
using testsupport::WaitFor;

// `orbvane-collector serve` on 127.0.0.1 and a free port, TLS with the given certificates.
class CollectorProcess {
public:
  // Blocks until the server prints its address, so a constructed object already has its port.
  // Entries in `extra` come after the defaults on the command line.
  CollectorProcess(const Certificates& certs, const std::filesystem::path& db, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {ORBVANE_BINARY_DIR "/collector/orbvane-collector", "serve", "--port", "0",
                                     "--tls-cert", certs.cert.string(), "--tls-key", certs.key.string(),
                                     "--db", db.string(), "--rate", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, apart from the duplicate that Spawn
    // makes as its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // The parent closes its write end right after this; otherwise read would not see the end of
    // the stream if the child exited early.
    _pid = Spawn(args, out[1], true);
    ::close(out[1]);
    if (_pid < 0) throw std::runtime_error("cannot start the collector");
    std::string line;
    char c;
    // Output is read byte by byte up to the first newline. The 20 s limit applies to each wait for
    // a byte, not to the whole line.
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0 && ::read(out[0], &c, 1) == 1) line += c;
    ::close(out[0]);
    const size_t colon = line.find("127.0.0.1:");
    if (colon == std::string::npos) {
      // The destructor does not run when a constructor throws, so the child has to be ended here.
      Kill();
      throw std::runtime_error("the collector did not start: " + line);
    }
    _port = std::stoi(line.substr(colon + 10));
  }
  ~CollectorProcess() { Kill(); }
  CollectorProcess(const CollectorProcess&) = delete;
  CollectorProcess& operator=(const CollectorProcess&) = delete;

  int port() const { return _port; }
  pid_t pid() const { return _pid; }
  // Sends the signal and blocks until the process is gone, so with a signal other than SIGKILL the
  // wait lasts as long as the shutdown. The pid is then reset, which makes a further call,
  // including the destructor's, return at once.
  void Kill(int signal = SIGKILL) {
    if (_pid <= 0) return;
    ::kill(_pid, signal);
    WaitFor(_pid);
    _pid = -1;
  }

private:
  pid_t _pid = -1;
  int _port = 0;
};

}  // namespace collectortest
