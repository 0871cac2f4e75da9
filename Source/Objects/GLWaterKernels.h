// The row kernels of the water step. Each evaluates the wave rule for one grid
// row exactly as the plain cell-by-cell loop does (same operations, same order,
// double-precision intermediates rounded to single once), a few cells at a time
// with SSE2 and, where the processor has them, AVX or AVX-512. Rows are `res` cells long
// (a kernel may be given part of a row); interior kernels leave the first and last cell alone. The widest set the processor
// runs is chosen at run time.
#pragma once

#include <cstdint>

#include "../Base/VectorTypes.h"

namespace WaterBasin {

// The instruction sets the kernels come in. Every level gives the same bits.
enum class TWaterKernelLevel {
  Baseline,  // SSE2 where the compiler targets it, else plain loops
  Avx,       // the velocity phase four cells at a time
  Avx512,    // every phase sixteen cells at a time, frozen cells masked
};

// The best level this processor runs.
TWaterKernelLevel WaterBestKernelLevel();

// One row step of a band, every phase: widen row i+1, the velocities of row i, the heights
// of row i-1 and the normals of row i-2, as the row kernels below do them. A phase whose
// first pointer is null is left out. Rows are `res` cells long, `res` apart.
struct TWaterFusedRow {
  const float* widenFrom;  // row i+1 of the heights, widened into widenTo
  double* widenTo;
  const double* below;  // the widened rows i-1, i and i+1
  const double* here;
  const double* above;
  float* vel;  // row i of the velocities and the frozen flags
  const std::uint8_t* velLock;
  float* heights;  // row i-1 of the heights, velocities, frozen flags and vertices
  float* heightVel;
  const std::uint8_t* heightLock;
  TAffineVector* vertices;
  const float* normalHeights;  // row i-2 of the heights and of the normals
  TAffineVector* normals;
  int res;
  float e, a, viscosity, s;
};

// One set of row kernels. Rows are `res` cells long.
struct TWaterRowKernels {
  // dst[c] := src[c] widened to double, for c in 0 .. res - 1.
  void (*widen)(const float* src, double* dst, int res);
  // Velocity phase of an interior row, from the widened heights of the rows below,
  // here and above: for every free cell c in 1 .. res - 2,
  //   vel[c] += (h[c] - 0.05 * (4 * (h[c-1] + h[c+1] + below[c] + above[c])
  //              + below[c-1] + below[c+1] + above[c-1] + above[c+1])) * e.
  void (*velocity)(const double* below, const double* here, const double* above, float* vel,
                   const std::uint8_t* lock, int res, float e);
  // Height phase of a row, border cells included: for every free cell,
  //   h -= a * vel; vel *= viscosity; vert.Y := h * s.
  void (*height)(float* h, float* vel, const std::uint8_t* lock, TAffineVector* vert, int res,
                 float a, float viscosity, float s);
  // Normals of cells 1 .. count - 2 of a row from the raw heights (`h` points at the row's
  // cell 0; the rows below and above are read at -stride and +stride):
  // X = h[c+1] - h[c-1], Z = h[c+stride] - h[c-stride], Y stays 2048.
  void (*normal)(const float* h, TAffineVector* normals, int count, int stride);
  // All four phases of one band row step, a block of cells at a time; null where the level
  // has none (the step then runs the phases above a chunk of columns at a time).
  void (*fused)(const TWaterFusedRow& row);
};

// The kernels of `level`, or of the best level below it that this processor runs.
const TWaterRowKernels& WaterRowKernels(TWaterKernelLevel level);

}  // namespace WaterBasin
