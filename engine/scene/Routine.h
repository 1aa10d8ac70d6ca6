#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "engine/base/CoroutineCompat.h"

namespace engine {

// A frame-spanning routine: a C++20 coroutine that waits with `co_await` on the awaitables
// below and may `co_await` another Routine to run it to its end. Started by
// Component::StartRoutine (or Engine::StartRoutine); owned and resumed by the RoutineRunner.
class [[nodiscard]] Routine {
public:
  struct promise_type {
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto next = h.promise().continuation;
        return next ? next : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }

    // Frames come from size-class free lists, so routines started in steady play don't allocate.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : _h(h) {}
  Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (_h) _h.destroy();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (_h) _h.destroy();
  }

  bool valid() const { return bool(_h); }
  Handle Release() { return std::exchange(_h, {}); }

  // Awaiting a routine runs it as a child; the parent resumes when the child ends.
  bool await_ready() const noexcept { return !_h || _h.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
    _h.promise().continuation = parent;
    return _h;
  }
  void await_resume() {
    if (_h && _h.promise().exception) std::rethrow_exception(_h.promise().exception);
  }

private:
  Handle _h;
};

enum class WaitKind : uint8_t { None, GameTime, RealTime, NextFrame, EndOfFrame, Until };

namespace detail {
// Records what the running routine waits for; the runner resumes it when that holds.
void SuspendRunning(std::coroutine_handle<> h, WaitKind kind, double until, bool (*pred)(void*), void* ctx);
}  // namespace detail

struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const;
  void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const {
    detail::SuspendRunning(h, WaitKind::NextFrame, 0.0, nullptr, nullptr);
  }
  void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const {
    detail::SuspendRunning(h, WaitKind::EndOfFrame, 0.0, nullptr, nullptr);
  }
  void await_resume() const noexcept {}
};

// Checked once per frame with the other waits; ready at once if the condition already holds.
template <class Pred>
struct WaitUntil {
  Pred pred;
  explicit WaitUntil(Pred p) : pred(std::move(p)) {}
  bool await_ready() { return pred(); }
  void await_suspend(std::coroutine_handle<> h) {
    detail::SuspendRunning(h, WaitKind::Until, 0.0, [](void* self) { return static_cast<WaitUntil*>(self)->pred(); }, this);
  }
  void await_resume() const noexcept {}
};

// A handle to a started routine. Stale handles are harmless: ids are never reused.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

}  // namespace engine
