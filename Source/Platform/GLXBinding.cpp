// The GLX half of the OpenGL binding: GLX entry points, extension and version flags.
#include "GLXBinding.h"

#include "../Base/ExtensionFlags.h"

namespace WaterBasin {

// The GLX list minus GLX_ARB_get_proc_address, which is defined with the GL list.
bool GLX_ARB_multisample = false, GLX_EXT_swap_control = false, GLX_MESA_swap_control = false,
     GLX_SGI_swap_control = false, GLX_SGIX_pbuffer = false, GLX_SGIX_fbconfig = false;
bool GLX_VERSION_1_3 = false;

namespace OpenGL1x {
#define WB_DEFINE_ENTRY_POINT(condition, name, result, params) PFN_##name name = nullptr;
WB_GLX_ENTRY_POINTS(WB_DEFINE_ENTRY_POINT)
#undef WB_DEFINE_ENTRY_POINT
}  // namespace OpenGL1x

namespace {

// Built from the same list that declares the flags, so a flag added to that list is also searched
// for here.
const TExtensionFlag kGLXFlags[] = {WB_GLX_EXTENSION_FLAGS(WB_EXTENSION_FLAG_ENTRY)};

void* GLXProcAddress(const char* name) {
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// Drops every entry point whatever its condition, glXQueryExtensionsString included, so
// LoadGLXEntryPoints has to run again before capabilities can be read.
void ClearGLX() {
#define WB_CLEAR(condition, name, result, params) OpenGL1x::name = nullptr;
  WB_GLX_ENTRY_POINTS(WB_CLEAR)
#undef WB_CLEAR
  SetGLXExtensionFlags("");
  GLX_VERSION_1_3 = false;
}

void ReadCurrentGLXCapabilities() { ReadGLXCapabilities(); }

const TGLWindowSystemBinding kGLXBinding{&GLXProcAddress, &LoadGLXEntryPoints,
                                         &ReadCurrentGLXCapabilities, &ClearGLX};

}  // namespace

const TGLWindowSystemBinding& GLXBinding() { return kGLXBinding; }

void UseGLXBinding() { SetWindowSystemBinding(&kGLXBinding); }

// Conditions are ignored here because no flag need be known yet; ReadGLXCapabilities prunes the
// result afterwards.
void LoadGLXEntryPoints() {
#define WB_RESOLVE(condition, name, result, params) \
  OpenGL1x::name = reinterpret_cast<OpenGL1x::PFN_##name>(GLXProcAddress(#name));
  WB_GLX_ENTRY_POINTS(WB_RESOLVE)
#undef WB_RESOLVE
}

void ReadGLXCapabilities() {
  Display* display = glXGetCurrentDisplay();
  GLXContext context = glXGetCurrentContext();
  // The context's own screen is preferred; the display's default screen stands in when there is no
  // context, glXQueryContext is null or the query fails.
  int screen = 0;
  if (display) {
    screen = DefaultScreen(display);
    if (context && OpenGL1x::glXQueryContext) {
      int value = 0;
      if (OpenGL1x::glXQueryContext(display, context, GLX_SCREEN, &value) == Success)
        screen = value;
    }
  }
  ReadGLXCapabilities(display, screen);
}

// Only ever removes entry points. After reading a display that lacks a feature, call
// LoadGLXEntryPoints again before reading one that has it, or its pointers stay null.
void ReadGLXCapabilities(Display* display, int screen) {
  std::string_view extensions;
  if (display && OpenGL1x::glXQueryExtensionsString) {
    const char* s = OpenGL1x::glXQueryExtensionsString(display, screen);
    // A string_view must not be built from a null pointer, so a null answer leaves the list empty.
    if (s) extensions = s;
  }
  SetGLXExtensionFlags(extensions);
  int major = 0, minor = 0;
  // Must be set before the pruning below, whose conditions read it: GLX 1.2 gives False and
  // glXCreatePbuffer becomes null, while 1.4 keeps it. A null display gives False without a query.
  GLX_VERSION_1_3 = display && glXQueryVersion(display, &major, &minor) &&
                    TGLVersion{major, minor}.AtLeast(1, 3);
  // GLX resolves unknown names too: entry points stay only where the display offers them.
#define WB_CLEAR_ABSENT(condition, name, result, params) \
  if (!(condition)) OpenGL1x::name = nullptr;
  WB_GLX_ENTRY_POINTS(WB_CLEAR_ABSENT)
#undef WB_CLEAR_ABSENT
}

void SetGLXExtensionFlags(std::string_view extensions) {
  SetExtensionFlags(kGLXFlags, extensions, HasWindowSystemExtension);
}

}  // namespace WaterBasin
