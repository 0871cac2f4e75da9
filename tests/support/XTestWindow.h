// A window made with a given visual for tests that need real windows, released when it goes
// out of scope (the display is the shared one of TestDisplay.h).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace WaterBasin::Testing {

// An unmapped (or mapped on request) window with its own colormap for `visual`.
class TXTestWindow {
public:
  TXTestWindow(Display* display, const XVisualInfo& visual, Window parent = 0, int width = 64,
               int height = 64);
  ~TXTestWindow();
  TXTestWindow(const TXTestWindow&) = delete;
  TXTestWindow& operator=(const TXTestWindow&) = delete;

  Window Get() const { return window_; }
  void Map();
  // Destroys the window now (the destructor then does nothing).
  void Destroy();

private:
  Display* display_;
  Window window_ = 0;
  Colormap colormap_ = 0;
};

// The default visual of the screen as an XVisualInfo.
XVisualInfo DefaultVisualInfo(Display* display, int screen);

}  // namespace WaterBasin::Testing
