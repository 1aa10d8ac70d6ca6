/*
 * Gathers uploads from several threads and commits them to the store as one group on a single
 * writer thread. Submit queues only a pointer, so the upload must live until its callback has run,
 * and a group shares one result. Stopping refuses new uploads but still commits the queued ones.
 */
#include "collector/GroupCommit.h"

#include <vector>

namespace collector {

GroupCommit::GroupCommit(Store& store, size_t maxPending)
    : _store(store), _maxPending(maxPending), _thread([this] { Run(); }) {}

GroupCommit::~GroupCommit() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  _thread.join();
}

bool GroupCommit::Submit(Upload& upload, Done done) {
  {
    std::lock_guard lock(_mutex);
    if (_stop || _queue.size() >= _maxPending) return false;
    _queue.emplace_back(&upload, std::move(done));
  }
  _wake.notify_one();
  return true;
}

void GroupCommit::Flush() {
  std::unique_lock lock(_mutex);
  _idle.wait(lock, [&] { return _queue.empty() && !_busy; });
}

void GroupCommit::Run() {
  std::vector<std::pair<Upload*, Done>> group;
  std::vector<Upload*> uploads;
  for (;;) {
    {
      std::unique_lock lock(_mutex);
      // Cleared only after the callbacks have run, so Flush covers them too; calling Flush from a
      // callback would wait forever.
      _busy = false;
      _idle.notify_all();
      _wake.wait(lock, [&] { return _stop || !_queue.empty(); });
      if (_queue.empty()) return;
      group.assign(std::make_move_iterator(_queue.begin()), std::make_move_iterator(_queue.end()));
      _queue.clear();
      _busy = true;
    }
    uploads.clear();
    for (auto& [upload, done] : group) uploads.push_back(upload);
    std::string error;
    const bool ok = _store.Commit(uploads, error);
    for (auto& [upload, done] : group) done(ok, error);
    group.clear();
  }
}

}  // namespace collector
