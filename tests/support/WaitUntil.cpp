/*
 * Polls on the calling thread against a steady-clock deadline, testing the condition before the
 * clock, so a zero timeout still checks once.
 */
#include "WaitUntil.h"

#include <thread>

namespace WaterBasin::Testing {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace WaterBasin::Testing
