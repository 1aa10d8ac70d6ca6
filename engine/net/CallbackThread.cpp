/*
 * Hands a batch from the calling thread to one long-lived worker and blocks the caller until it
 * has run. The batch pointer, guarded by the mutex, is both request and completion flag: RunBatch
 * sets it, Loop nulls it. A callback must not call RunBatch on the same object, since the worker
 * would wait for itself.
 */
#include "engine/net/CallbackThread.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>

#include "engine/base/Log.h"

struct CallbackThread::Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  std::vector<std::function<void()>>* batch = nullptr;
  bool stop = false;
  std::thread thread;

  void Loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stop || batch != nullptr; });
      if (batch) {
        for (auto& callback : *batch) {
          // A callback may hand work on through locks of its own, so ours is released meanwhile.
          lock.unlock();
          try {
            if (callback) callback();
          } catch (const std::exception& e) {
            engine::Log::Error(std::string("SDK callback failed: ") + e.what());
          }
          lock.lock();
        }
        // Nulled after the last callback, as this is what RunBatch waits for before it clears the
        // vector.
        batch = nullptr;
        finished.notify_all();
      }
      // Tested after the batch, so one already handed over still runs.
      if (stop) return;
    }
  }
};

CallbackThread::CallbackThread() : _worker(std::make_unique<Worker>()) {
  _worker->thread = std::thread([w = _worker.get()] { w->Loop(); });
}

CallbackThread::~CallbackThread() {
  {
    std::lock_guard lock(_worker->mutex);
    _worker->stop = true;
  }
  _worker->wake.notify_all();
  _worker->thread.join();
}

void CallbackThread::RunBatch(std::vector<std::function<void()>>& batch) {
  if (batch.empty()) return;
  std::unique_lock lock(_worker->mutex);
  _worker->batch = &batch;
  _worker->wake.notify_all();
  _worker->finished.wait(lock, [this] { return _worker->batch == nullptr; });
  batch.clear();
}

std::thread::id CallbackThread::id() const { return _worker->thread.get_id(); }
