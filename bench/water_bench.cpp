// Cost of one water simulation step per grid cell, beside a plain single pass
// over the same arrays (the least memory traffic a step can have) and the
// straightforward three-pass loop the step must match bit for bit.
//
// StepOverFloor times the step and the plain pass alternately in one run (thread
// CPU time) and reports their ratio as the counter "ratio". BeforeAndAfter does the same
// on one thread with the step as it was before its sixteen-cell kernels and block-fused rows
// (bench/WaterStepBefore.h) as a third party, so the change is measured on one machine
// state. The per-cell counters of the others are CPU time as well.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <vector>

#include "Objects/GLWaterSimulation.h"
#include "../tests/support/WaterReferenceStep.h"
#include "WaterStepBefore.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

constexpr float kElastic = 10.0f;
constexpr float kViscosity = 0.99f;

// A grid with waves running, as the demo has after a few seconds of rain.
void Warm(TGLWaterSimulation& sim, int resolution) {
  sim.Resize(resolution);
  sim.ClearState();
  sim.RebuildStrips();
  for (int i = 0; i < 300; ++i) {
    if (i % 5 == 0) sim.RandomRaindrop(5000.0f);
    sim.Step(kElastic, kViscosity);
  }
}

// The arrays a step reads and writes, touched once each: heights, velocities and
// the locked flags read, heights, velocities, vertex heights and normals written.
struct TFloorArrays {
  explicit TFloorArrays(int resolution)
      : n(resolution * resolution),
        heights(static_cast<size_t>(n), 1.0f),
        velocities(static_cast<size_t>(n), 2.0f),
        locked(static_cast<size_t>(n), 0),
        vertices(static_cast<size_t>(n)),
        normals(static_cast<size_t>(n)) {}

  void Pass() {
    float* __restrict h = heights.data();
    float* __restrict v = velocities.data();
    const std::uint8_t* __restrict lock = locked.data();
    TAffineVector* __restrict vert = vertices.data();
    TAffineVector* __restrict norm = normals.data();
    for (int k = 0; k < n; ++k) {
      if (lock[k] != 0) continue;
      const float hk = h[k];
      const float vk = v[k];
      h[k] = hk - vk;
      v[k] = vk * 0.5f;
      vert[k].Y = hk * 0.25f;
      norm[k].X = hk;
      norm[k].Z = vk;
    }
    benchmark::ClobberMemory();
  }

  int n;
  std::vector<float> heights;
  std::vector<float> velocities;
  std::vector<std::uint8_t> locked;
  std::vector<TAffineVector> vertices;
  std::vector<TAffineVector> normals;
};

