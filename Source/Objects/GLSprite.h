// The sprite: a textured rectangle that always faces the camera. Its place is the object's
// position; its own orientation is replaced, when drawn, by the camera's, turned by the
// sprite's rotation about the line of sight; the object's scale still applies. Children
// are drawn in the object's ordinary frame.
//
// The facing is computed from the modelview matrix when the sprite is drawn, so a sprite
// compiled into an enclosing display list (an amalgamating dummy cube) faces the camera as
// it stood when that list was compiled.
#pragma once

#include "../SceneGraph.h"

namespace WaterBasin {

class TGLSprite : public TGLSceneObject {
public:
  explicit TGLSprite(TComponent* AOwner);

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another sprite: size and rotation; then the scene object's assignment.
  void Assign(const TPersistent* Source) override;

  // Along the screen's X and Y; 0 or more (ERangeError for negative or not finite
  // values). A change marks the structure changed.
  float Width() const { return width_; }
  void SetWidth(float value);
  float Height() const { return height_; }
  void SetHeight(float value);
  // Degrees counter-clockwise on the screen, any finite value (ERangeError otherwise). A
  // change only repaints: the geometry does not depend on it.
  float Rotation() const { return rotation_; }
  void SetRotation(float value);

  // The rectangle in the XY plane, facing +Z, texture (0, 0) at its lower left corner.
  void EmitGeometry(TRenderContextInfo& rci) override;
  // Half the width and height in X and Y, and the larger of them in Z: the sprite turns.
  TVector4f HalfExtents() const override;
  // The geometry under the camera-facing matrix, then the children under the object's own.
  void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;

private:
  float width_ = 1.0f;
  float height_ = 1.0f;
  float rotation_ = 0.0f;
};

}  // namespace WaterBasin
