// The GLX half of the OpenGL binding: the GLX entry points resolved by name, the GLX
// extension and version flags, and the binding that the GLX context class installs so that
// GL entry points are resolved with glXGetProcAddressARB.
//
// Include this header rather than <GL/glx.h>: the GLX headers define macros named like the
// flags below, and they are undefined here. It brings in Xlib and its macros (None, Bool,
// True...); a test file includes <gtest/gtest.h> before it, as Xlib's None clashes with gtest.
#pragma once

#include <GL/glx.h>

#include <string_view>

#include "../Base/OpenGL1x.h"

namespace WaterBasin {

#undef GLX_ARB_multisample
#undef GLX_EXT_swap_control
#undef GLX_MESA_swap_control
#undef GLX_SGI_swap_control
#undef GLX_ARB_get_proc_address
#undef GLX_SGIX_pbuffer
#undef GLX_SGIX_fbconfig
#undef GLX_VERSION_1_3

// (flag variable, name searched for); keep the order.
#define WB_GLX_EXTENSION_FLAGS(X) \
  X(GLX_ARB_multisample, "GLX_ARB_multisample") \
  X(GLX_EXT_swap_control, "GLX_EXT_swap_control") \
  X(GLX_MESA_swap_control, "GLX_MESA_swap_control") \
  X(GLX_SGI_swap_control, "GLX_SGI_swap_control") \
  X(GLX_ARB_get_proc_address, "GLX_ARB_get_proc_address") \
  X(GLX_SGIX_pbuffer, "GLX_SGIX_pbuffer ") \
  X(GLX_SGIX_fbconfig, "GLX_SGIX_fbconfig")

// The GLX flags, False until a GLX context re-binds and whenever another window system's
// binding is installed. GLX_ARB_get_proc_address belongs to the GL list as well (its value is
// replaced by the GLX test); repeating an extern declaration is harmless.
#define WB_DECLARE_FLAG(flag, name) extern bool flag;
WB_GLX_EXTENSION_FLAGS(WB_DECLARE_FLAG)
#undef WB_DECLARE_FLAG
// The display's GLX is 1.3 or later: framebuffer configurations and pbuffers are core.
extern bool GLX_VERSION_1_3;

// X(condition, name, result type, (parameters)), as for the GL table; ReadGLXCapabilities
// sets back to nil the entry points whose condition is False.
#define WB_GLX_ENTRY_POINTS(X) \
  X(true, glXQueryExtensionsString, const char*, (Display* dpy, int screen)) \
  X(GLX_VERSION_1_3, glXQueryContext, int, (Display* dpy, GLXContext ctx, int attribute, int* value)) \
  X(GLX_EXT_swap_control, glXSwapIntervalEXT, void, (Display* dpy, GLXDrawable drawable, int interval)) \
  X(GLX_MESA_swap_control, glXSwapIntervalMESA, int, (unsigned int interval)) \
  X(GLX_MESA_swap_control, glXGetSwapIntervalMESA, int, ()) \
  X(GLX_SGI_swap_control, glXSwapIntervalSGI, int, (int interval)) \
  X(GLX_VERSION_1_3, glXCreatePbuffer, GLXPbuffer, (Display* dpy, GLXFBConfig config, const int* attribList)) \
  X(GLX_VERSION_1_3, glXDestroyPbuffer, void, (Display* dpy, GLXPbuffer pbuf)) \
  X(GLX_VERSION_1_3, glXQueryDrawable, void, (Display* dpy, GLXDrawable draw, int attribute, unsigned int* value))

// The GLX entry points belong to the binding's table, beside the GL ones.
namespace OpenGL1x {
#define WB_DECLARE_ENTRY_POINT(condition, name, result, params) \
  using PFN_##name = result(*) params;              \
  extern PFN_##name name;
WB_GLX_ENTRY_POINTS(WB_DECLARE_ENTRY_POINT)
#undef WB_DECLARE_ENTRY_POINT
}  // namespace OpenGL1x

// The binding of GLX; UseGLXBinding installs it (SetWindowSystemBinding).
const TGLWindowSystemBinding& GLXBinding();
void UseGLXBinding();

// Resolves the GLX entry points (needs no current context).
void LoadGLXEntryPoints();
// The GLX flags from the current display and screen (all False when no context is current).
void ReadGLXCapabilities();
// The same for a given display and screen; needs no context (GLX answers without one). Entry
// points of what the display does not offer become nil.
void ReadGLXCapabilities(Display* display, int screen);
// The GLX flags from an extension string (plain containment).
void SetGLXExtensionFlags(std::string_view extensions);

}  // namespace WaterBasin
