#pragma once
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/scene/Routine.h"

namespace engine {

class Engine;

// The one way other threads reach the game: they queue work here and the main thread runs
// the queue at the start of its next frame, in the order queued.
class Dispatcher {
public:
  Dispatcher() : _mainThread(std::this_thread::get_id()) {}

  void Enqueue(std::function<void()> action);
  // The factory runs on the main thread; the routine it makes belongs to the engine.
  void EnqueueRoutine(std::function<Routine()> factory);

  void RunQueue(Engine& engine);
  size_t Pending() const;
  bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }

private:
  struct Item {
    std::function<void()> action;
    std::function<Routine()> routine;
  };
  mutable std::mutex _mutex;
  std::vector<Item> _queue;
  std::vector<Item> _running;
  std::thread::id _mainThread;
};

}  // namespace engine
