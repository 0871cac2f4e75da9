// The cube: a box centred on the object's origin, each face a quad with its own normal and
// full texture square, any face left out as its parts say. Normals point outwards, or
// inwards (with the winding turned so that the inside faces the viewer) for a room.
#pragma once

#include <cstdint>

#include "../Framework/Sets.h"
#include "../SceneGraph.h"
#include "GLSphere.h"  // TNormalDirection

namespace WaterBasin {

enum TCubePart : std::uint8_t { cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight };
using TCubeParts = TSet<TCubePart>;

class TGLCube : public TGLSceneObject {
public:
  explicit TGLCube(TComponent* AOwner);

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another cube: every property below; then the scene object's assignment.
  void Assign(const TPersistent* Source) override;

  // Every setter does nothing for the current value; otherwise it stores the value and
  // marks the structure changed.

  // Along X, Y and Z; 0 or more (ERangeError for negative or not finite values).
  float CubeWidth() const { return width_; }
  void SetCubeWidth(float value);
  float CubeHeight() const { return height_; }
  void SetCubeHeight(float value);
  float CubeDepth() const { return depth_; }
  void SetCubeDepth(float value);
  // The faces drawn: top +Y, bottom -Y, front +Z, back -Z, left -X, right +X. All by default.
  TCubeParts Parts() const { return parts_; }
  void SetParts(TCubeParts value);
  TNormalDirection NormalDirection() const { return normalDirection_; }
  void SetNormalDirection(TNormalDirection value);

  // One GL_QUADS batch: for each face in the part order above, its normal and four corners
  // with texture coordinates (0, 0), (1, 0), (1, 1), (0, 1), counter-clockwise seen from
  // the side the normal points to.
  void EmitGeometry(TRenderContextInfo& rci) override;
  // Half the width, height and depth.
  TVector4f HalfExtents() const override;

private:
  float width_ = 1.0f;
  float height_ = 1.0f;
  float depth_ = 1.0f;
  TCubeParts parts_{cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight};
  TNormalDirection normalDirection_ = ndOutside;
};

}  // namespace WaterBasin
