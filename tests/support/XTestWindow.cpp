/*
 * Creates an X window for a chosen visual along with a colormap to match, and releases both on
 * destruction. Xlib queues requests, so construction, mapping and final teardown end in XSync,
 * which waits until the server has processed them.
 */
#include "XTestWindow.h"

#include <stdexcept>

namespace WaterBasin::Testing {

TXTestWindow::TXTestWindow(Display* display, const XVisualInfo& visual, Window parent, int width,
                           int height)
    : display_(display) {
  const Window root = RootWindow(display, visual.screen);
  colormap_ = XCreateColormap(display, root, visual.visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = colormap_;
  // A window whose depth differs from its parent's cannot inherit the parent's border; without an
  // explicit border pixel the server would answer BadMatch.
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  window_ = XCreateWindow(display, parent ? parent : root, 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, visual.depth, InputOutput,
                          visual.visual, CWColormap | CWBorderPixel | CWBackPixel, &attributes);
  if (!window_) throw std::runtime_error("XCreateWindow failed");
  XSync(display, False);
}

TXTestWindow::~TXTestWindow() {
  Destroy();
  if (colormap_) XFreeColormap(display_, colormap_);
  XSync(display_, False);
}

void TXTestWindow::Map() {
  XMapWindow(display_, window_);
  XSync(display_, False);
}

void TXTestWindow::Destroy() {
  if (window_) XDestroyWindow(display_, window_);
  // Zero marks the window as gone, so a repeated call or the destructor does not destroy the same
  // id twice.
  window_ = 0;
}

XVisualInfo DefaultVisualInfo(Display* display, int screen) {
  XVisualInfo templ{};
  templ.visualid = XVisualIDFromVisual(DefaultVisual(display, screen));
  templ.screen = screen;
  int count = 0;
  XVisualInfo* list = XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &templ, &count);
  if (!list || count == 0) throw std::runtime_error("no default visual");
  XVisualInfo result = list[0];
  XFree(list);
  return result;
}

}  // namespace WaterBasin::Testing
