// The wave rule of the water simulation written out the plain way: three full
// passes over the grid, one cell at a time. The engine's step interleaves and
// vectorises these passes; tests and the benchmark hold it against this one.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/VectorGeometry.h"

namespace WaterBasin::Testing {

struct TWaterReferenceGrid {
  int resolution = 0;
  std::vector<float> heights;
  std::vector<float> velocities;
  std::vector<std::uint8_t> locked;
  std::vector<TAffineVector> vertices;
  std::vector<TAffineVector> normals;
};

inline void WaterReferenceStep(TWaterReferenceGrid& g, float elastic, float viscosity) {
  const int res = g.resolution;
  const int n = res * res;
  auto& h = g.heights;
  auto& v = g.velocities;
  const float e = static_cast<float>(static_cast<double>(elastic) * 0.01);
  const double w = 0.05f;
  // Velocity phase: interior cells, reading heights only.
  for (int row = 1; row < res - 1; ++row) {
    for (int col = 1; col < res - 1; ++col) {
      const int c = row * res + col;
      if (g.locked[c] != 0) continue;
      const double sum = 4.0 * ((static_cast<double>(h[c - 1]) + h[c + 1] + h[c - res] + h[c + res])) +
                         h[c - res - 1] + h[c - res + 1] + h[c + res - 1] + h[c + res + 1];
      v[c] = static_cast<float>(v[c] + (h[c] - w * sum) * e);
    }
  }
  // Height phase: every cell.
  const float a = static_cast<float>(static_cast<double>(res) * static_cast<double>(0.02f));
  const float s = static_cast<float>(static_cast<double>(0.0001f) / static_cast<double>(res));
  for (int k = 0; k < n; ++k) {
    if (g.locked[k] != 0) continue;
    h[k] = static_cast<float>(h[k] - static_cast<double>(a) * v[k]);
    v[k] = v[k] * viscosity;
    g.vertices[k].Y = h[k] * s;
  }
  // Normal phase: interior cells, locked or not.
  for (int row = 1; row < res - 1; ++row) {
    for (int col = 1; col < res - 1; ++col) {
      const int k = row * res + col;
      g.normals[k].X = h[k + 1] - h[k - 1];
      g.normals[k].Z = h[k + res] - h[k - res];
    }
  }
}

}  // namespace WaterBasin::Testing
