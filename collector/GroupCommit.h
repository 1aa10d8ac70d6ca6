#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "collector/Store.h"

namespace collector {

// One writer thread in front of a store: uploads that arrive while a transaction is being
// made durable wait and go together into the next one, so many concurrent requests share one
// sync to disk.
class GroupCommit {
public:
  // done(ok, error) runs on the writer thread once the upload is durable or has failed.
  using Done = std::function<void(bool ok, const std::string& error)>;

  explicit GroupCommit(Store& store, size_t maxPending = 4096);
  ~GroupCommit();
  GroupCommit(const GroupCommit&) = delete;
  GroupCommit& operator=(const GroupCommit&) = delete;

  // False (done is not called) when too many uploads wait already: the store cannot keep up.
  bool Submit(Upload& upload, Done done);
  // Returns once every upload submitted so far has been committed (or has failed).
  void Flush();

private:
  void Run();

  Store& _store;
  const size_t _maxPending;
  std::mutex _mutex;
  std::condition_variable _wake, _idle;
  bool _busy = false;
  std::deque<std::pair<Upload*, Done>> _queue;
  bool _stop = false;
  std::thread _thread;
};

}  // namespace collector
