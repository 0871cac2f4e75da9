// The plane: a rectangle in the object's XY plane, centred on its origin and facing +Z,
// cut into a grid of quads (so that lighting and fog vary across a large plane) and
// textured with the texture repeated a given number of times along each side.
#pragma once

#include "../SceneGraph.h"

namespace WaterBasin {

class TGLPlane : public TGLSceneObject {
public:
  explicit TGLPlane(TComponent* AOwner);

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another plane: every property below; then the scene object's assignment.
  void Assign(const TPersistent* Source) override;

  // Every setter does nothing for the current value; otherwise it stores the value and
  // marks the structure changed.

  // Along X and Y; 0 or more (ERangeError for negative or not finite values).
  float Width() const { return width_; }
  void SetWidth(float value);
  float Height() const { return height_; }
  void SetHeight(float value);
  // Quads along X and Y; values of 0 or less are stored as 1.
  int XSubdivisions() const { return xSubdivisions_; }
  void SetXSubdivisions(int value);
  int YSubdivisions() const { return ySubdivisions_; }
  void SetYSubdivisions(int value);
  // Texture repetitions along X and Y: S runs 0 .. XTiles, T 0 .. YTiles. Any finite value
  // (ERangeError otherwise); 0 spreads the texture's first texel.
  float XTiles() const { return xTiles_; }
  void SetXTiles(float value);
  float YTiles() const { return yTiles_; }
  void SetYTiles(float value);

  // One triangle strip per row of quads, from -Y to +Y, normal +Z.
  void EmitGeometry(TRenderContextInfo& rci) override;
  // (Width/2, Height/2, 0, 0).
  TVector4f HalfExtents() const override;

private:
  float width_ = 1.0f;
  float height_ = 1.0f;
  int xSubdivisions_ = 1;
  int ySubdivisions_ = 1;
  float xTiles_ = 1.0f;
  float yTiles_ = 1.0f;
};

}  // namespace WaterBasin
