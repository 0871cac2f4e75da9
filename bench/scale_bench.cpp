// One water plane at growing grid sizes: frames per second, simulation steps per second, the
// time of one step and the time the engine takes to hand a frame to the driver.
//
// The scene is the demo's view of its basin: a 15 x 15 water plane at Y = -1, lit, seen from
// (7, 4, 3) towards (2, 0, 1) with a focal length of 30, in a 536 x 324 window and, apart, in a
// pbuffer of the same size. The plane rains and steps at 100 Hz through its own Advance,
// driven by the wall clock, and a frame is rendered after every tick, as the demo's cadencer
// does. Each grid size runs with the render mesh at the grid and at the automatic resolution
// ("drawn" is the mesh's side), with a CatchupTime of 0.1 s ("catch-up" 0.1: a tick may run
// as many steps as its own length holds, so a slow frame rate keeps 100 steps a second); the
// window with the automatic mesh runs once more with the plain budget (catch-up 0: at most
// two steps a tick, the demo's rule), to show the slow motion it gives.
//
//   frame   wall time of one tick: steps, submit and the wait for the driver (window: swap;
//           off-screen: glFinish)
//   submit  wall time from the start of the buffer's Render to its PostRender event, that is
//           the engine's calls of the frame before the swap
//   steps/s simulation steps counted on the grid, per second of wall time
//   step    wall time in the water plane's Advance per step (rain drops included)
//
// Usage: scripts/xrun build/bench/scale_bench [seconds per case, default 3] [sides...]
// glibc's heap trimming is switched off first, so that the driver's per-frame blocks are not
// given back to the system and taken again every frame.
#include <malloc.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Base/OpenGL1x.h"
#include "Objects/GLObjects.h"
#include "Objects/GLWaterPlane.h"
#include "Platform/GLGLXContext.h"
#include "Platform/GLPlatform.h"
#include "Runtime/GLMemoryViewer.h"
#include "Runtime/GLSceneBuffer.h"
#include "SceneGraph.h"

using namespace WaterBasin;
using namespace WaterBasin::Bench;

namespace {

constexpr int kWidth = 536;
constexpr int kHeight = 324;
// Seconds of its own length a tick may catch up on (the water plane's CatchupTime).
constexpr float kCatchupTime = 0.1f;


struct TResult {
  double fps = 0.0;
  double stepsPerSecond = 0.0;
  double stepMs = 0.0;
  double submitMs = 0.0;
  double frameMs = 0.0;
  int meshSide = 0;
};

class TScaleScene {
public:
  explicit TScaleScene(Display* display) : display_(display) {
    owner_ = std::make_unique<TComponent>(nullptr);
    scene_ = new TGLScene(owner_.get());
    camera_ = new TGLCamera(owner_.get());
    scene_->CameraRoot()->AddChild(camera_);
    auto* target = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
    target->Position()->SetPoint(2.0f, 0.0f, 1.0f);
    camera_->SetDepthOfView(100.0f);
    camera_->SetFocalLength(30.0f);
    camera_->Position()->SetPoint(7.0f, 4.0f, 3.0f);
    camera_->SetTargetObject(target);
    auto* light = scene_->ObjectRoot()->NewChild<TGLLightSource>();
    light->Position()->SetPoint(7.0f, 15.0f, 3.0f);
    water_ = scene_->ObjectRoot()->NewChild<TGLWaterPlane>();
    water_->Position()->SetPoint(0.0f, -1.0f, 0.0f);
    water_->Scale()->SetVector(15.0f, 1.0f, 15.0f);
    water_->SetOptions({});
  }

  ~TScaleScene() {
    windowBuffer_.reset();
    memoryViewer_ = nullptr;
    owner_.reset();
    if (window_ != 0) XDestroyWindow(display_, window_);
    if (colormap_ != 0) XFreeColormap(display_, colormap_);
  }

  void OpenWindow() {
    windowBuffer_ = std::make_unique<TGLSceneBuffer>(owner_.get());
    TGLGLXContext probe;
    windowBuffer_->ApplyContextRequest(probe);
    const XVisualInfo visual = probe.ChooseVisualInfo(display_, DefaultScreen(display_));
    XSetWindowAttributes attributes{};
    colormap_ = XCreateColormap(display_, RootWindow(display_, visual.screen), visual.visual,
                                AllocNone);
    attributes.colormap = colormap_;
    window_ = XCreateWindow(display_, RootWindow(display_, visual.screen), 0, 0, kWidth, kHeight,
                            0, visual.depth, InputOutput, visual.visual, CWColormap, &attributes);
    XMapWindow(display_, window_);
    XSync(display_, False);
    windowBuffer_->Resize(kWidth, kHeight);
    windowBuffer_->CreateRenderingContext(XOutputDevice(display_, window_), false);
    windowBuffer_->SetCamera(camera_);
    windowBuffer_->SetPostRender([this](TObject*) { submitEnd_ = Clock::now(); });
  }

  void OpenMemoryViewer() {
    memoryViewer_ = new TGLMemoryViewer(owner_.get());
    memoryViewer_->SetSize(kWidth, kHeight);
    memoryViewer_->SetCamera(camera_);
    memoryViewer_->SetPostRender([this](TObject*) { submitEnd_ = Clock::now(); });
  }

