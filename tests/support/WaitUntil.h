// Waiting on a condition instead of sleeping for a guessed time: polls until the condition
// holds or a generous timeout passes (the timeout only turns a broken test into a failure).
#pragma once

#include <chrono>
#include <functional>

namespace WaterBasin::Testing {

// Polls `condition` every few milliseconds until it holds or `timeout` passes; returns
// whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace WaterBasin::Testing
