// The water plane's render mesh sampled from the simulation grid: where its vertices fall,
// what heights and normals they take, and which quads its strips leave out.
#include "Objects/GLWaterMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Objects/GLWaterSimulation.h"

using namespace WaterBasin;

namespace {

// A grid with waves running over scattered frozen cells.
void Waves(TGLWaterSimulation& sim, int resolution) {
  sim.Resize(resolution);
  sim.ClearState();
  for (int k = 0; k < resolution * resolution; ++k)
    if ((k * 7919) % 13 == 0) sim.SetLocked(k, true);
  sim.RebuildStrips();
  for (int i = 0; i < 60; ++i) {
    if (i % 4 == 0) sim.RandomRaindrop(5000.0f);
    sim.Step(10.0f, 0.99f);
  }
}

// The grid coordinate of mesh vertex i, as the mesh defines it.
double GridCoordinate(int i, int side, int res) {
  return i == side - 1 ? res - 1 : i * (static_cast<double>(res - 1) / (side - 1));
}

// Bilinear value of one component of the grid's vectors at fractional grid coordinates.
double Bilinear(const TAffineVectorList& list, int res, double col, double row, float TAffineVector::*axis) {
  const int c = std::min(static_cast<int>(col), res - 2);
  const int r = std::min(static_cast<int>(row), res - 2);
  const double fx = col - c;
  const double fz = row - r;
  const auto at = [&](int rr, int cc) { return static_cast<double>(list[rr * res + cc].*axis); };
  return (at(r, c) * (1 - fx) + at(r, c + 1) * fx) * (1 - fz) +
         (at(r + 1, c) * (1 - fx) + at(r + 1, c + 1) * fx) * fz;
}

TEST(WaterMesh, SpansTheGridsSquareAndSamplesItsHeightsAndNormals) {
  struct Case {
    int res;
    int side;
  };
  // 64 / 22 puts every mesh vertex on a grid vertex (every third); the others fall between.
  for (const Case c : {Case{64, 22}, Case{64, 17}, Case{100, 33}, Case{37, 2}}) {
    const std::string label = std::to_string(c.res) + " / " + std::to_string(c.side);
    TGLWaterSimulation sim;
    Waves(sim, c.res);
    TGLWaterMesh mesh;
    mesh.Rebuild(sim, c.side);
    ASSERT_EQ(mesh.Side(), c.side) << label;
    ASSERT_EQ(mesh.Vertices().Count(), c.side * c.side) << label;
    // Corners on the grid's corner vertices.
    const int n = c.res * c.res;
    const int m = c.side * c.side;
    for (const auto& [meshIndex, gridIndex] :
         {std::pair{0, 0}, std::pair{c.side - 1, c.res - 1}, std::pair{m - c.side, n - c.res}, std::pair{m - 1, n - 1}}) {
      EXPECT_FLOAT_EQ(mesh.Vertices()[meshIndex].X, sim.Vertices()[gridIndex].X) << label;
      EXPECT_FLOAT_EQ(mesh.Vertices()[meshIndex].Z, sim.Vertices()[gridIndex].Z) << label;
      EXPECT_FLOAT_EQ(mesh.TexPoints()[meshIndex].S, sim.TexPoints()[gridIndex].S) << label;
      EXPECT_FLOAT_EQ(mesh.TexPoints()[meshIndex].T, sim.TexPoints()[gridIndex].T) << label;
    }
    const bool onGridVertices = (c.res - 1) % (c.side - 1) == 0;
    // Single-precision blending loses bits relative to the values blended, not to the result.
    double gridY = 0.0;
    double gridN = 0.0;
    for (int k = 0; k < n; ++k) {
      gridY = std::max(gridY, std::abs(static_cast<double>(sim.Vertices()[k].Y)));
      gridN = std::max({gridN, std::abs(static_cast<double>(sim.Normals()[k].X)), std::abs(static_cast<double>(sim.Normals()[k].Z))});
    }
    double largest = 0.0;
    for (int row = 0; row < c.side; ++row) {
      for (int col = 0; col < c.side; ++col) {
        const double gc = GridCoordinate(col, c.side, c.res);
        const double gr = GridCoordinate(row, c.side, c.res);
        const int k = row * c.side + col;
        const TAffineVector& v = mesh.Vertices()[k];
        const TAffineVector& normal = mesh.Normals()[k];
        EXPECT_NEAR(v.X, (gc - c.res * 0.5) / c.res, 1e-6) << label;
        EXPECT_NEAR(v.Z, (gr - c.res * 0.5) / c.res, 1e-6) << label;
        const double y = Bilinear(sim.Vertices(), c.res, gc, gr, &TAffineVector::Y);
        const double nx = Bilinear(sim.Normals(), c.res, gc, gr, &TAffineVector::X);
        const double nz = Bilinear(sim.Normals(), c.res, gc, gr, &TAffineVector::Z);
        largest = std::max(largest, std::abs(y));
        if (onGridVertices) {
          const int g = static_cast<int>(std::lround(gr)) * c.res + static_cast<int>(std::lround(gc));
          ASSERT_EQ(v.Y, sim.Vertices()[g].Y) << label << " at " << col << ", " << row;
          ASSERT_EQ(normal.X, sim.Normals()[g].X) << label << " at " << col << ", " << row;
          ASSERT_EQ(normal.Z, sim.Normals()[g].Z) << label << " at " << col << ", " << row;
        } else {
          ASSERT_NEAR(v.Y, y, 1e-6 * gridY) << label << " at " << col << ", " << row;
          ASSERT_NEAR(normal.X, nx, 1e-6 * gridN) << label << " at " << col << ", " << row;
          ASSERT_NEAR(normal.Z, nz, 1e-6 * gridN) << label << " at " << col << ", " << row;
        }
        EXPECT_FLOAT_EQ(normal.Y, 2048.0f) << label;
      }
    }
    if (c.side > 2) {
      EXPECT_GT(largest, 0.0) << label << ": the mesh sampled a still surface";
    }
  }
}

TEST(WaterMesh, FollowsTheGridOnlyWhenSampledAgain) {
  TGLWaterSimulation sim;
  Waves(sim, 64);
  TGLWaterMesh mesh;
  mesh.Rebuild(sim, 22);
  const std::vector<TAffineVector> before(mesh.Vertices().begin(), mesh.Vertices().end());
  sim.RippleAtCell(30, 33, 5000.0f);  // col 30, row 33: a free cell
  sim.Step(10.0f, 0.99f);
  EXPECT_EQ(std::memcmp(before.data(), mesh.Vertices().List(), before.size() * sizeof(TAffineVector)), 0);
  mesh.Sample(sim);
  // Mesh vertex (col 10, row 11) sits on grid vertex (col 30, row 33), which the ripple
  // pushed down.
  EXPECT_EQ(mesh.Vertices()[11 * 22 + 10].Y, sim.Vertices()[33 * 64 + 30].Y);
  EXPECT_LT(mesh.Vertices()[11 * 22 + 10].Y, before[11 * 22 + 10].Y);
}

TEST(WaterMesh, AMeshOverARegionSamplesWhatTheWholeMeshDoesWhereTheyMeet) {
  TGLWaterSimulation sim;
  Waves(sim, 64);
  TGLWaterMesh whole;
  whole.Rebuild(sim, 22);  // every third grid vertex
  struct Case {
    TWaterMeshRegion region;
    int side;
    int firstCol;  // the whole mesh's vertex under the region's first one
    int firstRow;
    int stride;    // whole mesh vertices per region mesh vertex
  };
  for (const Case c : {Case{{3, 6, 33, 36}, 11, 1, 2, 1}, Case{{0, 0, 63, 63}, 8, 0, 0, 3},
                       Case{{30, 0, 63, 33}, 12, 10, 0, 1}}) {
    const std::string label = std::to_string(c.region.col0) + ", " + std::to_string(c.region.row0);
    sim.RandomRaindrop(5000.0f);
    sim.Step(10.0f, 0.99f);
    whole.Sample(sim);
    TGLWaterMesh part;
    part.Rebuild(sim, c.side, c.region);
    ASSERT_EQ(part.Region(), c.region) << label;
    for (int row = 0; row < c.side; ++row) {
      for (int col = 0; col < c.side; ++col) {
        const int k = row * c.side + col;
        const int w = (c.firstRow + row * c.stride) * 22 + c.firstCol + col * c.stride;
        for (float TAffineVector::*axis : {&TAffineVector::X, &TAffineVector::Y, &TAffineVector::Z}) {
          ASSERT_EQ(part.Vertices()[k].*axis, whole.Vertices()[w].*axis) << label << " at " << col << ", " << row;
          ASSERT_EQ(part.Normals()[k].*axis, whole.Normals()[w].*axis) << label << " at " << col << ", " << row;
        }
        ASSERT_EQ(part.TexPoints()[k].S, whole.TexPoints()[w].S) << label;
        ASSERT_EQ(part.TexPoints()[k].T, whole.TexPoints()[w].T) << label;
      }
    }
  }
  // Between grid vertices too: a region mesh takes the bilinear heights at its own points.
  double gridY = 0.0;
  for (int k = 0; k < 64 * 64; ++k) gridY = std::max(gridY, std::abs(static_cast<double>(sim.Vertices()[k].Y)));
  ASSERT_GT(gridY, 0.0);
  TGLWaterMesh part;
  part.Rebuild(sim, 7, TWaterMeshRegion{10, 20, 20, 40});
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 7; ++col)
      ASSERT_NEAR(part.Vertices()[row * 7 + col].Y,
                  Bilinear(sim.Vertices(), 64, 10 + col * 10.0 / 6, 20 + row * 20.0 / 6, &TAffineVector::Y), 1e-6 * gridY)
          << col << ", " << row;
  // A region beyond the grid or empty is clamped to at least one cell inside it.
  part.Rebuild(sim, 4, TWaterMeshRegion{70, -5, 70, 90});
  EXPECT_EQ(part.Region(), (TWaterMeshRegion{62, 0, 63, 63}));
}

