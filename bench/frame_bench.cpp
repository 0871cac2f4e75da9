// Cost of the engine's frame against the same picture drawn with direct OpenGL calls.
//
// The scene: a lit camera aimed at a dummy cube, and 16 direct OpenGL objects that each
// hold a 32 x 32 quad grid (2048 lit triangles) in their display list, in a 320 x 240
// window. "Engine" renders it with TGLSceneBuffer::Render (context activation, defaults,
// clear, camera, lights, traversal with the state cache, swap, frame-rate bookkeeping).
// "Direct" issues, on the same context and window, the calls that draw the same picture:
// clear, the two matrices, the light, one push / multiply / call list / pop per object, and
// the swap. Run it under Xvfb (scripts/xrun); it prints both frame times and their ratio.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "Platform/GLGLXContext.h"
#include "Platform/GLPlatform.h"
#include "Objects/GLObjects.h"
#include "Runtime/GLSceneBuffer.h"
#include "Base/OpenGL1x.h"
#include "MedianReporter.h"
#include "SceneGraph.h"

using namespace WaterBasin;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kObjects = 16;
constexpr int kGrid = 32;

// A unit quad grid in the XY plane, facing +Z, gently waved so that lighting varies.
void EmitGrid() {
  const float step = 1.0f / kGrid;
  for (int j = 0; j < kGrid; ++j) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= kGrid; ++i) {
      for (int k = 1; k >= 0; --k) {
        const float x = -0.5f + i * step;
        const float y = -0.5f + (j + k) * step;
        const float z = 0.05f * std::sin(6.0f * x) * std::cos(6.0f * y);
        glNormal3f(-0.3f * std::cos(6.0f * x) * std::cos(6.0f * y),
                   0.3f * std::sin(6.0f * x) * std::sin(6.0f * y), 1.0f);
        glVertex3f(x, y, z);
      }
    }
    glEnd();
  }
}

TVector4f GridPosition(int index) {
  return {static_cast<float>(index % 4) - 1.5f, static_cast<float>(index / 4) - 1.5f, 0.0f, 1.0f};
}

class FrameScene {
public:
  FrameScene() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    owner_ = std::make_unique<TComponent>(nullptr);
    scene_ = new TGLScene(owner_.get());
    camera_ = new TGLCamera(owner_.get());
    scene_->CameraRoot()->AddChild(camera_);
    auto* target = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
    camera_->Position()->SetPoint(0.0f, -2.0f, 9.0f);
    camera_->SetTargetObject(target);
    auto* light = scene_->ObjectRoot()->NewChild<TGLLightSource>();
    light->Position()->SetPoint(3.0f, 4.0f, 10.0f);
    for (int i = 0; i < kObjects; ++i) {
      auto* object = scene_->ObjectRoot()->NewChild<TGLDirectOpenGL>();
      const TVector4f p = GridPosition(i);
      object->Position()->SetPoint(p.X, p.Y, p.Z);
      object->SetUseBuildList(true);
      object->SetOnRender([](TObject*, TRenderContextInfo&) { EmitGrid(); });
    }

    UseGLPlatform(TGLPlatform::GLX);
    buffer_ = std::make_unique<TGLSceneBuffer>(owner_.get());
    TGLGLXContext probe;
    buffer_->ApplyContextRequest(probe);
    const XVisualInfo visual = probe.ChooseVisualInfo(display_, DefaultScreen(display_));
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display_, RootWindow(display_, visual.screen),
                                          visual.visual, AllocNone);
    colormap_ = attributes.colormap;
    window_ = XCreateWindow(display_, RootWindow(display_, visual.screen), 0, 0, kWidth, kHeight,
                            0, visual.depth, InputOutput, visual.visual, CWColormap, &attributes);
    XMapWindow(display_, window_);
    XSync(display_, False);
    buffer_->Resize(kWidth, kHeight);
    buffer_->CreateRenderingContext(XOutputDevice(display_, window_), false);
    buffer_->SetCamera(camera_);
    buffer_->Render();  // compiles the lists and reads back the matrices

    // The direct path's own lists, in the same context.
    Context().Activate();
    directLists_ = glGenLists(1);
    glNewList(directLists_, GL_COMPILE);
    EmitGrid();
    glEndList();
    Context().Deactivate();
  }

  ~FrameScene() {
    if (display_ == nullptr) return;
    Context().Activate();
    glDeleteLists(directLists_, 1);
    Context().Deactivate();
    buffer_.reset();
    owner_.reset();
    XDestroyWindow(display_, window_);
    XFreeColormap(display_, colormap_);
    XCloseDisplay(display_);
  }

  bool Valid() const { return display_ != nullptr; }
  TGLSceneBuffer& Buffer() { return *buffer_; }
  TGLContext& Context() { return *buffer_->RenderingContext(); }

  // The same picture with plain calls; the context is current.
  void DirectFrame() {
    const TVector4f background = WinColorToVector(buffer_->BackgroundColor(), 1.0f);
    glClearColor(background.X, background.Y, background.Z, background.W);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(buffer_->ProjectionMatrix().Data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(buffer_->ModelViewMatrix().Data());
    static const GLfloat lightPosition[] = {3.0f, 4.0f, 10.0f, 1.0f};
    static const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f);
    for (int i = 0; i < kObjects; ++i) {
      const TVector4f p = GridPosition(i);
      glPushMatrix();
      glTranslatef(p.X, p.Y, p.Z);
      glCallList(directLists_);
      glPopMatrix();
    }
    Context().SwapBuffers();
  }

private:
  Display* display_ = nullptr;
  Window window_ = 0;
  Colormap colormap_ = 0;
  std::unique_ptr<TComponent> owner_;
  TGLScene* scene_ = nullptr;
  TGLCamera* camera_ = nullptr;
  std::unique_ptr<TGLSceneBuffer> buffer_;
  GLuint directLists_ = 0;
};

FrameScene* gScene = nullptr;

void BM_EngineFrame(benchmark::State& state) {
  for (auto _ : state) gScene->Buffer().Render();
}

void BM_DirectFrame(benchmark::State& state) {
  gScene->Context().Activate();
  for (auto _ : state) gScene->DirectFrame();
  gScene->Context().Deactivate();
}

// Several repetitions each; run with --benchmark_enable_random_interleaving=true so that
// drift in the speed of a shared machine hits both alike.
BENCHMARK(BM_DirectFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FrameScene scene;
  if (!scene.Valid()) {
    std::fprintf(stderr, "frame_bench: no X display (run it under scripts/xrun)\n");
    return 1;
  }
  gScene = &scene;
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double engine = reporter.Median("BM_EngineFrame");
  const double direct = reporter.Median("BM_DirectFrame");
  if (engine > 0.0 && direct > 0.0)
    std::printf("\nframe time (median): engine %.3f ms, direct %.3f ms, engine/direct %.3f\n",
                engine, direct, engine / direct);
  benchmark::Shutdown();
  return 0;
}
