// The SDK stand-ins' callback worker without threads: a batch runs at once on the calling
// thread. The desktop build keeps the real worker; the browser backend delivers callbacks
// from its main loop.
#include <exception>
#include <string>

#include "engine/CallbackThread.h"
#include "engine/Log.h"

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

void CallbackThread::Loop() {}
