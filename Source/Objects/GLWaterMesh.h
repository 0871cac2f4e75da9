// A render mesh of a water grid at a resolution of its own.
//
// The mesh has side x side vertices spread over a rectangle of the grid's vertices (by
// default all of them, from the first to the last grid vertex in X and Z), so that the
// picture keeps its place and picking still maps to the grid. Vertex heights and normals are sampled bilinearly from
// the grid's vertex heights and normals; texture points follow the positions. A mesh quad is
// left out only when every grid cell under it is frozen, so no free water goes missing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Base/VectorLists.h"

namespace WaterBasin {

class TGLWaterSimulation;

// A rectangle of grid vertices, first and last column and row included.
struct TWaterMeshRegion {
  int col0 = 0;
  int row0 = 0;
  int col1 = 0;
  int row1 = 0;
  bool operator==(const TWaterMeshRegion&) const = default;
};

class TGLWaterMesh {
public:
  // The fewest vertices per side of a mesh.
  static constexpr int kMinSide = 2;

  // All the vertices of a grid of `res` per side.
  static TWaterMeshRegion WholeGrid(int res) { return TWaterMeshRegion{0, 0, res - 1, res - 1}; }

  // Lays out a mesh of `side` vertices per side (at least kMinSide) over the whole grid and
  // builds its strips from the grid's frozen cells; the heights are sampled as well.
  // Allocates; runs when the mesh side, the region, the grid or its frozen cells change.
  void Rebuild(const TGLWaterSimulation& grid, int side);
  // The same over `region`, which is clamped to the grid and kept at least one cell wide.
  void Rebuild(const TGLWaterSimulation& grid, int side, TWaterMeshRegion region);
  // Samples the grid's current vertex heights and normals into the mesh. Allocates nothing.
  void Sample(const TGLWaterSimulation& grid);

  int Side() const { return side_; }
  const TWaterMeshRegion& Region() const { return region_; }
  const TAffineVectorList& Vertices() const { return vertices_; }
  const TAffineVectorList& Normals() const { return normals_; }
  const TTexPointList& TexPoints() const { return texPoints_; }
  const std::vector<std::unique_ptr<TIntegerList>>& StripIndexLists() const { return strips_; }

private:
  // Where mesh vertex i falls on the grid along one axis: between grid vertices cell and
  // cell + 1, at fraction weight from cell.
  struct TSample {
    int cell;
    float weight;
  };

  int side_ = 0;
  TWaterMeshRegion region_;
  std::vector<TSample> columns_;
  std::vector<TSample> rows_;
  TAffineVectorList vertices_;
  TAffineVectorList normals_;
  TTexPointList texPoints_;
  std::vector<std::unique_ptr<TIntegerList>> strips_;
};

}  // namespace WaterBasin
