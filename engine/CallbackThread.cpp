#include "engine/CallbackThread.h"

#include <exception>
#include <string>

#include "engine/Log.h"

CallbackThread::CallbackThread() : _thread([this] { Loop(); }) {}

CallbackThread::~CallbackThread() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  _thread.join();
}

void CallbackThread::RunBatch(std::vector<std::function<void()>>& batch) {
  if (batch.empty()) return;
  std::unique_lock lock(_mutex);
  _batch = &batch;
  _wake.notify_all();
  _finished.wait(lock, [this] { return _batch == nullptr; });
  batch.clear();
}

void CallbackThread::Loop() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _wake.wait(lock, [this] { return _stop || _batch != nullptr; });
    if (_batch) {
      for (auto& callback : *_batch) {
        // A callback may hand work on through locks of its own, so ours is released meanwhile.
        lock.unlock();
        try {
          if (callback) callback();
        } catch (const std::exception& e) {
          engine::Log::Error(std::string("SDK callback failed: ") + e.what());
        }
        lock.lock();
      }
      _batch = nullptr;
      _finished.notify_all();
    }
    if (_stop) return;
  }
}
