// The browser's form of the SDK stand-ins' callback runner: no threads, so a batch runs at once
// on the main thread, from the stand-in's own timer check in its per-frame update.
#include <exception>
#include <string>

#include "engine/net/CallbackThread.h"
#include "engine/base/Log.h"

struct CallbackThread::Worker {};

CallbackThread::CallbackThread() = default;
CallbackThread::~CallbackThread() = default;

void CallbackThread::RunBatch(std::vector<std::function<void()>>& batch) {
  for (auto& callback : batch) {
    try {
      if (callback) callback();
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("SDK callback failed: ") + e.what());
    }
  }
  batch.clear();
}

std::thread::id CallbackThread::id() const { return std::this_thread::get_id(); }
