// Opening X display connections in tests. Under Xvfb about one connection in fifty that is
// opened while another client connects is refused; tests open with a short bounded retry
// and say on stderr when they had to, so a server that is really gone still fails fast.
#pragma once

#include <X11/Xlib.h>

#include <functional>

// Calls `attempt` until it returns true, at most a few times 100 ms apart, reporting each
// refused attempt with `what`. Returns the last result.
bool RetryConnect(const char* what, const std::function<bool()>& attempt);

// XOpenDisplay(nullptr) with that retry; null when every attempt failed.
Display* OpenTestDisplay();
