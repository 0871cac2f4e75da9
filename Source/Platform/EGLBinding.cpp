// The EGL half of the OpenGL binding: EGL extension flags and entry points by eglGetProcAddress.
#include "EGLBinding.h"

#include <cstdio>
#include <string>

#include "../Base/ExtensionFlags.h"

namespace WaterBasin {

#define WB_DEFINE_FLAG(flag, name) bool flag = false;
WB_EGL_EXTENSION_FLAGS(WB_DEFINE_FLAG)
#undef WB_DEFINE_FLAG

namespace {

const TExtensionFlag kEGLFlags[] = {WB_EGL_EXTENSION_FLAGS(WB_EXTENSION_FLAG_ENTRY)};

void* EGLProcAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void ReadCurrentEGLCapabilities() {
  ReadEGLCapabilities(eglGetCurrentDisplay());
  // The last name of the GL list is replaced by the window-system test: there is no GLX here.
  GLX_ARB_get_proc_address = false;
}

void ClearEGL() { SetEGLExtensionFlags(""); }

// EGL has no entry points of its own in the table: its functions are linked.
const TGLWindowSystemBinding kEGLBinding{&EGLProcAddress, nullptr, &ReadCurrentEGLCapabilities,
                                         &ClearEGL};

}  // namespace

const TGLWindowSystemBinding& EGLBinding() { return kEGLBinding; }

void UseEGLBinding() { SetWindowSystemBinding(&kEGLBinding); }

void ReadEGLCapabilities(EGLDisplay display) {
  std::string extensions;
  if (const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS)) extensions = client;
  if (display != EGL_NO_DISPLAY)
    if (const char* own = eglQueryString(display, EGL_EXTENSIONS)) {
      extensions += ' ';
      extensions += own;
    }
  // Asking a display that is not initialised, or EGL without client extensions, leaves an
  // error behind; it must not be taken for the next call's.
  eglGetError();
  SetEGLExtensionFlags(extensions);
}

bool HasEGLExtension(std::string_view extensions, std::string_view name) {
  for (auto at = extensions.find(name); at != std::string_view::npos;
       at = extensions.find(name, at + 1)) {
    const auto end = at + name.size();
    if ((at == 0 || extensions[at - 1] == ' ') &&
        (end == extensions.size() || extensions[end] == ' '))
      return true;
  }
  return false;
}

void SetEGLExtensionFlags(std::string_view extensions) {
  SetExtensionFlags(kEGLFlags, extensions, HasEGLExtension);
}

std::string EGLErrorText(EGLint error) {
  static constexpr struct {
    EGLint code;
    const char* name;
  } kNames[] = {{EGL_SUCCESS, "EGL_SUCCESS"},
                {EGL_NOT_INITIALIZED, "EGL_NOT_INITIALIZED"},
                {EGL_BAD_ACCESS, "EGL_BAD_ACCESS"},
                {EGL_BAD_ALLOC, "EGL_BAD_ALLOC"},
                {EGL_BAD_ATTRIBUTE, "EGL_BAD_ATTRIBUTE"},
                {EGL_BAD_CONFIG, "EGL_BAD_CONFIG"},
                {EGL_BAD_CONTEXT, "EGL_BAD_CONTEXT"},
                {EGL_BAD_CURRENT_SURFACE, "EGL_BAD_CURRENT_SURFACE"},
                {EGL_BAD_DISPLAY, "EGL_BAD_DISPLAY"},
                {EGL_BAD_MATCH, "EGL_BAD_MATCH"},
                {EGL_BAD_NATIVE_PIXMAP, "EGL_BAD_NATIVE_PIXMAP"},
                {EGL_BAD_NATIVE_WINDOW, "EGL_BAD_NATIVE_WINDOW"},
                {EGL_BAD_PARAMETER, "EGL_BAD_PARAMETER"},
                {EGL_BAD_SURFACE, "EGL_BAD_SURFACE"},
                {EGL_CONTEXT_LOST, "EGL_CONTEXT_LOST"}};
  char code[16];
  std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(error));
  for (const auto& entry : kNames)
    if (entry.code == error) return std::string(entry.name) + " (" + code + ")";
  return std::string("EGL error ") + code;
}

}  // namespace WaterBasin
