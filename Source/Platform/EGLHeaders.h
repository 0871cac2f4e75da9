// The EGL headers, for the EGL files of this folder. egl.h names its context handle type
// EGLContext, which inside namespace WaterBasin is the engine's context exception: the
// handle type is EGLContextHandle here. EGL_NO_CONTEXT names the handle type unqualified
// and so means the exception inside the namespace: use kNoEGLContext.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace WaterBasin {

using EGLContextHandle = ::EGLContext;
inline constexpr EGLContextHandle kNoEGLContext = nullptr;

}  // namespace WaterBasin
