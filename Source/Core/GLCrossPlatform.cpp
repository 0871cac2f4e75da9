// The high-resolution counter: the monotonic clock in nanoseconds.
#include "GLCrossPlatform.h"

#include <ctime>

namespace WaterBasin {

std::int64_t QueryPerformanceCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t QueryPerformanceFrequency() { return 1'000'000'000; }

}  // namespace WaterBasin