void SetPerCell(benchmark::State& state, int resolution) {
  const double cells = static_cast<double>(resolution) * resolution;
  // Seconds per cell (printed with an SI prefix, "n" for nanoseconds).
  state.counters["time_per_cell"] = benchmark::Counter(
      cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: cells per side, bands (0: the simulation's own choice).
void BM_SimulationStep(benchmark::State& state) {
  const int resolution = static_cast<int>(state.range(0));
  TGLWaterSimulation sim;
  sim.SetBandCount(static_cast<int>(state.range(1)));
  Warm(sim, resolution);
  state.counters["bands"] = sim.BandCount();
  for (auto _ : state) {
    sim.Step(kElastic, kViscosity);
    benchmark::ClobberMemory();
  }
  SetPerCell(state, resolution);
}

void BM_MemoryFloor(benchmark::State& state) {
  const int resolution = static_cast<int>(state.range(0));
  TFloorArrays floor(resolution);
  for (auto _ : state) floor.Pass();
  SetPerCell(state, resolution);
}

void BM_ReferenceStep(benchmark::State& state) {
  const int resolution = static_cast<int>(state.range(0));
  TGLWaterSimulation sim;
  Warm(sim, resolution);
  TWaterReferenceGrid g;
  g.resolution = resolution;
  g.heights = sim.Heights();
  g.velocities = sim.Velocities();
  g.locked = sim.LockedCells();
  g.vertices.assign(sim.Vertices().begin(), sim.Vertices().end());
  g.normals.assign(sim.Normals().begin(), sim.Normals().end());
  for (auto _ : state) {
    WaterReferenceStep(g, kElastic, kViscosity);
    benchmark::ClobberMemory();
  }
  SetPerCell(state, resolution);
}

// CPU time of this thread in nanoseconds: other programs on a shared machine do
// not count against either side of the ratio.
double ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Step and plain pass timed in alternating batches within one run, so that both
// see the same machine state; reports nanoseconds per cell of each and their ratio.
void BM_StepOverFloor(benchmark::State& state) {
  const int resolution = static_cast<int>(state.range(0));
  const double cells = static_cast<double>(resolution) * resolution;
  TGLWaterSimulation sim;
  Warm(sim, resolution);
  TFloorArrays floor(resolution);
  constexpr int kBatch = 20;
  double stepNs = 0.0;
  double floorNs = 0.0;
  std::int64_t batches = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuNs();
    for (int i = 0; i < kBatch; ++i) {
      sim.Step(kElastic, kViscosity);
      benchmark::ClobberMemory();
    }
    const double t1 = ThreadCpuNs();
    for (int i = 0; i < kBatch; ++i) floor.Pass();
    const double t2 = ThreadCpuNs();
    stepNs += t1 - t0;
    floorNs += t2 - t1;
    ++batches;
  }
  const double perBatch = static_cast<double>(batches) * kBatch * cells;
  state.counters["step_ns_per_cell"] = stepNs / perBatch;
  state.counters["floor_ns_per_cell"] = floorNs / perBatch;
  state.counters["ratio"] = floorNs > 0.0 ? stepNs / floorNs : 0.0;
}

// The current step on one band, the earlier one and the plain pass, in alternating batches
// of thread CPU time on the same warmed grid.
void BM_BeforeAndAfter(benchmark::State& state) {
  const int resolution = static_cast<int>(state.range(0));
  const double cells = static_cast<double>(resolution) * resolution;
  TGLWaterSimulation sim;
  sim.SetBandCount(1);
  Warm(sim, resolution);
  Bench::Before::TGrid before;
  before.res = resolution;
  before.heights = sim.Heights();
  before.velocities = sim.Velocities();
  before.locked = sim.LockedCells();
  before.vertices.assign(sim.Vertices().begin(), sim.Vertices().end());
  before.normals.assign(sim.Normals().begin(), sim.Normals().end());
  TFloorArrays floor(resolution);
  const int batch = resolution >= 512 ? 5 : 20;
  double afterNs = 0.0;
  double beforeNs = 0.0;
  double floorNs = 0.0;
  std::int64_t batches = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuNs();
    for (int i = 0; i < batch; ++i) {
      sim.Step(kElastic, kViscosity);
      benchmark::ClobberMemory();
    }
    const double t1 = ThreadCpuNs();
    for (int i = 0; i < batch; ++i) {
      Bench::Before::Step(before, kElastic, kViscosity);
      benchmark::ClobberMemory();
    }
    const double t2 = ThreadCpuNs();
    for (int i = 0; i < batch; ++i) floor.Pass();
    const double t3 = ThreadCpuNs();
    afterNs += t1 - t0;
    beforeNs += t2 - t1;
    floorNs += t3 - t2;
    ++batches;
  }
  // Both ran the same steps from the same grid: they must still agree.
  if (before.heights != sim.Heights()) state.SkipWithError("the earlier step no longer matches");
  const double perBatch = static_cast<double>(batches) * batch * cells;
  state.counters["after_ns_per_cell"] = afterNs / perBatch;
  state.counters["before_ns_per_cell"] = beforeNs / perBatch;
  state.counters["floor_ns_per_cell"] = floorNs / perBatch;
  state.counters["after_over_floor"] = floorNs > 0.0 ? afterNs / floorNs : 0.0;
  state.counters["before_over_floor"] = floorNs > 0.0 ? beforeNs / floorNs : 0.0;
}

double WallNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The step as the water plane runs it (bands on the worker threads where the grid is large)
// against the plain pass on one thread, both in wall time, alternating in one run. On a
// shared machine the other programs' load slows both sides; the ratio is what counts.
void BM_BandedStepOverFloor(benchmark::State& state) {
  const int resolution = static_cast<int>(state.range(0));
  const double cells = static_cast<double>(resolution) * resolution;
  TGLWaterSimulation sim;
  Warm(sim, resolution);
  TFloorArrays floor(resolution);
  constexpr int kBatch = 10;
  double stepNs = 0.0;
  double floorNs = 0.0;
  std::int64_t batches = 0;
  for (auto _ : state) {
    const double t0 = WallNs();
    for (int i = 0; i < kBatch; ++i) {
      sim.Step(kElastic, kViscosity);
      benchmark::ClobberMemory();
    }
    const double t1 = WallNs();
    for (int i = 0; i < kBatch; ++i) floor.Pass();
    const double t2 = WallNs();
    stepNs += t1 - t0;
    floorNs += t2 - t1;
    ++batches;
  }
  const double perBatch = static_cast<double>(batches) * kBatch * cells;
  state.counters["bands"] = sim.BandCount();
  state.counters["step_ns_per_cell"] = stepNs / perBatch;
  state.counters["floor_ns_per_cell"] = floorNs / perBatch;
  state.counters["ratio"] = floorNs > 0.0 ? stepNs / floorNs : 0.0;
}

}  // namespace

BENCHMARK(BM_SimulationStep)->ArgsProduct({{128, 256, 512, 1024}, {0, 1, 2, 8}});
BENCHMARK(BM_MemoryFloor)->Arg(128)->Arg(256);
BENCHMARK(BM_ReferenceStep)->Arg(128)->Arg(256);
BENCHMARK(BM_StepOverFloor)->Arg(128)->Arg(256);
BENCHMARK(BM_BeforeAndAfter)->Arg(128)->Arg(256)->Arg(512)->Arg(1024);
BENCHMARK(BM_BandedStepOverFloor)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)->UseRealTime();
