// A fixed set of worker threads that run numbered jobs together with the calling thread.
//
// The threads are started once, when the set is made, and sleep between runs. A run hands
// out the job numbers 0 .. count - 1 one at a time; the caller takes numbers as well, so a
// run completes even while the workers are slow to wake. Nothing is allocated per run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace WaterBasin {

class TGLWaterWorkers {
public:
  using TJob = void (*)(void* context, int index);

  // Starts `threads` worker threads (none when threads <= 0).
  explicit TGLWaterWorkers(int threads);
  // Wakes the workers, lets them finish and joins them.
  ~TGLWaterWorkers();
  TGLWaterWorkers(const TGLWaterWorkers&) = delete;
  TGLWaterWorkers& operator=(const TGLWaterWorkers&) = delete;

  int Threads() const { return static_cast<int>(threads_.size()); }

  // Runs job(context, i) once for every i in 0 .. count - 1 and returns when all have
  // returned. The jobs must not throw. Not to be called from two threads at once.
  void Run(int count, TJob job, void* context);

private:
  void WorkerLoop();
  // Takes job numbers of run `generation` and runs them until none is left.
  void TakeJobs(std::uint32_t generation, int count, TJob job, void* context);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  // Generation in the high half, the next job number in the low half: a worker that wakes
  // late cannot take a number of a later run for the job it read earlier.
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<int> done_{0};
  std::uint32_t generation_ = 0;  // guarded by mutex_
  // The current run, guarded by mutex_.
  int count_ = 0;
  TJob job_ = nullptr;
  void* context_ = nullptr;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace WaterBasin
