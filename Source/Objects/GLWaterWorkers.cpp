// The water step's worker threads.
#include "GLWaterWorkers.h"

namespace WaterBasin {

TGLWaterWorkers::TGLWaterWorkers(int threads) {
  if (threads <= 0) return;
  threads_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

TGLWaterWorkers::~TGLWaterWorkers() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  // The flag is set under the mutex first, so a worker between its predicate check and its sleep
  // cannot miss this wake-up.
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void TGLWaterWorkers::Run(int count, TJob job, void* context) {
  if (count <= 0) return;
  std::uint32_t generation;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    generation = ++generation_;
    count_ = count;
    job_ = job;
    context_ = context;
    done_.store(0, std::memory_order_relaxed);
    // Stored last, with release: a thread that acquires this ticket also sees done_ back at zero.
    // Generation 3 gives 0x300000000, whose low half is job number 0.
    ticket_.store(static_cast<std::uint64_t>(generation) << 32, std::memory_order_release);
  }
  if (!threads_.empty()) wake_.notify_all();
  TakeJobs(generation, count, job, context);
  std::unique_lock<std::mutex> lock(mutex_);
  // The caller can run out of numbers while workers are still inside jobs, so context must stay
  // valid until this wait ends.
  finished_.wait(lock, [&] { return done_.load(std::memory_order_acquire) == count_; });
}

void TGLWaterWorkers::TakeJobs(std::uint32_t generation, int count, TJob job, void* context) {
  std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<std::uint32_t>(ticket >> 32) != generation) return;
    const auto index = static_cast<std::uint32_t>(ticket);
    if (index >= static_cast<std::uint32_t>(count)) return;
    // A failed exchange reloads ticket, so the loop checks generation and index again before
    // retrying. Since index is below count, adding 1 cannot carry into the generation half.
    if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                       std::memory_order_acquire))
      continue;
    job(context, static_cast<int>(index));
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
      // Taking the lock orders the notification after the caller's check of the predicate.
      const std::lock_guard<std::mutex> lock(mutex_);
      finished_.notify_one();
    }
    ticket = ticket_.load(std::memory_order_acquire);
  }
}

void TGLWaterWorkers::WorkerLoop() {
  // Zero matches the initial generation_, so a new thread sleeps until the first run; one that
  // starts after Run has raised it to 1 joins in at once.
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t generation;
    int count;
    TJob job;
    void* context;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      generation = seen = generation_;
      count = count_;
      job = job_;
      context = context_;
    }
    // The ticket tells whether this run is still on; a later one is left to its own wake-up.
    TakeJobs(generation, count, job, context);
  }
}

}  // namespace WaterBasin
