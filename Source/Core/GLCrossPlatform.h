// The high-resolution counter used to time frames, ticks and simulation steps.
#pragma once

#include <cstdint>

namespace WaterBasin {

// Monotonic counter in nanoseconds (CLOCK_MONOTONIC); never goes backwards.
std::int64_t QueryPerformanceCounter();
// Ticks per second of QueryPerformanceCounter: 1e9.
std::int64_t QueryPerformanceFrequency();

}  // namespace WaterBasin
