// What the bench programs share: wall-clock seconds, the load average they print beside their
// figures (a shared machine's figures mean little without it), and waiting for a window.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <fstream>
#include <string>

#include "Framework/Application.h"

namespace WaterBasin::Bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The 1, 5 and 15 minute load averages, as the system prints them.
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Handles messages until the window can be seen, or gives up after `tries` rounds.
inline bool WaitUntilViewable(Display* display, Window window, int tries) {
  for (int i = 0; i < tries; ++i) {
    Application->ProcessMessages();
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) return true;
    XSync(display, False);
  }
  return false;
}

}  // namespace WaterBasin::Bench
