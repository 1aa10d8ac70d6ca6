/*
 * Runs coroutines across frames, with one slot per started routine that remembers which handle to
 * resume and what it waits for. Resume sets tlRunner and pushes the slot's index on _stack, which
 * is how a wait inside the coroutine finds its slot. Slots are addressed by index because a
 * routine may start others and grow the vector. Finish destroys the frame at once but leaves the
 * empty slot for Compact, so indices in use stay valid.
 */
#include "engine/scene/RoutineRunner.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <string>

#include "engine/base/Log.h"
#include "engine/scene/Time.h"

namespace engine {
namespace {

thread_local RoutineRunner* tlRunner = nullptr;

// Size-class free lists for coroutine frames; frames above the largest class use the heap.
constexpr std::size_t kClassSize = 64;
constexpr std::size_t kClasses = 32;  // up to 2 KiB frames
// The link is written over the freed block itself, so the lists need no memory of their own.
struct FreeNode {
  FreeNode* next;
};
// Being per thread, the lists need no lock; a block joins the list of the thread that frees it.
thread_local std::array<FreeNode*, kClasses> tlFree{};

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  // Rounds up: 100 bytes gives class 2, a 128-byte block from tlFree[1]. 2048 bytes is class 32,
  // the last one pooled.
  const std::size_t cls = (size + kClassSize - 1) / kClassSize;
  if (cls == 0 || cls > kClasses) return ::operator new(size);
  if (FreeNode* n = tlFree[cls - 1]) {
    tlFree[cls - 1] = n->next;
    return n;
  }
  // Allocates the whole class size, not just the request, so the block can later serve any frame
  // of its class.
  return ::operator new(cls * kClassSize);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
  // Must match the computation in operator new, or a block would land in a list of larger frames.
  const std::size_t cls = (size + kClassSize - 1) / kClassSize;
  if (cls == 0 || cls > kClasses) {
    ::operator delete(p);
    return;
  }
  auto* n = static_cast<FreeNode*>(p);
  n->next = tlFree[cls - 1];
  tlFree[cls - 1] = n;
}

namespace detail {
void SuspendRunning(std::coroutine_handle<> h, WaitKind kind, double until, bool (*pred)(void*), void* ctx) {
  if (!tlRunner) {
    // Awaited outside any runner (a routine resumed by hand): nothing will resume it.
    Log::Error("Routine: wait outside a running routine is ignored");
    return;
  }
  tlRunner->SuspendCurrent(h, kind, until, pred, ctx);
}
}  // namespace detail

void WaitForSeconds::await_suspend(std::coroutine_handle<> h) const {
  // The deadline is absolute and fixed when the wait begins. Without a runner the 0.0 is never
  // used, since SuspendRunning returns early.
  const double now = tlRunner ? tlRunner->time().timeAsDouble() : 0.0;
  detail::SuspendRunning(h, WaitKind::GameTime, now + double(seconds), nullptr, nullptr);
}

void WaitForSecondsRealtime::await_suspend(std::coroutine_handle<> h) const {
  const double now = tlRunner ? tlRunner->time().realtimeAsDouble() : 0.0;
  detail::SuspendRunning(h, WaitKind::RealTime, now + double(seconds), nullptr, nullptr);
}

RoutineRunner::RoutineRunner(const Time& time) : _time(time) {
  _slots.reserve(64);
  _stack.reserve(8);
}

RoutineRunner::~RoutineRunner() { StopEverything(); }

RoutineHandle RoutineRunner::Start(Routine routine, Component* owner) {
  if (!routine.valid()) return {};
  const uint64_t id = _nextId++;
  _slots.push_back({id, owner, routine.Release(), {}, WaitKind::None, 0.0, nullptr, nullptr, 0, false, false});
  _slots.back().resume = _slots.back().root;
  // Runs the routine up to its first wait, so it may already be over when the caller gets the
  // handle.
  Resume(_slots.size() - 1);
  return {id};
}

void RoutineRunner::SuspendCurrent(std::coroutine_handle<> h, WaitKind kind, double until, bool (*pred)(void*),
                                   void* ctx) {
  if (_stack.empty()) {
    Log::Error("Routine: wait outside a running routine is ignored");
    return;
  }
  Slot& s = _slots[_stack.back()];
  // This may be a nested routine's handle rather than the root: the innermost one is resumed
  // directly, and its parent continues through the final awaiter.
  s.resume = h;
  s.kind = kind;
  s.until = until;
  s.pred = pred;
  s.ctx = ctx;
  // Due asks for a later frame, so even a wait of zero seconds lasts until the next one.
  s.suspendedFrame = _time.frameCount();
}

void RoutineRunner::Resume(size_t index) {
  // Saved and restored because a running routine can start another, and the outer one still needs
  // its runner for later waits.
  RoutineRunner* previous = tlRunner;
  tlRunner = this;
  _stack.push_back(index);
  {
    Slot& s = _slots[index];
    s.running = true;
    // Cleared first so that None after the resume means no new wait was recorded.
    s.kind = WaitKind::None;
    // Copied out because the slot reference may dangle once the routine runs.
    std::coroutine_handle<> h = s.resume;
    h.resume();
  }
  _stack.pop_back();
  tlRunner = previous;
  // The vector may have grown while the routine ran: index again.
  Slot& s = _slots[index];
  s.running = false;
  // An unfinished routine with no recorded wait would never be resumed, so it is ended here too.
  if (s.stopped || s.root.done() || s.kind == WaitKind::None) Finish(index);
}

void RoutineRunner::Finish(size_t index) {
  Slot& s = _slots[index];
  // An empty root means the slot was already finished.
  if (!s.root) return;
  // An exception that escapes the root routine is logged here and ends only that routine; the
  // frame loop doesn't see it.
  if (s.root.done() && s.root.promise().exception) {
    try {
      std::rethrow_exception(s.root.promise().exception);
    } catch (const std::exception& e) {
      Log::Error(std::string("Routine failed: ") + e.what());
    } catch (...) {
      Log::Error("Routine failed");
    }
  }
  s.root.destroy();
  s.root = {};
  s.stopped = true;
  _needsCompact = true;
}

void RoutineRunner::Stop(RoutineHandle handle) {
  if (!handle) return;
  for (size_t i = 0; i < _slots.size(); ++i) {
    Slot& s = _slots[i];
    if (s.id != handle.id || !s.root) continue;
    s.stopped = true;
    // A routine stopped while it runs (itself, or an outer one) ends when control returns to us.
    if (!s.running) Finish(i);
    return;
  }
}

void RoutineRunner::StopAll(const Component* owner) {
  // Finish leaves the slots in place, so walking by index stays valid.
  for (size_t i = 0; i < _slots.size(); ++i) {
    Slot& s = _slots[i];
    if (s.owner != owner || !s.root) continue;
    s.stopped = true;
    if (!s.running) Finish(i);
  }
}

bool RoutineRunner::IsRunning(RoutineHandle handle) const {
  if (!handle) return false;
  for (const Slot& s : _slots)
    if (s.id == handle.id) return s.root && !s.stopped;
  return false;
}

bool RoutineRunner::Due(const Slot& s, uint64_t frame) const {
  // These checks must precede the predicate: its context points into the suspended frame, which is
  // gone once root is empty.
  if (!s.root || s.stopped || s.running || s.suspendedFrame >= frame) return false;
  switch (s.kind) {
    case WaitKind::GameTime: return _time.timeAsDouble() + Time::kEpsilon >= s.until;
    case WaitKind::RealTime: return _time.realtimeAsDouble() + Time::kEpsilon >= s.until;
    case WaitKind::NextFrame: return true;
    case WaitKind::Until: return s.pred(s.ctx);
    // End-of-frame waits land here and are left to ResumeEndOfFrame.
    default: return false;
  }
}

void RoutineRunner::ResumeDue() {
  const uint64_t frame = _time.frameCount();
  const size_t count = _slots.size();  // routines started during this pass wait for their own waits
  for (size_t i = 0; i < count; ++i)
    if (Due(_slots[i], frame)) Resume(i);
  Compact();
}

void RoutineRunner::ResumeEndOfFrame() {
  const size_t count = _slots.size();
  for (size_t i = 0; i < count; ++i) {
    Slot& s = _slots[i];
    // The suspension frame is not compared, so a wait begun earlier in this frame ends now. A
    // routine that waits again during the pass is already behind the index and resumes in the next
    // pass.
    if (s.root && !s.stopped && !s.running && s.kind == WaitKind::EndOfFrame) Resume(i);
  }
  Compact();
}

void RoutineRunner::Compact() {
  // Erasing while a routine runs would shift the indices held in _stack.
  if (!_needsCompact || !_stack.empty()) return;
  std::erase_if(_slots, [](const Slot& s) { return !s.root; });
  _needsCompact = false;
}

void RoutineRunner::StopEverything() {
  for (size_t i = 0; i < _slots.size(); ++i) {
    if (_slots[i].root) {
      // Destroying a suspended coroutine runs the destructors of its live locals but none of its
      // remaining statements.
      _slots[i].root.destroy();
      _slots[i].root = {};
    }
  }
  _slots.clear();
}

size_t RoutineRunner::Count() const {
  // Leaves out emptied slots awaiting Compact and routines stopped while still running.
  return size_t(std::count_if(_slots.begin(), _slots.end(), [](const Slot& s) { return s.root && !s.stopped; }));
}

}  // namespace engine
