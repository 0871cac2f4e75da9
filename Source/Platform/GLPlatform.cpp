// The choice of window system: GLX when DISPLAY names a display, EGL otherwise, or as asked.
#include "GLPlatform.h"

#include <cstdlib>

#include "GLEGLContext.h"
#include "GLGLXContext.h"

namespace WaterBasin {

TGLPlatform UseGLPlatform(TGLPlatform platform) {
  if (platform == TGLPlatform::Auto) {
    const char* display = std::getenv("DISPLAY");
    platform = display && *display ? TGLPlatform::GLX : TGLPlatform::EGL;
  }
  if (platform == TGLPlatform::GLX) {
    UnregisterContextClass(&NewEGLContext);
    RegisterGLXContextClass();
  } else {
    UnregisterContextClass(&NewGLXContext);
    RegisterEGLContextClass();
  }
  return platform;
}

}  // namespace WaterBasin
