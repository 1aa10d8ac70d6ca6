#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A worker thread for an SDK stand-in's callbacks. The main thread hands over a batch and
// waits until it has run: the callbacks never run on the main thread, yet a run replays the
// same way every time, since nothing else happens while they run.
class CallbackThread {
public:
  CallbackThread();
  ~CallbackThread();
  CallbackThread(const CallbackThread&) = delete;
  CallbackThread& operator=(const CallbackThread&) = delete;

  // Runs every callback of the batch on the worker, in order, then empties the batch.
  void RunBatch(std::vector<std::function<void()>>& batch);
  std::thread::id id() const { return _thread.get_id(); }

private:
  void Loop();

  std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _finished;
  std::vector<std::function<void()>>* _batch = nullptr;
  bool _stop = false;
  std::thread _thread;
};
