// Cost of building the demo's form from its stored description (app/Unit1.scene, built into
// the program): parsing the text, making the components with their values, links and handlers,
// and freeing them again. FormCreate (the image files) is not part of it, nor is the window,
// which is made when the form is shown. Run it under an X server (scripts/xrun): the viewer
// control asks for the display.
#include <benchmark/benchmark.h>

#include <memory>

#include "Framework/Application.h"
#include "Persistence/SceneFile.h"
#include "Unit1.h"
#include "Unit1StoredDescription.h"

using namespace WaterBasin;

namespace {

void BuildDemoForm(benchmark::State& state) {
  const auto application = std::make_unique<TApplication>();
  for (auto _ : state) {
    auto* form = new TForm1(application.get());
    benchmark::DoNotOptimize(form->GLWaterPlane1);
    TComponent::Free(form);
  }
  state.counters["bytes"] = static_cast<double>(Unit1StoredDescription().size());
}
BENCHMARK(BuildDemoForm)->Unit(benchmark::kMillisecond);

}  // namespace
