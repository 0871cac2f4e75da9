// Helpers for tests of the scene buffer and of what it draws: a buffer context on an X
// window made with the visual the buffer's request asks for, GL reads with that context
// current, and a full-viewport fill.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>

#include "GLSceneBuffer.h"
#include "XTestWindow.h"

// Makes `buffer`'s rendering context on a new window of width x height; the window lives
// as long as this object, which must go after the buffer's context.
class TBufferWindow {
public:
  TBufferWindow(Display* display, TGLSceneBuffer& buffer, int width, int height);
  Window Get() const { return window_->Get(); }

private:
  std::unique_ptr<TXTestWindow> window_;
};

// Runs `read` with the buffer's context current.
void WithBufferContext(TGLSceneBuffer& buffer, const std::function<void()>& read);

// The back buffer's pixel (x, y from the bottom left) as RGBA floats (A = 1).
TVector4f ReadBackPixel(TGLSceneBuffer& buffer, int x, int y);

// Fills the whole viewport with one colour, leaving every GL state as it found it.
void FillViewport(float r, float g, float b);
