// GLX pbuffers on the core interface or on GLX_SGIX_pbuffer.
#include "GLXPbuffer.h"

#include "../Framework/XErrorTrap.h"
#include "../Framework/SysUtils.h"

namespace WaterBasin {

namespace {

// T must be the exact function pointer type of the named call, as the cast checks nothing.
template <typename T>
T Resolve(const char* name) {
  return reinterpret_cast<T>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

const TGLXSGIXEntryPoints& GLXSGIXEntryPoints() {
  // Resolved once, on the first call, and kept for the whole process; a call that was null then
  // stays null.
  static const TGLXSGIXEntryPoints entryPoints = [] {
    TGLXSGIXEntryPoints e;
    e.ChooseFBConfig = Resolve<PFNGLXCHOOSEFBCONFIGSGIXPROC>("glXChooseFBConfigSGIX");
    e.GetFBConfigAttrib = Resolve<PFNGLXGETFBCONFIGATTRIBSGIXPROC>("glXGetFBConfigAttribSGIX");
    e.CreateContextWithConfig =
        Resolve<PFNGLXCREATECONTEXTWITHCONFIGSGIXPROC>("glXCreateContextWithConfigSGIX");
    e.CreatePbuffer = Resolve<PFNGLXCREATEGLXPBUFFERSGIXPROC>("glXCreateGLXPbufferSGIX");
    e.DestroyPbuffer = Resolve<PFNGLXDESTROYGLXPBUFFERSGIXPROC>("glXDestroyGLXPbufferSGIX");
    return e;
  }();
  return entryPoints;
}

TGLXPbufferPath AvailablePbufferPath() {
  // Core wins even where the SGIX pair is listed too. Complete() matters below because the SGIX
  // pointers are called without null checks.
  if (GLX_VERSION_1_3) return TGLXPbufferPath::Core;
  if (GLX_SGIX_pbuffer && GLX_SGIX_fbconfig && GLXSGIXEntryPoints().Complete())
    return TGLXPbufferPath::SGIX;
  return TGLXPbufferPath::Unavailable;
}

// The configuration must have been chosen through the interface that `path` names.
GLXDrawable CreateGLXPbuffer(Display* display, TGLXPbufferPath path, GLXFBConfig config,
                             int width, int height) {
  TXErrorTrap trap(display);
  GLXDrawable pbuffer = 0;
  if (path == TGLXPbufferPath::Core) {
    // Attribute and value pairs, ended by 0. GLX_LARGEST_PBUFFER False makes the request fail when
    // memory is short instead of yielding a smaller buffer.
    const int attribs[] = {GLX_PBUFFER_WIDTH,      width, GLX_PBUFFER_HEIGHT,  height,
                           GLX_PRESERVED_CONTENTS, True,  GLX_LARGEST_PBUFFER, False,
                           0};
    pbuffer = glXCreatePbuffer(display, config, attribs);
  } else if (path == TGLXPbufferPath::SGIX) {
    // Preserved contents and no smaller buffer are the defaults here. An attribute list is
    // left out on purpose: Mesa's client then sends a request whose size fields the server
    // reads from the wrong place (the pbuffer gets the size of the one made before).
    int attribs[] = {0};
    pbuffer = GLXSGIXEntryPoints().CreatePbuffer(display, config, static_cast<unsigned>(width),
                                                 static_cast<unsigned>(height), attribs);
  }
  // An id can come back before the server has judged the request, so a nonzero one proves nothing
  // until the errors are in.
  const int error = trap.Sync();
  if (pbuffer != 0 && error == 0) return pbuffer;
  // The refused id is given up while the trap is still set, so an error from destroying it is
  // caught as well; `error` already holds the code to report.
  if (pbuffer != 0) {
    DestroyGLXPbuffer(display, path, pbuffer);
    trap.Sync();
  }
  // With no X error, as when `path` is Unavailable and no call was made, the fixed text is used.
  throw EOSError(error ? XErrorText(display, error) : "the GLX pbuffer cannot be created");
}

// `path` must be the one the pbuffer was created with; Unavailable does nothing.
void DestroyGLXPbuffer(Display* display, TGLXPbufferPath path, GLXDrawable pbuffer) {
  if (path == TGLXPbufferPath::Core)
    glXDestroyPbuffer(display, pbuffer);
  else if (path == TGLXPbufferPath::SGIX)
    GLXSGIXEntryPoints().DestroyPbuffer(display, pbuffer);
}

// Sets no trap of its own, so the caller needs one around this call. Any path but SGIX takes the
// core call. The final True asks for direct rendering, and a null `shareWith` shares no objects.
GLXContext CreateGLXContextForConfig(Display* display, TGLXPbufferPath path,
                                     GLXFBConfig config, GLXContext shareWith) {
  if (path == TGLXPbufferPath::SGIX)
    return GLXSGIXEntryPoints().CreateContextWithConfig(display, config, GLX_RGBA_TYPE_SGIX,
                                                        shareWith, True);
  return glXCreateNewContext(display, config, GLX_RGBA_TYPE, shareWith, True);
}

}  // namespace WaterBasin
