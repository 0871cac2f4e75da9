#include "TestDisplay.h"

#include <GL/glx.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace WaterBasin::Testing {

namespace {
constexpr int kAttempts = 5;
}

bool RetryConnect(const char* what, const std::function<bool()>& attempt) {
  for (int i = 1;; ++i) {
    if (attempt()) return true;
    if (i == kAttempts) return false;
    std::fprintf(stderr, "test: %s: the X server refused the connection, retrying (%d of %d)\n", what, i + 1,
                 kAttempts);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

Display* OpenTestDisplay() {
  Display* display = nullptr;
  RetryConnect("XOpenDisplay", [&] { return (display = XOpenDisplay(nullptr)) != nullptr; });
  return display;
}

Display* SharedTestDisplay() {
  static Display* const display = [] {
    Display* opened = OpenTestDisplay();
    if (opened == nullptr) return opened;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    if (XVisualInfo* visual = glXChooseVisual(opened, DefaultScreen(opened), attributes)) {
      // A context made once makes the driver load its rendering code too.
      if (GLXContext context = glXCreateContext(opened, visual, nullptr, True))
        glXDestroyContext(opened, context);
      XFree(visual);
    }
    return opened;
  }();
  return display;
}

}  // namespace WaterBasin::Testing
