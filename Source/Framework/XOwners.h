// Owners for what Xlib, Xft and fontconfig hand out: each frees its resource with the
// matching call when it goes out of scope, so no return or exception path leaks it.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>

#include <memory>

// Memory that Xlib allocates for the caller and that XFree releases: XGetVisualInfo and
// glXChooseVisual results, XQueryTree children, XAllocSizeHints, text property values.
struct TXFreeDeleter {
  void operator()(void* p) const noexcept {
    if (p != nullptr) XFree(p);
  }
};
template <class T>
using TXMemory = std::unique_ptr<T, TXFreeDeleter>;

struct TFcPatternDeleter {
  void operator()(FcPattern* p) const noexcept {
    if (p != nullptr) FcPatternDestroy(p);
  }
};
using TFcPatternOwner = std::unique_ptr<FcPattern, TFcPatternDeleter>;

// Resources released through the connection they were made on.
struct TXftFontDeleter {
  Display* display = nullptr;
  void operator()(XftFont* f) const noexcept {
    if (f != nullptr) XftFontClose(display, f);
  }
};
using TXftFontOwner = std::unique_ptr<XftFont, TXftFontDeleter>;

struct TXftDrawDeleter {
  void operator()(XftDraw* d) const noexcept {
    if (d != nullptr) XftDrawDestroy(d);
  }
};
using TXftDrawOwner = std::unique_ptr<XftDraw, TXftDrawDeleter>;

struct TXGCDeleter {
  Display* display = nullptr;
  void operator()(GC gc) const noexcept {
    if (gc != nullptr) XFreeGC(display, gc);
  }
};
using TXGCOwner = std::unique_ptr<std::remove_pointer_t<GC>, TXGCDeleter>;
