// Owners for what Xlib, Xft and fontconfig hand out: each frees its resource with the
// matching call when it goes out of scope, so no return or exception path leaks it.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>

#include <memory>

namespace WaterBasin {

// A deleter calling a library's one-argument release function.
template <auto Release>
struct TReleaseWith {
  template <class T>
  void operator()(T* p) const noexcept {
    if (p != nullptr) Release(p);
  }
};

// A deleter calling a release function that also takes the connection the resource was made on.
template <auto Release>
struct TReleaseOn {
  Display* display = nullptr;
  template <class T>
  void operator()(T* p) const noexcept {
    if (p != nullptr) Release(display, p);
  }
};

// Memory that Xlib allocates for the caller and that XFree releases: XGetVisualInfo and
// glXChooseVisual results, XQueryTree children, XAllocSizeHints, text property values.
template <class T>
using TXMemory = std::unique_ptr<T, TReleaseWith<&XFree>>;
using TFcPatternOwner = std::unique_ptr<FcPattern, TReleaseWith<&FcPatternDestroy>>;
using TXftDrawOwner = std::unique_ptr<XftDraw, TReleaseWith<&XftDrawDestroy>>;

// Resources released through the connection they were made on.
using TXftFontDeleter = TReleaseOn<&XftFontClose>;
using TXftFontOwner = std::unique_ptr<XftFont, TXftFontDeleter>;
using TXGCDeleter = TReleaseOn<&XFreeGC>;
using TXGCOwner = std::unique_ptr<std::remove_pointer_t<GC>, TXGCDeleter>;

}  // namespace WaterBasin
