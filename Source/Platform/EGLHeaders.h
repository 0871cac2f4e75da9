// The EGL headers, for the EGL files of this folder. egl.h names its context handle type
// EGLContext, which is the name of the engine's context exception: the handle type is called
// EGLContextHandle while the headers are read, and the name is given back afterwards. Use
// kNoEGLContext, not EGL_NO_CONTEXT.
#pragma once

#define EGLContext EGLContextHandle
#include <EGL/egl.h>
#include <EGL/eglext.h>
namespace WaterBasin {

#undef EGLContext

// EGL_NO_CONTEXT names the type EGLContext when it is used: this stands for it.
inline constexpr EGLContextHandle kNoEGLContext = nullptr;

}  // namespace WaterBasin