  TGLWaterPlane& Water() { return *water_; }

  // Runs ticks for `seconds` after half a second of warm-up and measures them.
  TResult Run(bool offScreen, double seconds) {
    const auto renderFrame = [&] {
      if (offScreen) {
        memoryViewer_->Render();
        TGLContext& context = *memoryViewer_->Buffer().RenderingContext();
        context.Activate();
        glFinish();
        context.Deactivate();
      } else {
        windowBuffer_->Render();
      }
    };
    TResult result;
    std::uint64_t steps = 0;
    std::int64_t frames = 0;
    double stepSeconds = 0.0;
    double submitSeconds = 0.0;
    bool measuring = false;
    const Clock::time_point start = Clock::now();
    Clock::time_point measureStart = start;
    Clock::time_point last = start;
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (!measuring && Seconds(now - start) >= 0.5) {
        measuring = true;
        measureStart = now;
        steps = frames = 0;
        stepSeconds = submitSeconds = 0.0;
      }
      if (measuring && Seconds(now - measureStart) >= seconds) {
        const double elapsed = Seconds(now - measureStart);
        result.fps = static_cast<double>(frames) / elapsed;
        result.stepsPerSecond = static_cast<double>(steps) / elapsed;
        result.stepMs = steps > 0 ? stepSeconds * 1000.0 / static_cast<double>(steps) : 0.0;
        result.submitMs = frames > 0 ? submitSeconds * 1000.0 / static_cast<double>(frames) : 0.0;
        result.frameMs = frames > 0 ? elapsed * 1000.0 / static_cast<double>(frames) : 0.0;
        break;
      }
      const double delta = Seconds(now - last);
      last = now;
      const std::uint64_t stepsBefore = water_->Grid().StepCount();
      water_->Advance({delta, Seconds(now - start)});
      const Clock::time_point advanced = Clock::now();
      const std::uint64_t stepped = water_->Grid().StepCount() - stepsBefore;
      if (stepped > 0) {
        steps += stepped;
        stepSeconds += Seconds(advanced - now);
      }
      const Clock::time_point submitStart = Clock::now();
      renderFrame();
      submitSeconds += Seconds(submitEnd_ - submitStart);
      ++frames;
    }
    result.meshSide = MeshSide();
    return result;
  }

  int MeshSide() const;

private:
  Display* display_;
  std::unique_ptr<TComponent> owner_;
  TGLScene* scene_ = nullptr;
  TGLCamera* camera_ = nullptr;
  TGLWaterPlane* water_ = nullptr;
  std::unique_ptr<TGLSceneBuffer> windowBuffer_;
  TGLMemoryViewer* memoryViewer_ = nullptr;
  Window window_ = 0;
  Colormap colormap_ = 0;
  Clock::time_point submitEnd_;
};

int TScaleScene::MeshSide() const { return water_->DrawnMeshResolution(); }

}  // namespace

int main(int argc, char** argv) {
  // Keep freed blocks in the heap: no trimming, and no separate mappings for large blocks.
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);

  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  std::vector<int> sides;
  for (int i = 2; i < argc; ++i) sides.push_back(std::atoi(argv[i]));
  if (sides.empty()) sides = {128, 256, 512, 1024};

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "scale_bench: no X display (run it under scripts/xrun)\n");
    return 1;
  }
  {
    UseGLPlatform(TGLPlatform::GLX);
    TScaleScene scene(display);
    scene.OpenWindow();
    scene.OpenMemoryViewer();
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    std::printf("%6s %-10s %-6s %6s %8s %8s %8s %9s %10s %9s\n", "side", "target", "mesh", "drawn",
                "catch-up", "fps", "steps/s", "step ms", "submit ms", "frame ms");
    for (const int side : sides) {
      scene.Water().SetResolution(side);
      struct TCase {
        bool offScreen;
        TGLWaterMeshMode mode;
        float catchupTime;
      };
      for (const TCase c : {TCase{false, wmmGrid, kCatchupTime}, {false, wmmAutomatic, kCatchupTime},
                            {false, wmmAutomatic, 0.0f}, {true, wmmGrid, kCatchupTime},
                            {true, wmmAutomatic, kCatchupTime}}) {
        scene.Water().SetMeshMode(c.mode);
        scene.Water().SetCatchupTime(c.catchupTime);
        const TResult r = scene.Run(c.offScreen, seconds);
        std::printf("%6d %-10s %-6s %6d %8.1f %8.1f %8.1f %9.3f %10.3f %9.2f\n", side,
                    c.offScreen ? "off-screen" : "window", c.mode == wmmGrid ? "grid" : "auto",
                    r.meshSide, static_cast<double>(c.catchupTime), r.fps, r.stepsPerSecond,
                    r.stepMs, r.submitMs, r.frameMs);
        std::fflush(stdout);
      }
    }
    std::printf("load average at end: %s\n", LoadAverage().c_str());
  }
  XCloseDisplay(display);
  return 0;
}
