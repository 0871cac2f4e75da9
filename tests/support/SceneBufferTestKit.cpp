#include "SceneBufferTestKit.h"

#include "Platform/GLGLXContext.h"
#include "Platform/GLPlatform.h"
#include "Base/OpenGL1x.h"

TBufferWindow::TBufferWindow(Display* display, TGLSceneBuffer& buffer, int width, int height) {
  UseGLPlatform(TGLPlatform::GLX);
  TGLGLXContext probe;
  buffer.ApplyContextRequest(probe);
  const XVisualInfo visual = probe.ChooseVisualInfo(display, DefaultScreen(display));
  window_ = std::make_unique<TXTestWindow>(display, visual, 0, width, height);
  buffer.Resize(width, height);
  buffer.CreateRenderingContext(XOutputDevice(display, window_->Get()), false);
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
  return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, 1.0f};
}

void FillViewport(float r, float g, float b) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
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
  glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
