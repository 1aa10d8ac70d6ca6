/*
 * Collects work from other threads under a mutex and runs it in one batch when the engine's frame
 * calls RunQueue. An exception from one item is logged and the rest still run.
 */
#include "engine/scene/Dispatcher.h"

#include <exception>
#include <string>

#include "engine/scene/Engine.h"
#include "engine/base/Log.h"

namespace engine {

void Dispatcher::Enqueue(std::function<void()> action) {
  std::lock_guard lock(_mutex);
  _queue.push_back({std::move(action), nullptr});
}

void Dispatcher::EnqueueRoutine(std::function<Routine()> factory) {
  std::lock_guard lock(_mutex);
  _queue.push_back({nullptr, std::move(factory)});
}

size_t Dispatcher::Pending() const {
  std::lock_guard lock(_mutex);
  return _queue.size();
}

void Dispatcher::RunQueue(Engine& engine) {
  {
    std::lock_guard lock(_mutex);
    if (_queue.empty()) return;
    // Swapping lets the batch run without the lock, so an action may itself call Enqueue without
    // deadlocking.
    _running.swap(_queue);
  }
  // Work queued while these run waits for the next frame.
  for (Item& item : _running) {
    try {
      if (item.action) item.action();
      else if (item.routine) engine.StartRoutine(item.routine());
    } catch (const std::exception& e) {
      Log::Error(std::string("Dispatcher: queued action failed: ") + e.what());
    }
  }
  _running.clear();
}

}  // namespace engine
