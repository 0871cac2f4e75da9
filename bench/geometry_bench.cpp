// Cost per call of the vector operations that run per vertex and per object.
#include <benchmark/benchmark.h>

#include <vector>

#include "Base/VectorGeometry.h"

using namespace WaterBasin;

namespace {

void BM_MatMultiply(benchmark::State& state) {
  TMatrix a = MatRotationAroundAxis(Vec3Set(1, 2, 3), 0.7f);
  // Puts a translation in the fourth row, so the product covers a rotation combined with an
  // offset.
  a[3] = {1, 2, 3, 1};
  const TMatrix b = MatScaleTranslation(Vec3Set(2, 3, 4), Vec3Set(-1, 0, 5));
  for (auto _ : state) {
    // Makes the compiler assume a may have changed, so the product can't be computed once and
    // moved out of the loop.
    benchmark::DoNotOptimize(a);
    TMatrix c = MatMultiply(a, b);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_MatMultiply);

void BM_Vec4Transform(benchmark::State& state) {
  TMatrix m = MatRotationAroundAxis(Vec3Set(1, 2, 3), 0.7f);
  m[3] = {1, 2, 3, 1};
  TVector4f v{0.5f, -1.5f, 2.0f, 1.0f};
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(m);
    TVector4f r = Vec4Transform(v, m);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Vec4Transform);

void BM_Vec3Normalize(benchmark::State& state) {
  TAffineVector v{0.5f, -1.5f, 2.0f};
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    TAffineVector r = Vec3Normalize(v);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Vec3Normalize);

// A mesh-sized batch, as a height field or the water rebuild normalises its normals.
void BM_Vec3NormalizeArray(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<TAffineVector> normals(static_cast<std::size_t>(n));
  // X runs from -3 to 3 and Z from -2 to 2, while Y stays 2048, so no vector has zero length; i =
  // 0 gives (-3, 2048, -2).
  for (int i = 0; i < n; ++i) normals[static_cast<std::size_t>(i)] = {float(i % 7) - 3, 2048, float(i % 5) - 2};
  for (auto _ : state) {
    Vec3NormalizeArray(normals.data(), n);
    benchmark::DoNotOptimize(normals.data());
    // With the pointer exposed above, this forces the array's writes to count as observed, so they
    // can't be dropped.
    benchmark::ClobberMemory();
  }
  // Counts vectors, not passes: 16384 per iteration for the size registered below.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Vec3NormalizeArray)->Arg(128 * 128);

}  // namespace
