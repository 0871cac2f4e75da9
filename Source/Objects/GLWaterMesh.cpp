// The water plane's render mesh, sampled from the simulation grid.
#include "GLWaterMesh.h"

#include <algorithm>

#include "GLWaterSimulation.h"

namespace WaterBasin {

void TGLWaterMesh::Rebuild(const TGLWaterSimulation& grid, int side) {
  Rebuild(grid, side, WholeGrid(grid.Resolution()));
}

namespace {

// Where each of `side` mesh vertices falls between grid vertices lo and hi: mesh vertex i
// sits at grid coordinate lo + i * (hi - lo) / (side - 1), the first on lo and the last on hi.
void LayOut(int lo, int hi, int res, int side, std::vector<float>& coordinates,
            std::vector<int>& cells, std::vector<float>& weights) {
  coordinates.resize(static_cast<size_t>(side));
  cells.resize(static_cast<size_t>(side));
  weights.resize(static_cast<size_t>(side));
  const double span = static_cast<double>(hi - lo) / static_cast<double>(side - 1);
  for (int i = 0; i < side; ++i) {
    const double g = i == side - 1 ? hi : lo + i * span;
    const int cell = std::min(static_cast<int>(g), res - 2);
    cells[static_cast<size_t>(i)] = cell;
    weights[static_cast<size_t>(i)] = static_cast<float>(g - cell);
    coordinates[static_cast<size_t>(i)] = static_cast<float>(g);
  }
}

// The first and last grid cell whose vertices touch the quads on either side of each mesh
// vertex along one axis.
void CellRanges(const std::vector<int>& cells, const std::vector<float>& weights, int res,
                std::vector<int>& low, std::vector<int>& high) {
  const int side = static_cast<int>(cells.size());
  low.resize(cells.size());
  high.resize(cells.size());
  for (int i = 0; i < side; ++i) {
    low[static_cast<size_t>(i)] = cells[static_cast<size_t>(i == 0 ? 0 : i - 1)];
    const auto next = static_cast<size_t>(std::min(i + 1, side - 1));
    high[static_cast<size_t>(i)] = std::min(res - 1, weights[next] > 0.0f ? cells[next] + 1 : cells[next]);
  }
}

}  // namespace

void TGLWaterMesh::Rebuild(const TGLWaterSimulation& grid, int side, TWaterMeshRegion region) {
  const int res = grid.Resolution();
  side = std::max(side, kMinSide);
  const auto count = static_cast<size_t>(side) * static_cast<size_t>(side);
  // Clamped to the grid's vertices and at least one cell each way.
  const auto clampAxis = [res](int& lo, int& hi) {
    lo = std::clamp(lo, 0, res - 2);
    hi = std::clamp(hi, lo + 1, res - 1);
  };
  clampAxis(region.col0, region.col1);
  clampAxis(region.row0, region.row1);

  std::vector<float> xs, zs, colWeights, rowWeights;
  std::vector<int> colCells, rowCells;
  LayOut(region.col0, region.col1, res, side, xs, colCells, colWeights);
  LayOut(region.row0, region.row1, res, side, zs, rowCells, rowWeights);

  // Positions and texture points as the grid lays them out, at fractional grid coordinates.
  const float r = static_cast<float>(1.0 / res);
  const float half = static_cast<float>(res) * 0.5f;
  TAffineVectorList vertices;
  TAffineVectorList normals;
  TTexPointList texPoints;
  vertices.SetCapacity(static_cast<int>(count));
  texPoints.SetCapacity(static_cast<int>(count));
  for (int row = 0; row < side; ++row) {
    const float z = zs[static_cast<size_t>(row)];
    for (int col = 0; col < side; ++col) {
      const float x = xs[static_cast<size_t>(col)];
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
  std::vector<int> colLow, colHigh, rowLow, rowHigh;
  CellRanges(colCells, colWeights, res, colLow, colHigh);
  CellRanges(rowCells, rowWeights, res, rowLow, rowHigh);
  std::vector<std::uint8_t> locked(count, 0);
  for (int row = 0; row < side; ++row) {
    const size_t r0 = static_cast<size_t>(rowLow[static_cast<size_t>(row)]);
    const size_t r1 = static_cast<size_t>(rowHigh[static_cast<size_t>(row)]) + 1;
    for (int col = 0; col < side; ++col) {
      const size_t c0 = static_cast<size_t>(colLow[static_cast<size_t>(col)]);
      const size_t c1 = static_cast<size_t>(colHigh[static_cast<size_t>(col)]) + 1;
      const std::int64_t frozen = static_cast<std::int64_t>(sums[r1 * width + c1]) - sums[r0 * width + c1] -
                                  sums[r1 * width + c0] + sums[r0 * width + c0];
      locked[static_cast<size_t>(row) * side + col] =
          frozen == static_cast<std::int64_t>((r1 - r0) * (c1 - c0));
    }
  }
  std::vector<std::unique_ptr<TIntegerList>> strips;
  BuildWaterStrips(locked.data(), side, strips);

  std::vector<TSample> columns(static_cast<size_t>(side));
  std::vector<TSample> rows(static_cast<size_t>(side));
  for (size_t i = 0; i < static_cast<size_t>(side); ++i) {
    columns[i] = TSample{colCells[i], colWeights[i]};
    rows[i] = TSample{rowCells[i], rowWeights[i]};
  }
  side_ = side;
  region_ = region;
  columns_ = std::move(columns);
  rows_ = std::move(rows);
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
    const TSample& sz = rows_[static_cast<size_t>(row)];
    const size_t below = static_cast<size_t>(sz.cell) * static_cast<size_t>(res);
    const size_t above = below + static_cast<size_t>(res);
    const float wz = sz.weight;
    TAffineVector* vertexRow = vertices + static_cast<size_t>(row) * static_cast<size_t>(side);
    TAffineVector* normalRow = normals + static_cast<size_t>(row) * static_cast<size_t>(side);
    for (int col = 0; col < side; ++col) {
      const TSample& sx = columns_[static_cast<size_t>(col)];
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
