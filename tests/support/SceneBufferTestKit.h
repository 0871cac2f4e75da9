// Helpers for tests of the scene buffer and of what it draws: the buffer's context on a test
// window, GL reads with that context current, and a full-viewport fill.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>

#include "Runtime/GLSceneBuffer.h"

namespace WaterBasin::Testing {

// The rendering context of a scene buffer, made by the buffer (CreateRenderingContext) on a
// window of the shared test display with the visual the buffer's request asks for, the
// buffer resized to the window. Current: from construction to destruction (the buffer's
// frames activate it again inside that, so a test reads OpenGL state between frames), unless
// another context was current then: that one stays current. NotCurrent: the buffer's frames
// alone activate it. Goes before the buffer; destroys the buffer's context before the window.
class TBufferGL {
public:
  enum TActivation { Current, NotCurrent };
  explicit TBufferGL(TGLSceneBuffer& buffer, int width = 64, int height = 64,
                     TActivation activation = Current);
  ~TBufferGL();
  TBufferGL(const TBufferGL&) = delete;
  TBufferGL& operator=(const TBufferGL&) = delete;

  bool Valid() const { return valid_; }
  const std::string& Error() const { return error_; }
  TGLContext* Context() const { return buffer_.RenderingContext(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  Window WindowId() const;

private:
  struct TImpl;
  TGLSceneBuffer& buffer_;
  std::unique_ptr<TImpl> impl_;
  bool valid_ = false;
  bool current_ = false;
  std::string error_;
  int width_;
  int height_;
};

// Runs `read` with the buffer's context current.
void WithBufferContext(TGLSceneBuffer& buffer, const std::function<void()>& read);

// The back buffer's pixel (x, y from the bottom left) as RGBA floats (A = 1).
TVector4f ReadBackPixel(TGLSceneBuffer& buffer, int x, int y);

// Fills the whole viewport with one colour, leaving every GL state as it found it.
void FillViewport(float r, float g, float b);

}  // namespace WaterBasin::Testing
