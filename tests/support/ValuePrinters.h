// How GoogleTest prints the engine's value types in a failed check: by their fields, never as
// a dump of bytes. Found by argument-dependent lookup, so a test that compares one of these
// types includes this header. Header only: the programs that use the engine and nothing else
// include it too.
#pragma once

#include <ostream>

#include "Framework/Bitmaps.h"
#include "Framework/Sets.h"
#include "Framework/Types.h"
#include "Core/GLContext.h"
#include "Platform/GLPlatform.h"

namespace WaterBasin {

inline void PrintTo(const TPoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }

inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "Rect(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

inline void PrintTo(TPixelFormat format, std::ostream* os) {
  *os << (format == pf24bit ? "pf24bit" : format == pf32bit ? "pf32bit" : "TPixelFormat(?)");
}

// The ordinals of the values in the set: "{0, 3}".
template <typename E>
void PrintTo(const TSet<E>& set, std::ostream* os) {
  *os << "{";
  const char* separator = "";
  for (unsigned bit = 0; bit < 64; ++bit) {
    if ((set.Bits() >> bit & 1u) == 0) continue;
    *os << separator << bit;
    separator = ", ";
  }
  *os << "}";
}

inline void PrintTo(const TGLOutputDevice& d, std::ostream* os) {
  *os << "device(display " << d.display << ", drawable " << d.window << ")";
}

inline void PrintTo(TGLPlatform platform, std::ostream* os) {
  switch (platform) {
    case TGLPlatform::Auto: *os << "Auto"; return;
    case TGLPlatform::GLX: *os << "GLX"; return;
    case TGLPlatform::EGL: *os << "EGL"; return;
  }
  *os << "TGLPlatform(" << static_cast<int>(platform) << ")";
}

// A context (printed through the smart pointer that owns it) by its state.
inline void PrintTo(const TGLContext& c, std::ostream* os) {
  *os << "context(" << (c.IsValid() ? "created" : "not created") << (c.Active() ? ", active" : "")
      << ")";
}

}  // namespace WaterBasin