// The quads the strips draw, as (row, col) of their first corner.
std::set<std::pair<int, int>> DrawnQuads(const TGLWaterMesh& mesh) {
  std::set<std::pair<int, int>> quads;
  const int side = mesh.Side();
  for (const auto& strip : mesh.StripIndexLists())
    for (int i = 0; i + 3 < strip->Count(); i += 2) {
      const int k = (*strip)[i];
      EXPECT_EQ((*strip)[i + 1], k + side);
      EXPECT_EQ((*strip)[i + 2], k + 1);
      quads.insert({k / side, k % side});
    }
  return quads;
}

TEST(WaterMesh, LeavesOutOnlyQuadsOverFrozenCells) {
  struct Case {
    int res;
    int side;
    int radius;  // free water inside this circle, frozen outside; 0: nothing frozen
  };
  for (const Case c : {Case{64, 22, 24}, Case{64, 17, 20}, Case{128, 40, 50}, Case{64, 9, 0}, Case{48, 16, -1}}) {
    const std::string label = std::to_string(c.res) + " / " + std::to_string(c.side) + " r " + std::to_string(c.radius);
    TGLWaterSimulation sim;
    sim.Resize(c.res);
    sim.ClearState();
    const double centre = (c.res - 1) / 2.0;
    for (int row = 0; row < c.res; ++row)
      for (int col = 0; col < c.res; ++col)
        if (c.radius != 0 && std::hypot(row - centre, col - centre) > c.radius) sim.SetLocked(row * c.res + col, true);
    TGLWaterMesh mesh;
    mesh.Rebuild(sim, c.side);
    const std::set<std::pair<int, int>> drawn = DrawnQuads(mesh);
    int leftOut = 0;
    for (int row = 0; row + 1 < c.side; ++row) {
      for (int col = 0; col + 1 < c.side; ++col) {
        // Every grid cell the quad covers, its edges rounded outwards.
        const int r0 = static_cast<int>(std::floor(GridCoordinate(row, c.side, c.res)));
        const int r1 = static_cast<int>(std::ceil(GridCoordinate(row + 1, c.side, c.res)));
        const int c0 = static_cast<int>(std::floor(GridCoordinate(col, c.side, c.res)));
        const int c1 = static_cast<int>(std::ceil(GridCoordinate(col + 1, c.side, c.res)));
        bool anyFree = false;
        for (int r = r0; r <= r1; ++r)
          for (int cc = c0; cc <= c1; ++cc) anyFree |= sim.LockedCells()[static_cast<size_t>(r * c.res + cc)] == 0;
        if (anyFree) {
          EXPECT_TRUE(drawn.count({row, col})) << label << ": quad " << row << ", " << col << " covers free water";
        } else {
          leftOut += drawn.count({row, col}) == 0;
        }
      }
    }
    if (c.radius == 0) {
      EXPECT_EQ(mesh.StripIndexLists().size(), static_cast<size_t>(c.side - 1)) << label;
    } else if (c.radius < 0) {
      EXPECT_TRUE(mesh.StripIndexLists().empty()) << label;  // all frozen: nothing to draw
    } else {
      EXPECT_GT(leftOut, 0) << label << ": the frozen rim was drawn whole";
    }
  }
}

}  // namespace
