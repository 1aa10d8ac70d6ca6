#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

namespace engine {

// A few threads that share out one job's parts and return when all are done: the drawing of
// a frame split into bands of rows. The caller takes parts too, so one thread needs no other
// (and the browser, which has none, always runs one), and a worker the machine is slow to give
// a core only takes fewer parts: the run waits for its parts, never for a thread. Made once;
// a run starts no thread and allocates nothing.
class BandWorkers {
public:
  // One part of a run, on one of the threads (0 is the caller's).
  using Job = void (*)(void* context, int part, int thread);

  // `threads` is clamped to 1..kMaxThreads.
  explicit BandWorkers(int threads);
  ~BandWorkers();
  BandWorkers(const BandWorkers&) = delete;
  BandWorkers& operator=(const BandWorkers&) = delete;

  static constexpr int kMaxThreads = 8;
  static constexpr int kMaxParts = 0xFFFF;
  // The machine's hardware threads, up to 6: beyond that a frame bound by memory gains little,
  // and the threads take cores from the rest of the machine. 1 where there are no threads.
  static int DefaultThreads();

  int threads() const { return _threads; }
  // Calls job(context, part, thread) once for every part in [0, parts) (at most kMaxParts).
  // Between the runs of one frame the workers spin briefly for the next, which is due soon.
  void Run(Job job, void* context, int parts);
  // No run is due soon (the frame is finished): the workers sleep at once instead of spinning,
  // so a still picture costs no CPU. The next Run wakes them.
  void Rest();

private:
  struct Pool;
  int _threads = 1;
  std::unique_ptr<Pool> _pool;
};

}  // namespace engine
