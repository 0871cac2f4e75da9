// A current OpenGL context for unit tests that need one: opens the X display named by
// DISPLAY, makes a small unmapped window with a double-buffered RGBA visual and a GLX
// context on it, and makes that context current. Built with raw Xlib/GLX so that tests
// of low-level GL code do not depend on the engine's own rendering-context classes.
#pragma once

#include <X11/Xlib.h>
#include <GL/glx.h>

#include <string>

class GLTestContext {
public:
  // Opens the display and makes a context current; on failure Valid() is false and
  // Error() says why (tests then skip or fail with that text).
  explicit GLTestContext(int width = 64, int height = 64);
  ~GLTestContext();
  GLTestContext(const GLTestContext&) = delete;
  GLTestContext& operator=(const GLTestContext&) = delete;

  bool Valid() const { return context_ != nullptr; }
  const std::string& Error() const { return error_; }

  Display* display() const { return display_; }
  Window window() const { return window_; }
  GLXContext context() const { return context_; }

  // Makes this context current again (after a test switched away from it).
  bool MakeCurrent();

  // True when the extension string of the current context lists `name` as a whole word.
  static bool HasExtension(const char* name);

private:
  Display* display_ = nullptr;
  Colormap colormap_ = 0;
  Window window_ = 0;
  GLXContext context_ = nullptr;
  std::string error_;
};

// In a GoogleTest body or SetUp: fail the test when no GL context could be made (the test
// command always runs an X server, so a missing context is a fault, not a reason to skip).
#define WB_REQUIRE_GL(ctx)                                              \
  do {                                                                  \
    if (!(ctx).Valid()) GTEST_FAIL() << "no GL context: " << (ctx).Error(); \
  } while (false)
