// A render mesh of a water grid at a resolution of its own.
//
// The mesh has side x side vertices spread over the same square as the grid's vertices
// (from the first to the last grid vertex in X and Z), so that the picture keeps its place
// and picking still maps to the grid. Vertex heights and normals are sampled bilinearly from
// the grid's vertex heights and normals; texture points follow the positions. A mesh quad is
// left out only when every grid cell under it is frozen, so no free water goes missing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Base/VectorLists.h"

namespace WaterBasin {

class TGLWaterSimulation;

class TGLWaterMesh {
public:
  // The fewest vertices per side of a mesh.
  static constexpr int kMinSide = 2;

  // Lays out a mesh of `side` vertices per side (at least kMinSide) over the grid and
  // builds its strips from the grid's frozen cells; the heights are sampled as well.
  // Allocates; runs when the mesh side, the grid or its frozen cells change.
  void Rebuild(const TGLWaterSimulation& grid, int side);
  // Samples the grid's current vertex heights and normals into the mesh. Allocates nothing.
  void Sample(const TGLWaterSimulation& grid);

  int Side() const { return side_; }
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
  std::vector<TSample> samples_;
  TAffineVectorList vertices_;
  TAffineVectorList normals_;
  TTexPointList texPoints_;
  std::vector<std::unique_ptr<TIntegerList>> strips_;
};

}  // namespace WaterBasin
