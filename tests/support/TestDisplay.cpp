#include "TestDisplay.h"

#include <GL/glx.h>
#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace WaterBasin::Testing {

namespace {
constexpr int kAttempts = 5;

Display* sharedDisplay = nullptr;

// A reference of our own to every loaded GL driver module (Mesa's are named *_dri.so), never
// given back: the module stays mapped after the connection that loaded it has closed.
void HoldGLDriverModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.ends_with("_dri.so")) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
        return 0;
      },
      nullptr);
}

// At exit, before the leak checker stops the process to scan it: closing the connection
// makes the driver release its screen, whose rasteriser, compute and shader-cache threads it
// stops and joins. Left open, those threads were still there when the checker suspended
// every thread, while the driver's own exit handler was ending the shader-cache thread.
void CloseSharedTestDisplay() {
  if (sharedDisplay == nullptr) return;
  if (glXGetCurrentDisplay() == sharedDisplay) glXMakeCurrent(sharedDisplay, None, nullptr);
  XCloseDisplay(sharedDisplay);
  sharedDisplay = nullptr;
}
}  // namespace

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
  static const bool opened = [] {
    sharedDisplay = OpenTestDisplay();
    if (sharedDisplay == nullptr) return false;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    if (XVisualInfo* visual = glXChooseVisual(sharedDisplay, DefaultScreen(sharedDisplay), attributes)) {
      // A context made once makes the driver load its rendering code too.
      if (GLXContext context = glXCreateContext(sharedDisplay, visual, nullptr, True))
        glXDestroyContext(sharedDisplay, context);
      XFree(visual);
    }
    HoldGLDriverModules();
    // Registered after the driver's own exit handlers (the driver registered them while loading),
    // so it runs before them.
    std::atexit(CloseSharedTestDisplay);
    return true;
  }();
  return opened ? sharedDisplay : nullptr;
}

}  // namespace WaterBasin::Testing
