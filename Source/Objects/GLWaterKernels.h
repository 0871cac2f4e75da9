// The row kernels of the water step. Each evaluates the wave rule for one grid
// row exactly as the plain cell-by-cell loop does (same operations, same order,
// double-precision intermediates rounded to single once), a few cells at a time
// with SSE2 and, where the processor has it, AVX. Rows are `res` cells long;
// interior kernels leave the first and last cell alone.
#pragma once

#include <cstdint>

#include "../Base/VectorTypes.h"

namespace WaterBasin {

// dst[c] := src[c] widened to double, for c in 0 .. res - 1.
void WaterWidenRow(const float* src, double* dst, int res);

// Velocity phase of an interior row, from the widened heights of the rows below,
// here and above: for every free cell c in 1 .. res - 2,
//   vel[c] += (h[c] - 0.05 * (4 * (h[c-1] + h[c+1] + below[c] + above[c])
//              + below[c-1] + below[c+1] + above[c-1] + above[c+1])) * e.
void WaterVelocityRow(const double* below, const double* here, const double* above, float* vel,
                      const std::uint8_t* lock, int res, float e);

// Height phase of a row, border cells included: for every free cell,
//   h -= a * vel; vel *= viscosity; vert.Y := h * s.
void WaterHeightRow(float* h, float* vel, const std::uint8_t* lock, TAffineVector* vert, int res,
                    float a, float viscosity, float s);

// Normals of an interior row from the raw heights (`h` points at the row; the rows
// below and above are read at -res and +res): X = h[c+1] - h[c-1],
// Z = h[c+res] - h[c-res], Y stays 2048.
void WaterNormalRow(const float* h, TAffineVector* normals, int res);

}  // namespace WaterBasin
