/*
 * Opens a display, then creates a colormap, a window and a GLX context on it, storing each handle
 * in its member at once so that the destructor can release whatever a partial start left behind. A
 * failed step records its text and returns with context_ null. The GLX binding is installed only
 * after the context has become current.
 */
#include "GLTestContext.h"

#include <cstring>

#include "Platform/GLXBinding.h"
#include "TestDisplay.h"

GLTestContext::GLTestContext(int width, int height) {
  display_ = OpenTestDisplay();
  if (display_ == nullptr) {
    error_ = "cannot open the X display (is DISPLAY set?)";
    return;
  }
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                      GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None};
  const int screen = DefaultScreen(display_);
  XVisualInfo* visual = glXChooseVisual(display_, screen, attributes);
  if (visual == nullptr) {
    error_ = "no RGBA double-buffered GLX visual";
    return;
  }
  const Window root = RootWindow(display_, screen);
  colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
  XSetWindowAttributes swa{};
  swa.colormap = colormap_;
  // The visual may differ from the root's, and X then rejects a window that inherits its parent's
  // border pixmap or colormap, so both are given explicitly.
  swa.border_pixel = 0;
  window_ = XCreateWindow(display_, root, 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, visual->depth, InputOutput,
                          visual->visual, CWColormap | CWBorderPixel, &swa);
  context_ = glXCreateContext(display_, visual, nullptr, True);
  XFree(visual);
  if (context_ == nullptr) {
    error_ = "glXCreateContext failed";
    return;
  }
  if (!MakeCurrent()) {
    // Valid() looks only at context_, so a context that cannot be made current is destroyed and
    // nulled here.
    glXDestroyContext(display_, context_);
    context_ = nullptr;
    error_ = "glXMakeCurrent failed";
    return;
  }
  // The engine's binding resolves entry points through GLX, as for its own GLX contexts.
  UseGLXBinding();
}

GLTestContext::~GLTestContext() {
  if (display_ == nullptr) return;
  if (context_ != nullptr) {
    glXMakeCurrent(display_, None, nullptr);
    glXDestroyContext(display_, context_);
  }
  if (window_ != 0) XDestroyWindow(display_, window_);
  if (colormap_ != 0) XFreeColormap(display_, colormap_);
  XCloseDisplay(display_);
}

bool GLTestContext::MakeCurrent() {
  return context_ != nullptr && glXMakeCurrent(display_, window_, context_) == True;
}

bool GLTestContext::HasExtension(const char* name) {
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (all == nullptr || name == nullptr || *name == '\0') return false;
  const size_t length = std::strlen(name);
  // A hit inside a longer name does not count: searching "GL_EXT_texture" in "GL_EXT_texture3D"
  // finds '3' after the match, so the search resumes one character further on.
  for (const char* p = std::strstr(all, name); p != nullptr; p = std::strstr(p + 1, name)) {
    const bool startsWord = p == all || p[-1] == ' ';
    const bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}
