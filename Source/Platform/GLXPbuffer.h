// Off-screen GLX drawables (pbuffers) on either interface a display may offer: GLX 1.3 core
// (glXCreatePbuffer) or, on older servers, the GLX_SGIX_pbuffer and GLX_SGIX_fbconfig pair.
// Both take the same framebuffer-configuration attributes; only the calls differ.
#pragma once

#include <X11/Xlib.h>

#include "GLXBinding.h"

namespace WaterBasin {

enum class TGLXPbufferPath { Unavailable, Core, SGIX };

// The SGIX calls, resolved by name the first time they are asked for. A member is null when
// the library does not export it.
struct TGLXSGIXEntryPoints {
  PFNGLXCHOOSEFBCONFIGSGIXPROC ChooseFBConfig = nullptr;
  PFNGLXGETFBCONFIGATTRIBSGIXPROC GetFBConfigAttrib = nullptr;
  PFNGLXCREATECONTEXTWITHCONFIGSGIXPROC CreateContextWithConfig = nullptr;
  PFNGLXCREATEGLXPBUFFERSGIXPROC CreatePbuffer = nullptr;
  PFNGLXDESTROYGLXPBUFFERSGIXPROC DestroyPbuffer = nullptr;

  bool Complete() const {
    return ChooseFBConfig && GetFBConfigAttrib && CreateContextWithConfig && CreatePbuffer &&
           DestroyPbuffer;
  }
};
const TGLXSGIXEntryPoints& GLXSGIXEntryPoints();

// The interface the display offers, from the GLX flags last read for it
// (ReadGLXCapabilities): the core one from GLX 1.3 on, else the SGIX pair when both
// extensions are listed and their calls resolve, else Unavailable.
TGLXPbufferPath AvailablePbufferPath();

// A pbuffer of width x height (both > 0) with preserved contents, never a smaller one.
// Raises EOSError with the X error text when the server refuses it.
GLXDrawable CreateGLXPbuffer(Display* display, TGLXPbufferPath path, GLXFBConfig config,
                             int width, int height);
void DestroyGLXPbuffer(Display* display, TGLXPbufferPath path, GLXDrawable pbuffer);
// A native RGBA context for a configuration, through the interface of `path`; null when
// GLX refuses (the caller's error trap has the X error).
GLXContext CreateGLXContextForConfig(Display* display, TGLXPbufferPath path,
                                     GLXFBConfig config, GLXContext shareWith);

}  // namespace WaterBasin
