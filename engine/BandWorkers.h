#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

namespace engine {

// A few threads that run one job together and return when all are done: the drawing of a frame
// split into bands of rows. The caller is the first of them, so one band needs no thread at all
// (and the browser, which has none, always runs one). Made once; a run starts no thread and
// allocates nothing.
class BandWorkers {
public:
  // The job of one run, called once on each thread (0 is the caller's).
  using Job = void (*)(void* context, int thread);

  // `threads` is clamped to 1..kMaxThreads.
  explicit BandWorkers(int threads);
  ~BandWorkers();
  BandWorkers(const BandWorkers&) = delete;
  BandWorkers& operator=(const BandWorkers&) = delete;

  static constexpr int kMaxThreads = 8;
  // The machine's hardware threads, up to 4: the frame is bound by memory, and more threads
  // mostly take cores from the rest of the machine. 1 where there are no threads.
  static int DefaultThreads();

  int threads() const { return _threads; }
  void Run(Job job, void* context);

private:
  struct Pool;
  int _threads = 1;
  std::unique_ptr<Pool> _pool;
};

}  // namespace engine
