#pragma once
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Where an SDK stand-in's callbacks run. On the desktop a worker thread: the main thread hands
// over a batch and waits until it has run, so the callbacks never run on the main thread, yet a
// run replays the same way every time, since nothing else happens while they run. The browser
// has no threads: there the batch runs at once on the calling (main) thread, which is the same
// order of events, since the desktop's main thread waits for the worker anyway.
class CallbackThread {
public:
  CallbackThread();
  ~CallbackThread();
  CallbackThread(const CallbackThread&) = delete;
  CallbackThread& operator=(const CallbackThread&) = delete;

  // Runs every callback of the batch, in order, then empties the batch.
  void RunBatch(std::vector<std::function<void()>>& batch);
  // The thread the callbacks run on.
  std::thread::id id() const;

private:
  struct Worker;
  std::unique_ptr<Worker> _worker;
};
