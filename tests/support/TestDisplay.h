// Opening X display connections in tests. Under Xvfb about one connection in fifty that is
// opened while another client connects is refused; tests open with a short bounded retry
// and say on stderr when they had to, so a server that is really gone still fails fast.
#pragma once

#include <X11/Xlib.h>

#include <functional>

namespace WaterBasin::Testing {

// Calls `attempt` until it returns true, at most a few times 100 ms apart, reporting each
// refused attempt with `what`. Returns the last result.
bool RetryConnect(const char* what, const std::function<bool()>& attempt);

// XOpenDisplay(nullptr) with that retry; null when every attempt failed.
Display* OpenTestDisplay();

// The test program's one display connection for its windows and GL contexts, opened with
// that retry at the first call; null when the server refused it. The first call also loads the
// GL driver (a GLX context is made once) and keeps the driver module loaded until the process
// ends, so that the driver's process-lifetime blocks are attributed to it (and suppressed)
// rather than to an unloaded, unnamed module. The connection closes at exit, before the leak
// checker runs, so that the driver's threads have ended by then. Tests whose GL work goes
// through another connection (an application's) call it for the driver alone.
Display* SharedTestDisplay();

}  // namespace WaterBasin::Testing
