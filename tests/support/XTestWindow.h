// Small Xlib fixtures for tests that need real windows: a display connection and a window
// made with a given visual, both released when they go out of scope.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

// An X display connection; null when no X server is reachable.
class TXTestDisplay {
public:
  TXTestDisplay();
  ~TXTestDisplay();
  TXTestDisplay(const TXTestDisplay&) = delete;
  TXTestDisplay& operator=(const TXTestDisplay&) = delete;

  Display* Get() const { return display_; }
  int Screen() const { return display_ ? DefaultScreen(display_) : 0; }
  Window Root() const { return RootWindow(display_, Screen()); }

private:
  Display* display_ = nullptr;
};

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
