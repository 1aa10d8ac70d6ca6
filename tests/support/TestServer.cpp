#include "tests/support/TestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

using json = nlohmann::json;

std::runtime_error Failure(const std::string& what) { return std::runtime_error("TestServer: " + what); }

std::string ErrnoText() { return std::strerror(errno); }

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs a command to completion with its output in `logFile`; throws with that output on failure.
void Run(std::vector<std::string> args, const std::filesystem::path& logFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv = Argv(args);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw Failure("cannot run " + args[0] + ": " + std::strerror(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream log(logFile);
    std::stringstream text;
    text << log.rdbuf();
    std::string command;
    for (const std::string& a : args) command += a + " ";
    throw Failure("command failed: " + command + "\n" + text.str());
  }
}

std::vector<std::pair<std::string, std::string>> Pairs(const json& list) {
  std::vector<std::pair<std::string, std::string>> out;
  if (list.is_array())
    for (const json& pair : list)
      if (pair.is_array() && pair.size() == 2) out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  return out;
}

json ResponseJson(const TestServer::Response& response) {
  json headers = json::object();
  for (const auto& [name, value] : response.headers) headers[name] = value;
  return {{"status", response.status}, {"body", response.body},       {"delay", response.delaySeconds},
          {"drop", response.drop},     {"count", response.count},     {"headers", headers},
          {"endless", response.endless}, {"gzipBomb", response.gzipBombBytes}};
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::string TestServer::Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (EqualsIgnoreCase(key, name)) return value;
  return {};
}

std::optional<std::string> TestServer::Request::Form(std::string_view name) const {
  for (const auto& [key, value] : form)
    if (key == name) return value;
  return std::nullopt;
}

TestServer::TestServer(Options options) : _options(options) {
  if (_options.tls) GenerateCertificates();

  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw Failure("pipe: " + ErrnoText());
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw Failure("pipe: " + ErrnoText());
  }
  const char* python = std::getenv("ORBVANE_PYTHON");
  std::vector<std::string> args = {python && *python ? python : "python3",
                                   ORBVANE_SOURCE_DIR "/tests/support/test_server.py"};
  if (_options.tls) {
    args.insert(args.end(), {"--cert", _cert.string(), "--key", _key.string()});
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv = Argv(args);
  int rc = posix_spawnp(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  _stdinFd = in[1];
  _stdoutFd = out[0];
  if (rc != 0) {
    _pid = -1;
    Stop();
    throw Failure("cannot start " + args[0] + ": " + std::strerror(rc));
  }

  // The server prints "PORTS <serve> <control>" once it listens.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line.find('\n') == std::string::npos) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    pollfd p{_stdoutFd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, left) <= 0) {
      Stop();
      throw Failure("the server printed no ports in time");
    }
    char buffer[256];
    ssize_t n = ::read(_stdoutFd, buffer, sizeof buffer);
    if (n <= 0) {
      Stop();
      throw Failure("the server exited before printing its ports (see its stderr above)");
    }
    line.append(buffer, size_t(n));
  }
  if (std::sscanf(line.c_str(), "PORTS %d %d", &_port, &_controlPort) != 2) {
    Stop();
    throw Failure("unexpected first line from the server: " + line);
  }
}

TestServer::~TestServer() { Stop(); }

