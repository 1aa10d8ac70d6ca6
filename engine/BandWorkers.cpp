#include "engine/BandWorkers.h"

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
void BandWorkers::Run(Job job, void* context) { job(context, 0); }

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
// worker waits this many pauses for the next before it sleeps.
constexpr int kSpins = 20000;

}  // namespace

struct BandWorkers::Pool {
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable wake;
  std::atomic<uint64_t> generation{0};
  std::atomic<int> pending{0};
  bool stop = false;  // under mutex
  Job job = nullptr;
  void* context = nullptr;

  void Work(int thread) {
    uint64_t seen = 0;
    for (;;) {
      int spins = 0;
      while (generation.load(std::memory_order_acquire) == seen && spins < kSpins) {
        Pause();
        ++spins;
      }
      if (generation.load(std::memory_order_acquire) == seen) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stop || generation.load(std::memory_order_acquire) != seen; });
        if (stop) return;
      }
      seen = generation.load(std::memory_order_acquire);
      job(context, thread);
      pending.fetch_sub(1, std::memory_order_acq_rel);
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
  return std::clamp(int(n), 1, 4);
}

void BandWorkers::Run(Job job, void* context) {
  if (_threads == 1) {
    job(context, 0);
    return;
  }
  Pool& p = *_pool;
  p.job = job;
  p.context = context;
  p.pending.store(_threads - 1, std::memory_order_relaxed);
  {
    // Under the lock, so a worker between its last look and its sleep cannot miss it.
    std::lock_guard lock(p.mutex);
    p.generation.fetch_add(1, std::memory_order_release);
  }
  p.wake.notify_all();
  job(context, 0);
  for (int spins = 0; p.pending.load(std::memory_order_acquire) != 0; ++spins) {
    // A worker the machine has not given a core yet: let it have this one.
    if (spins > 2000) std::this_thread::yield();
    else Pause();
  }
}

#endif

}  // namespace engine
