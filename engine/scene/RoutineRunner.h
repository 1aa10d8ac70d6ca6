#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/CoroutineCompat.h"
#include "engine/scene/Routine.h"

namespace engine {

class Component;
class Time;

// Owns every started routine and resumes them in the order they were started.
class RoutineRunner {
public:
  explicit RoutineRunner(const Time& time);
  ~RoutineRunner();

  RoutineHandle Start(Routine routine, Component* owner);
  void Stop(RoutineHandle handle);
  void StopAll(const Component* owner);
  bool IsRunning(RoutineHandle handle) const;
  // Frame step 6: game-time, real-time, next-frame and until waits.
  void ResumeDue();
  // Frame step 10.
  void ResumeEndOfFrame();
  void StopEverything();
  size_t Count() const;

  // Called by the awaitables through detail::SuspendRunning.
  void SuspendCurrent(std::coroutine_handle<> h, WaitKind kind, double until, bool (*pred)(void*), void* ctx);
  const Time& time() const { return _time; }

private:
  struct Slot {
    uint64_t id;
    Component* owner;
    Routine::Handle root;
    std::coroutine_handle<> resume;
    WaitKind kind;
    double until;
    bool (*pred)(void*);
    void* ctx;
    uint64_t suspendedFrame;
    bool running;
    bool stopped;
  };
  void Resume(size_t index);
  void Finish(size_t index);
  void Compact();
  bool Due(const Slot& s, uint64_t frame) const;

  const Time& _time;
  std::vector<Slot> _slots;
  std::vector<size_t> _stack;  // indices of slots executing now, innermost last
  uint64_t _nextId = 1;
  bool _needsCompact = false;
};

}  // namespace engine
