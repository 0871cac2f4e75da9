// A program that uses the engine as a library: it links the engine alone (no viewer, no
// forms), chooses its platform with the explicit registration call, makes its own X window
// with Xlib and renders one frame of a scene through a scene buffer.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "Scene/GLCamera.h"
#include "Scene/GLLightSource.h"
#include "Materials/GLMaterial.h"
#include "Objects/GLObjects.h"
#include "Scene/GLScene.h"
#include "Runtime/GLSceneBuffer.h"
#include "Objects/GLSphere.h"
#include "Platform/GLGLXContext.h"
#include "Platform/GLPlatform.h"
#include "../support/ValuePrinters.h"

using namespace WaterBasin;

namespace {

// Xvfb refuses a small share of connections opened while another client connects: a few
// attempts, each one reported.
Display* OpenDisplay() {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    std::fprintf(stderr, "X display refused the connection (attempt %d of 5)\n", attempt);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return nullptr;
}

// An unmapped window of a given visual, with its colormap.
class TWindow {
public:
  TWindow(Display* display, const XVisualInfo& visual, int width, int height)
      : display_(display) {
    const Window root = RootWindow(display, visual.screen);
    colormap_ = XCreateColormap(display, root, visual.visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap_;
    window_ = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, visual.depth, InputOutput,
                            visual.visual, CWColormap, &attributes);
    XSync(display, False);
  }
  ~TWindow() {
    XDestroyWindow(display_, window_);
    XFreeColormap(display_, colormap_);
    XSync(display_, False);
  }
  Window Get() const { return window_; }

private:
  Display* display_;
  Colormap colormap_ = 0;
  Window window_ = 0;
};

struct TPixel {
  int r, g, b;
};

// One connection for the whole program, never closed: closing the last one unloads the GL
// driver, and the leak checker would then see its process-lifetime blocks without a name to
// suppress them by.
class EngineOnly : public ::testing::Test {
protected:
  void SetUp() override {
    static Display* const display = OpenDisplay();
    display_ = display;
    if (display_ == nullptr) GTEST_FAIL() << "no X display";
  }
  Display* display_ = nullptr;
};

TEST_F(EngineOnly, TheExplicitRegistrationGivesGLXContextsAndIsIdempotent) {
  EXPECT_EQ(UseGLPlatform(), TGLPlatform::GLX);  // a display is there
  EXPECT_EQ(UseGLPlatform(TGLPlatform::GLX), TGLPlatform::GLX);
  std::unique_ptr<TGLContext> context = ContextManager()->NewContext();
  ASSERT_NE(context, nullptr);
  EXPECT_NE(dynamic_cast<TGLGLXContext*>(context.get()), nullptr);
}

TEST_F(EngineOnly, RendersASceneThroughASceneBufferIntoItsOwnWindow) {
  constexpr int kWidth = 80, kHeight = 60;
  UseGLPlatform(TGLPlatform::GLX);

  // A red sphere (emission only, so the light does not change its colour) in front of the
  // camera, on a blue background.
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* scene = new TGLScene(owner.get());
  auto* camera = new TGLCamera(owner.get());
  scene->CameraRoot()->AddChild(camera);
  auto* target = scene->ObjectRoot()->NewChild<TGLDummyCube>();
  // A small view has a long near plane: the camera stands well back.
  camera->Position()->SetPoint(0.0f, 0.0f, 50.0f);
  camera->SetTargetObject(target);
  scene->ObjectRoot()->NewChild<TGLLightSource>()->Position()->SetPoint(0.0f, 5.0f, 5.0f);
  auto* sphere = scene->ObjectRoot()->NewChild<TGLSphere>();
  sphere->SetRadius(5.0f);
  TGLFaceProperties* front = sphere->Material()->FrontProperties();
  front->Emission()->SetColorVector({1.0f, 0.0f, 0.0f, 1.0f});
  front->Diffuse()->SetColorVector({0.0f, 0.0f, 0.0f, 1.0f});
  front->Ambient()->SetColorVector({0.0f, 0.0f, 0.0f, 1.0f});

  auto buffer = std::make_unique<TGLSceneBuffer>(owner.get());
  buffer->SetBackgroundColor(clBlue);
  // The frame stays in the back buffer, to be read.
  buffer->SetContextOptions(buffer->ContextOptions() + TContextOptions{roNoSwapBuffers});
  buffer->SetCamera(camera);

  // The window is made with the visual the buffer's request leads to.
  std::unique_ptr<TGLContext> probe = ContextManager()->NewContext();
  auto& glx = dynamic_cast<TGLGLXContext&>(*probe);
  buffer->ApplyContextRequest(glx);
  const XVisualInfo visual = glx.ChooseVisualInfo(display_, DefaultScreen(display_));
  TWindow window(display_, visual, kWidth, kHeight);

  buffer->Resize(kWidth, kHeight);
  buffer->CreateRenderingContext(XOutputDevice(display_, window.Get()), false);
  buffer->Render();
  EXPECT_EQ(buffer->FrameCount(), 1);

  auto pixel = [&](int x, int y) {
    GLubyte rgba[4] = {};
    buffer->RenderingContext()->Activate();
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    buffer->RenderingContext()->Deactivate();
    return TPixel{rgba[0], rgba[1], rgba[2]};
  };
  const TPixel centre = pixel(kWidth / 2, kHeight / 2);
  EXPECT_GE(centre.r, 250);
  EXPECT_LE(centre.g, 5);
  EXPECT_LE(centre.b, 5);
  const TPixel corner = pixel(1, 1);
  EXPECT_LE(corner.r, 5);
  EXPECT_LE(corner.g, 5);
  EXPECT_GE(corner.b, 250);

  buffer.reset();  // its context goes before the window
}

}  // namespace
