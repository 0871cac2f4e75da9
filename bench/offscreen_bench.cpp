// Off-screen against windowed frames of the demo's own scene, at the size of the demo's
// viewer (536 x 324), and the copy of a finished off-screen frame into a bitmap.
//
// The demo's form is built as the program builds it (this program is made next to the demo's
// images) and shown; its cadencer is stopped so that every frame draws the same scene.
// - Windowed: the viewer's buffer renders a frame into its window and presents it.
// - OffScreen: a TGLMemoryViewer on the same scene and camera renders a frame into its
//   pbuffer, then glFinish waits for the driver to complete it (the window's present does
//   that wait for the windowed frame).
// - OffScreenWithCopy: the off-screen frame and its copy into a bitmap.
// - CopyToBitmap: the copy of a completed frame alone.
// Run it under Xvfb (scripts/xrun build/app/offscreen_bench); it prints the medians and the off-screen/windowed ratio.
#include <benchmark/benchmark.h>

// Before Xlib, whose CurrentTime macro would replace the cadencer's member of that name.
#include "Runtime/GLCadencer.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Base/OpenGL1x.h"
#include "Framework/Application.h"
#include "Framework/Bitmaps.h"
#include "Runtime/GLMemoryViewer.h"
#include "MedianReporter.h"
#include "Platform/GLSceneViewer.h"
#include "SceneGraph.h"
#include "Unit1.h"
#include "UnitsInitialization.h"

using namespace WaterBasin;
using namespace WaterBasin::Bench;

namespace {

constexpr int kWidth = 536;
constexpr int kHeight = 324;

TGLMemoryViewer* gViewer = nullptr;
TBitmap* gBitmap = nullptr;

void FinishOffScreenFrame() {
  TGLContext& context = *gViewer->Buffer().RenderingContext();
  context.Activate();
  glFinish();
  context.Deactivate();
}

void BM_WindowedFrame(benchmark::State& state) {
  for (auto _ : state) Form1->GLSceneViewer1->Buffer().Render();
}

void BM_OffScreenFrame(benchmark::State& state) {
  for (auto _ : state) {
    gViewer->Render();
    FinishOffScreenFrame();
  }
}

void BM_OffScreenFrameWithCopy(benchmark::State& state) {
  for (auto _ : state) {
    gViewer->Render();
    gViewer->CopyToBitmap(*gBitmap);
  }
}

void BM_CopyToBitmap(benchmark::State& state) {
  gViewer->Render();
  FinishOffScreenFrame();
  for (auto _ : state) gViewer->CopyToBitmap(*gBitmap);
}

// Several repetitions each; run with --benchmark_enable_random_interleaving=true so that
// drift in the speed of a shared machine hits all alike.
BENCHMARK(BM_WindowedFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_OffScreenFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_OffScreenFrameWithCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_CopyToBitmap)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  InitializeUnits();
  benchmark::Initialize(&argc, argv);
  std::unique_ptr<TApplication> application;
  try {
    application = std::make_unique<TApplication>();
  } catch (const EDisplayError& e) {
    std::fprintf(stderr, "offscreen_bench: %s (run it under scripts/xrun)\n", e.what());
    return 1;
  }
  // A failing image load would open a message box and wait for a click.
  std::string startError;
  application->SetOnException(
      [&](TObject*, const std::exception& e) { startError = e.what(); });
  application->CreateForm(Form1);
  if (!startError.empty()) {
    std::fprintf(stderr, "offscreen_bench: the demo's form failed to start: %s\n",
                 startError.c_str());
    return 1;
  }
  Form1->GLCadencer1->SetEnabled(false);
  Form1->Show();
  TGLSceneViewer& window = *Form1->GLSceneViewer1;
  if (!WaitUntilViewable(application->XDisplay(), window.Handle(), 1000)) {
    std::fprintf(stderr, "offscreen_bench: the demo's window never became viewable\n");
    return 1;
  }
  if (window.Width() != kWidth || window.Height() != kHeight)
    std::fprintf(stderr, "offscreen_bench: the viewer is %d x %d, not %d x %d\n", window.Width(),
                 window.Height(), kWidth, kHeight);

  // The off-screen viewer sees the scene as the demo's viewer does.
  auto* viewer = new TGLMemoryViewer(Form1);
  viewer->SetSize(window.Width(), window.Height());
  viewer->Buffer().SetFaceCulling(window.Buffer().FaceCulling());
  viewer->Buffer().SetBackgroundColor(window.Buffer().BackgroundColor());
  viewer->SetBeforeRender(window.BeforeRender());
  viewer->SetCamera(window.Camera());
  TBitmap bitmap;
  gViewer = viewer;
  gBitmap = &bitmap;
  window.Buffer().Render();  // both compile their lists before the timing
  viewer->Render();
  viewer->CopyToBitmap(bitmap);

  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double windowed = reporter.Median("BM_WindowedFrame");
  const double offScreen = reporter.Median("BM_OffScreenFrame");
  const double withCopy = reporter.Median("BM_OffScreenFrameWithCopy");
  const double copy = reporter.Median("BM_CopyToBitmap");
  if (windowed > 0.0 && offScreen > 0.0)
    std::printf("\n%d x %d, medians: windowed %.3f ms, off-screen %.3f ms (off-screen/windowed "
                "%.3f), off-screen with copy %.3f ms, copy %.3f ms\n",
                window.Width(), window.Height(), windowed, offScreen, offScreen / windowed,
                withCopy, copy);
  benchmark::Shutdown();
  gViewer = nullptr;
  gBitmap = nullptr;
  application.reset();
  return 0;
}
