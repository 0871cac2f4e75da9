/*
 * Gives a scene buffer a real GLX context on a test window and reads or fills pixels through it.
 * TBufferGL lets the buffer's own request choose the visual, makes the window with it, then has
 * the buffer create its context there. A failure leaves the object not valid, with the reason in
 * its error text. The read helpers need that context to exist and activate it around their GL
 * calls.
 */
#include "SceneBufferTestKit.h"

#include "Platform/GLGLXContext.h"
#include "Platform/GLPlatform.h"
#include "Base/OpenGL1x.h"
#include "Core/GLContext.h"
#include "TestDisplay.h"
#include "XTestWindow.h"

#include <exception>

namespace WaterBasin::Testing {

namespace {

// Releases the context current now (every activation of it) and makes it current again as
// it was, so that making another context leaves it alone.
class TCurrentContextPause {
public:
  TCurrentContextPause() : context_(CurrentContext()) {
    // Activations nest: a context activated twice is released twice here, and the destructor
    // activates it twice again.
    while (context_ != nullptr && context_->Active()) {
      context_->Deactivate();
      ++depth_;
    }
  }
  ~TCurrentContextPause() {
    for (; depth_ > 0; --depth_) context_->Activate();
  }
  TCurrentContextPause(const TCurrentContextPause&) = delete;
  TCurrentContextPause& operator=(const TCurrentContextPause&) = delete;

private:
  TGLContext* context_;
  int depth_ = 0;
};

}  // namespace

struct TBufferGL::TImpl {
  std::unique_ptr<TXTestWindow> window;
};

TBufferGL::TBufferGL(TGLSceneBuffer& buffer, int width, int height, TActivation activation)
    : buffer_(buffer), impl_(std::make_unique<TImpl>()), width_(width), height_(height) {
  Display* display = SharedTestDisplay();
  if (display == nullptr) {
    error_ = "cannot open the X display";
    return;
  }
  const bool another = CurrentContext() != nullptr;
  try {
    // Declared first in the block, so it ends last: the earlier context is back before the handler
    // or the activation check below runs.
    TCurrentContextPause pause;
    UseGLPlatform(TGLPlatform::GLX);
    // Serves only to turn the buffer's request into a visual. The window needs that visual from
    // the start, because GLX wants drawable and context to match.
    TGLGLXContext probe;
    buffer_.ApplyContextRequest(probe);
    const XVisualInfo visual = probe.ChooseVisualInfo(display, DefaultScreen(display));
    impl_->window = std::make_unique<TXTestWindow>(display, visual, 0, width, height);
    buffer_.Resize(width, height);
    buffer_.CreateRenderingContext(XOutputDevice(display, impl_->window->Get()), false);
    valid_ = true;
  } catch (const std::exception& e) {
    error_ = e.what();
    buffer_.DestroyRenderingContext();
    impl_->window.reset();
    return;
  }
  if (activation == Current && !another) {
    buffer_.RenderingContext()->Activate();
    current_ = true;
  }
}

Window TBufferGL::WindowId() const { return impl_->window != nullptr ? impl_->window->Get() : 0; }

TBufferGL::~TBufferGL() {
  // The context can be gone already if the test destroyed it through the buffer.
  if (current_ && buffer_.RenderingContext() != nullptr) buffer_.RenderingContext()->SetActive(false);
  buffer_.DestroyRenderingContext();  // before its window
  impl_->window.reset();
}

void WithBufferContext(TGLSceneBuffer& buffer, const std::function<void()>& read) {
  buffer.RenderingContext()->Activate();
  read();
  buffer.RenderingContext()->Deactivate();
}

TVector4f ReadBackPixel(TGLSceneBuffer& buffer, int x, int y) {
  GLubyte rgba[4] = {};
  WithBufferContext(buffer, [&] {
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  });
  // Bytes become 0..1, so 51 gives 0.2. The alpha read is dropped.
  return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, 1.0f};
}

void FillViewport(float r, float g, float b) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  // With the depth test off, OpenGL writes no depth either, so the fill changes colour alone.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor3f(r, g, b);
  // Under two identity matrices this rectangle spans the whole clip volume.
  glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // The attribute stack does not hold matrices, hence the separate pops above. This comes last to
  // bring back the caller's matrix mode.
  glPopAttrib();
}

}  // namespace WaterBasin::Testing
