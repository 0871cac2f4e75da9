// The EGL half of the OpenGL binding: the EGL extension flags and the binding that the EGL
// context class installs, so that GL entry points are resolved with eglGetProcAddress. While
// it is installed the GLX flags and entry points stay False and nil.
#pragma once

#include <string>
#include <string_view>

#include "../Base/OpenGL1x.h"
#include "EGLHeaders.h"

namespace WaterBasin {

#undef EGL_EXT_platform_base
#undef EGL_MESA_platform_surfaceless
#undef EGL_EXT_platform_device
#undef EGL_EXT_device_enumeration
#undef EGL_KHR_create_context
#undef EGL_KHR_surfaceless_context

// (flag variable, name searched for). The first four are client extensions (of EGL itself),
// the others belong to a display.
#define WB_EGL_EXTENSION_FLAGS(X) \
  X(EGL_EXT_platform_base, "EGL_EXT_platform_base") \
  X(EGL_MESA_platform_surfaceless, "EGL_MESA_platform_surfaceless") \
  X(EGL_EXT_platform_device, "EGL_EXT_platform_device") \
  X(EGL_EXT_device_enumeration, "EGL_EXT_device_enumeration") \
  X(EGL_KHR_create_context, "EGL_KHR_create_context") \
  X(EGL_KHR_surfaceless_context, "EGL_KHR_surfaceless_context")

#define WB_DECLARE_FLAG(flag, name) extern bool flag;
WB_EGL_EXTENSION_FLAGS(WB_DECLARE_FLAG)
#undef WB_DECLARE_FLAG

// The binding of EGL; UseEGLBinding installs it (SetWindowSystemBinding).
const TGLWindowSystemBinding& EGLBinding();
void UseEGLBinding();

// The EGL flags from the client extensions and those of `display` (EGL_NO_DISPLAY: the
// client extensions only). Needs no current context.
void ReadEGLCapabilities(EGLDisplay display);
// `name` is a whole word of `extensions` (EGL names are never prefixes of the list's words,
// but the client and display lists are joined, so every occurrence is looked at).
bool HasEGLExtension(std::string_view extensions, std::string_view name);
// The EGL flags from an extension string.
void SetEGLExtensionFlags(std::string_view extensions);
// "EGL_BAD_ALLOC (0x3003)" and the like.
std::string EGLErrorText(EGLint error);

}  // namespace WaterBasin
