#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "collector/GroupCommit.h"
#include "collector/Settings.h"

namespace collector {

// The report page as HTML, or false with the reason; run off the network threads.
using ReportPage = std::function<bool(std::string& html, std::string& error)>;

// The HTTP/1.1 endpoint: POST /eventv5 into the group commit, OPTIONS preflights, GET /report.
class Server {
public:
  Server(const Settings& settings, GroupCommit& commit, ReportPage report);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts serving on background threads; false with the reason.
  bool Start(std::string& error);
  // The port bound (useful with port 0).
  int Port() const;
  // Stops accepting and closes every connection.
  void Stop();

  struct Impl;

private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace collector
