// The water plane's render mesh, sampled from the simulation grid.
#include "GLWaterMesh.h"

#include <algorithm>

#include "GLWaterSimulation.h"

namespace WaterBasin {

void TGLWaterMesh::Rebuild(const TGLWaterSimulation& grid, int side) {
  const int res = grid.Resolution();
  side = std::max(side, kMinSide);
  const auto count = static_cast<size_t>(side) * static_cast<size_t>(side);

  // Mesh vertex i sits at grid coordinate i * (res - 1) / (side - 1): the first and last
  // mesh vertices are the first and last grid vertices.
  std::vector<TSample> samples(static_cast<size_t>(side));
  std::vector<float> coordinates(static_cast<size_t>(side));
  const double span = static_cast<double>(res - 1) / static_cast<double>(side - 1);
  for (int i = 0; i < side; ++i) {
    const double g = i == side - 1 ? res - 1 : i * span;
    const int cell = std::min(static_cast<int>(g), res - 2);
    samples[static_cast<size_t>(i)] = TSample{cell, static_cast<float>(g - cell)};
    coordinates[static_cast<size_t>(i)] = static_cast<float>(g);
  }

  // Positions and texture points as the grid lays them out, at fractional grid coordinates.
  const float r = static_cast<float>(1.0 / res);
  const float half = static_cast<float>(res) * 0.5f;
  TAffineVectorList vertices;
  TAffineVectorList normals;
  TTexPointList texPoints;
  vertices.SetCapacity(static_cast<int>(count));
  texPoints.SetCapacity(static_cast<int>(count));
  for (int row = 0; row < side; ++row) {
    const float z = coordinates[static_cast<size_t>(row)];
    for (int col = 0; col < side; ++col) {
      const float x = coordinates[static_cast<size_t>(col)];
      vertices.Add(TAffineVector{(x - half) * r, 0.0f, (z - half) * r});
      texPoints.Add(TTexPoint{x * r, z * r});
    }
  }
  normals.SetCount(static_cast<int>(count));

  // A mesh vertex counts as frozen when every grid cell from the previous mesh vertex to the
  // next one, in both directions, is frozen: the quads around it then cover frozen cells only.
  // A summed table of the frozen cells answers each box in four reads.
  const std::vector<std::uint8_t>& lockedCells = grid.LockedCells();
  const auto width = static_cast<size_t>(res) + 1;
  std::vector<std::int32_t> sums(width * width, 0);
  for (int row = 0; row < res; ++row)
    for (int col = 0; col < res; ++col)
      sums[(row + 1) * width + col + 1] = sums[row * width + col + 1] + sums[(row + 1) * width + col] -
                                          sums[row * width + col] +
                                          (lockedCells[static_cast<size_t>(row * res + col)] != 0);
  std::vector<int> low(static_cast<size_t>(side));
  std::vector<int> high(static_cast<size_t>(side));
  for (int i = 0; i < side; ++i) {
    low[static_cast<size_t>(i)] = i == 0 ? 0 : samples[static_cast<size_t>(i - 1)].cell;
    const int next = std::min(i + 1, side - 1);
    const TSample& s = samples[static_cast<size_t>(next)];
    high[static_cast<size_t>(i)] = std::min(res - 1, s.weight > 0.0f ? s.cell + 1 : s.cell);
  }
  std::vector<std::uint8_t> locked(count, 0);
  for (int row = 0; row < side; ++row) {
    const size_t r0 = static_cast<size_t>(low[static_cast<size_t>(row)]);
    const size_t r1 = static_cast<size_t>(high[static_cast<size_t>(row)]) + 1;
    for (int col = 0; col < side; ++col) {
      const size_t c0 = static_cast<size_t>(low[static_cast<size_t>(col)]);
      const size_t c1 = static_cast<size_t>(high[static_cast<size_t>(col)]) + 1;
      const std::int64_t frozen = static_cast<std::int64_t>(sums[r1 * width + c1]) - sums[r0 * width + c1] -
                                  sums[r1 * width + c0] + sums[r0 * width + c0];
      locked[static_cast<size_t>(row) * side + col] =
          frozen == static_cast<std::int64_t>((r1 - r0) * (c1 - c0));
    }
  }
  std::vector<std::unique_ptr<TIntegerList>> strips;
  BuildWaterStrips(locked.data(), side, strips);

  side_ = side;
  samples_ = std::move(samples);
  vertices_ = std::move(vertices);
  normals_ = std::move(normals);
  texPoints_ = std::move(texPoints);
  strips_ = std::move(strips);
  Sample(grid);
}

void TGLWaterMesh::Sample(const TGLWaterSimulation& grid) {
  const int res = grid.Resolution();
  const int side = side_;
  if (side == 0 || res < 2) return;
  const TAffineVector* gridVertices = grid.Vertices().List();
  const TAffineVector* gridNormals = grid.Normals().List();
  TAffineVector* vertices = vertices_.List();
  TAffineVector* normals = normals_.List();
  for (int row = 0; row < side; ++row) {
    const TSample& sz = samples_[static_cast<size_t>(row)];
    const size_t below = static_cast<size_t>(sz.cell) * static_cast<size_t>(res);
    const size_t above = below + static_cast<size_t>(res);
    const float wz = sz.weight;
    TAffineVector* vertexRow = vertices + static_cast<size_t>(row) * static_cast<size_t>(side);
    TAffineVector* normalRow = normals + static_cast<size_t>(row) * static_cast<size_t>(side);
    for (int col = 0; col < side; ++col) {
      const TSample& sx = samples_[static_cast<size_t>(col)];
      const size_t c = static_cast<size_t>(sx.cell);
      const float wx = sx.weight;
      const auto blend = [&](const TAffineVector* v, float TAffineVector::*axis) {
        const float b = v[below + c].*axis + (v[below + c + 1].*axis - v[below + c].*axis) * wx;
        const float a = v[above + c].*axis + (v[above + c + 1].*axis - v[above + c].*axis) * wx;
        return b + (a - b) * wz;
      };
      vertexRow[col].Y = blend(gridVertices, &TAffineVector::Y);
      normalRow[col] = TAffineVector{blend(gridNormals, &TAffineVector::X),
                                     blend(gridNormals, &TAffineVector::Y),
                                     blend(gridNormals, &TAffineVector::Z)};
    }
  }
}

}  // namespace WaterBasin
