// 1,000 proxies of one master against 1,000 separate objects of the same shape, drawn
// off-screen at 320 x 240 (all of them in view):
// - Frame: one frame of an already drawn scene (every display list compiled), finished
//   with glFinish.
// - FirstFrame: making the scene and drawing its first frame: the separate objects compile
//   one display list each, the proxies share the master's.
// The shape is a sphere of 16 x 16 slices and stacks. Run it with scripts/xrun (or with
// DISPLAY unset, through EGL); it prints the medians and the proxies/separate ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/OpenGL1x.h"
#include "Objects/GLSphere.h"
#include "Platform/GLPlatform.h"
#include "Runtime/GLMemoryViewer.h"
#include "SceneGraph.h"

using namespace WaterBasin;

namespace {

constexpr int kObjects = 1000;

// Console output that also remembers the median of each benchmark and argument.
class TArgMedianReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
  }
  // The median in milliseconds of "function/args"; 0 when it did not run.
  double Median(const std::string& name) const {
    const auto it = medians_.find(name);
    return it == medians_.end() ? 0.0 : it->second;
  }

private:
  std::map<std::string, double> medians_;
};
constexpr int kColumns = 40;

// A scene of kObjects spheres on a 40 x 25 wall in front of the camera, either each its
// own sphere or proxies of one hidden master sphere.
class TWall {
public:
  explicit TWall(bool proxies) : owner_(std::make_unique<TComponent>(nullptr)) {
    auto* scene = new TGLScene(owner_.get());
    scene->ObjectRoot()->NewChild<TGLLightSource>()->Position()->SetPoint(0.0f, 30.0f, 60.0f);
    TGLSphere* master = nullptr;
    if (proxies) {
      master = scene->ObjectRoot()->NewChild<TGLSphere>();
      master->SetRadius(0.4f);
      master->SetVisible(false);
    }
    for (int i = 0; i < kObjects; ++i) {
      TGLBaseSceneObject* object = nullptr;
      if (proxies) {
        auto* proxy = scene->ObjectRoot()->NewChild<TGLProxyObject>();
        proxy->SetMasterObject(master);
        object = proxy;
      } else {
        auto* sphere = scene->ObjectRoot()->NewChild<TGLSphere>();
        sphere->SetRadius(0.4f);
        object = sphere;
      }
      object->Position()->SetPoint(static_cast<float>(i % kColumns) - 19.5f,
                                   static_cast<float>(i / kColumns) - 12.0f, 0.0f);
    }
    auto* camera = new TGLCamera(owner_.get());
    scene->CameraRoot()->AddChild(camera);
    camera->Position()->SetPoint(0.0f, 0.0f, 60.0f);
    camera->SetDepthOfView(200.0f);
    viewer_ = new TGLMemoryViewer(owner_.get());
    viewer_->SetSize(320, 240);
    viewer_->SetCamera(camera);
  }

  void Frame() {
    viewer_->Render();
    TGLContext& context = *viewer_->Buffer().RenderingContext();
    context.Activate();
    glFinish();
    context.Deactivate();
  }

private:
  std::unique_ptr<TComponent> owner_;
  TGLMemoryViewer* viewer_ = nullptr;
};

void BM_Frame(benchmark::State& state) {
  TWall wall(state.range(0) != 0);
  wall.Frame();
  for (auto _ : state) wall.Frame();
}

void BM_FirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto wall = std::make_unique<TWall>(state.range(0) != 0);
    wall->Frame();
    state.PauseTiming();  // freeing the scene is not part of it
    wall.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Frame)->ArgName("proxies")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_FirstFrame)->ArgName("proxies")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
    ->Iterations(3)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  UseGLPlatform();
  TArgMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double frameProxies = reporter.Median("BM_Frame/proxies:1");
  const double frameSeparate = reporter.Median("BM_Frame/proxies:0");
  const double firstProxies = reporter.Median("BM_FirstFrame/proxies:1");
  const double firstSeparate = reporter.Median("BM_FirstFrame/proxies:0");
  if (frameProxies > 0.0 && frameSeparate > 0.0 && firstProxies > 0.0 && firstSeparate > 0.0)
    std::printf("\n%d objects, medians: frame %.3f ms with proxies, %.3f ms separate (ratio %.2f); "
                "first frame %.3f ms with proxies, %.3f ms separate (ratio %.2f)\n",
                kObjects, frameProxies, frameSeparate, frameProxies / frameSeparate, firstProxies,
                firstSeparate, firstProxies / firstSeparate);
  benchmark::Shutdown();
  return 0;
}
