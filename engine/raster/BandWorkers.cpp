#include "engine/raster/BandWorkers.h"

#include <algorithm>

#if !defined(__EMSCRIPTEN__)
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#endif

namespace engine {

#if defined(__EMSCRIPTEN__)

struct BandWorkers::Pool {};

BandWorkers::BandWorkers(int) : _threads(1) {}
BandWorkers::~BandWorkers() = default;
int BandWorkers::DefaultThreads() { return 1; }
void BandWorkers::Run(Job job, void* context, int parts) {
  for (int i = 0; i < parts; ++i) job(context, i, 0);
}
void BandWorkers::Rest() {}

#else

namespace {

inline void Pause() {
#if defined(__SSE2__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// A frame runs several jobs close together (each time SDL itself must draw in between): a
// worker waits this many pauses (tens of microseconds) for the next before it sleeps, unless
// the frame is over. Longer spins cost more CPU over all threads than the wake-ups they save.
constexpr int kSpins = 2000;

// The run's ticket: its number, its count of parts and the next part to take, in one word, so
// a thread takes a part of the run it saw or none.
constexpr uint64_t Ticket(uint64_t run, uint64_t parts, uint64_t next) { return run << 32 | parts << 16 | next; }
constexpr uint32_t RunOf(uint64_t t) { return uint32_t(t >> 32); }
constexpr int PartsOf(uint64_t t) { return int((t >> 16) & 0xFFFF); }
constexpr int NextOf(uint64_t t) { return int(t & 0xFFFF); }

}  // namespace

struct BandWorkers::Pool {
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable wake;
  std::atomic<uint64_t> ticket{0};
  std::atomic<int> done{0};
  std::atomic<bool> resting{false};
  bool stop = false;  // under mutex
  Job job = nullptr;
  void* context = nullptr;

  // Takes and runs parts of the run `run` while there are any.
  void Take(uint32_t run, int thread) {
    uint64_t t = ticket.load(std::memory_order_acquire);
    while (RunOf(t) == run && NextOf(t) < PartsOf(t)) {
      if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      job(context, NextOf(t), thread);
      done.fetch_add(1, std::memory_order_release);
      t = ticket.load(std::memory_order_acquire);
    }
  }

  void Work(int thread) {
    uint32_t seen = 0;
    for (;;) {
      int spins = 0;
      while (RunOf(ticket.load(std::memory_order_acquire)) == seen && spins < kSpins &&
             !resting.load(std::memory_order_relaxed)) {
        Pause();
        ++spins;
      }
      if (RunOf(ticket.load(std::memory_order_acquire)) == seen) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stop || RunOf(ticket.load(std::memory_order_acquire)) != seen; });
        if (stop) return;
      }
      seen = RunOf(ticket.load(std::memory_order_acquire));
      Take(seen, thread);
    }
  }
};

BandWorkers::BandWorkers(int threads) : _threads(std::clamp(threads, 1, kMaxThreads)) {
  if (_threads == 1) return;
  _pool = std::make_unique<Pool>();
  try {
    for (int i = 1; i < _threads; ++i) _pool->threads.emplace_back([pool = _pool.get(), i] { pool->Work(i); });
  } catch (const std::exception&) {
    // No more threads to be had: the bands run on those there are.
    _threads = int(_pool->threads.size()) + 1;
  }
}

BandWorkers::~BandWorkers() {
  if (!_pool) return;
  {
    std::lock_guard lock(_pool->mutex);
    _pool->stop = true;
  }
  _pool->wake.notify_all();
  for (std::thread& t : _pool->threads) t.join();
}

int BandWorkers::DefaultThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(int(n), 1, 6);
}

void BandWorkers::Run(Job job, void* context, int parts) {
  parts = std::clamp(parts, 0, kMaxParts);
  if (_threads == 1 || parts <= 1) {
    for (int i = 0; i < parts; ++i) job(context, i, 0);
    return;
  }
  Pool& p = *_pool;
  p.job = job;
  p.context = context;
  p.done.store(0, std::memory_order_relaxed);
  p.resting.store(false, std::memory_order_relaxed);
  uint32_t run = RunOf(p.ticket.load(std::memory_order_relaxed)) + 1;
  if (run == 0) run = 1;  // 0 is what a worker has seen before the first run
  {
    // Under the lock, so a worker between its last look and its sleep cannot miss it.
    std::lock_guard lock(p.mutex);
    p.ticket.store(Ticket(run, uint64_t(parts), 0), std::memory_order_release);
  }
  p.wake.notify_all();
  p.Take(run, 0);
  for (int spins = 0; p.done.load(std::memory_order_acquire) != parts; ++spins) {
    // A part still being drawn on a thread the machine has taken away: let it have this core.
    if (spins > 2000) std::this_thread::yield();
    else Pause();
  }
}

void BandWorkers::Rest() {
  if (_pool) _pool->resting.store(true, std::memory_order_relaxed);
}

#endif

}  // namespace engine