void TestServer::Stop() {
  if (_stdinFd >= 0) ::close(_stdinFd);
  _stdinFd = -1;
  if (_pid > 0) {
    ::kill(_pid, SIGKILL);
    while (::waitpid(_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  _pid = -1;
  if (_stdoutFd >= 0) ::close(_stdoutFd);
  _stdoutFd = -1;
}

void TestServer::GenerateCertificates() {
  const std::filesystem::path& d = _dir.path();
  std::filesystem::path log = d / "openssl.log", caKey = d / "ca.key", csr = d / "server.csr", ext = d / "server.ext";
  _caBundle = d / "ca.pem";
  _cert = d / "server.pem";
  _key = d / "server.key";
  std::ofstream(ext) << "subjectAltName=" << _options.certificateNames << "\n"
                        "basicConstraints=critical,CA:FALSE\n"
                        "keyUsage=critical,digitalSignature,keyEncipherment\n"
                        "extendedKeyUsage=serverAuth\n";
  const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  std::vector<std::string> ca = {"openssl", "req", "-x509"};
  ca.insert(ca.end(), ecKey.begin(), ecKey.end());
  ca.insert(ca.end(), {"-keyout", caKey.string(), "-out", _caBundle.string(), "-days", "2", "-subj",
                       "/CN=Orbvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign"});
  Run(ca, log);
  std::vector<std::string> request = {"openssl", "req"};
  request.insert(request.end(), ecKey.begin(), ecKey.end());
  request.insert(request.end(), {"-keyout", _key.string(), "-out", csr.string(), "-subj", "/CN=127.0.0.1"});
  Run(request, log);
  Run({"openssl", "x509", "-req", "-in", csr.string(), "-CA", _caBundle.string(), "-CAkey", caKey.string(),
       "-CAcreateserial", "-out", _cert.string(), "-days", "2", "-extfile", ext.string()},
      log);
}

std::string TestServer::Host() const { return "127.0.0.1:" + std::to_string(_port); }

std::string TestServer::BaseUrl() const { return (_options.tls ? "https://" : "http://") + Host(); }

std::string TestServer::Url(std::string_view path) const { return BaseUrl() + std::string(path); }

std::string TestServer::ControlRequest(const std::string& method, const std::string& path,
                                       const std::string& body) const {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Failure("socket: " + ErrnoText());
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(_controlPort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::string error = ErrnoText();
    ::close(fd);
    throw Failure("cannot reach the control port: " + error);
  }
  std::string message = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  for (size_t sent = 0; sent < message.size();) {
    ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      ::close(fd);
      throw Failure("control send failed");
    }
    sent += size_t(n);
  }
  std::string reply;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      throw Failure("control receive failed: " + ErrnoText());
    }
    reply.append(buffer, size_t(n));
  }
  ::close(fd);
  size_t headerEnd = reply.find("\r\n\r\n");
  int status = 0;
  if (headerEnd == std::string::npos || std::sscanf(reply.c_str(), "HTTP/%*s %d", &status) != 1)
    throw Failure("malformed control reply: " + reply);
  std::string payload = reply.substr(headerEnd + 4);
  if (status != 200) throw Failure(method + " " + path + " answered " + std::to_string(status) + ": " + payload);
  return payload;
}

void TestServer::Control(const std::string& command) const { ControlRequest("POST", "/_control", command); }

void TestServer::Script(std::string_view method, std::string_view path, const std::vector<Response>& responses) {
  json list = json::array();
  for (const Response& r : responses) list.push_back(ResponseJson(r));
  Control(json{{"action", "script"}, {"method", method}, {"path", path}, {"responses", list}}.dump());
}

void TestServer::SetDefault(std::string_view method, std::string_view path, const Response& response) {
  json command = {{"action", "default"}, {"method", method}, {"response", ResponseJson(response)}};
  command["path"] = path.empty() ? json(nullptr) : json(path);
  Control(command.dump());
}

void TestServer::SetLimits(const Limits& limits) {
  json command = {{"action", "limits"}, {"strictUtf8", limits.strictUtf8}, {"failRate", limits.failRate},
                  {"seed", limits.seed}};
  command["maxBody"] = limits.maxBody ? json(limits.maxBody) : json(nullptr);
  command["refuse"] = limits.refuse.empty() ? json(nullptr) : json(limits.refuse);
  Control(command.dump());
}

void TestServer::Reset() { Control(R"({"action":"reset"})"); }

void TestServer::ClearRequests() { Control(R"({"action":"clear_requests"})"); }

std::vector<TestServer::Request> TestServer::Requests() const {
  json list = json::parse(ControlRequest("GET", "/_requests", ""));
  std::vector<Request> requests;
  for (const json& r : list) {
    Request request;
    request.method = r.value("method", "");
    request.path = r.value("path", "");
    request.query = r.value("query", "");
    request.body = r.value("body", "");
    request.status = r.value("status", 0);
    request.headers = Pairs(r["headers"]);
    request.form = Pairs(r["form"]);
    requests.push_back(std::move(request));
  }
  return requests;
}

std::vector<TestServer::Request> TestServer::RequestsTo(std::string_view path) const {
  std::vector<Request> matching;
  for (Request& r : Requests())
    if (r.path == path) matching.push_back(std::move(r));
  return matching;
}

bool TestServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (Requests().size() >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int TestServer::UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Failure("socket: " + ErrnoText());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw Failure("cannot find an unused port: " + ErrnoText());
  }
  ::close(fd);  // bound but never listening: a connection is refused even before the close
  return ntohs(address.sin_port);
}

}  // namespace testsupport
