// The plane: size, subdivisions, texture tiling and its strips.
#include "GLPlane.h"

#include "../Base/OpenGL1x.h"
#include "../Base/XOpenGL.h"
#include "GLShapeChecks.h"

namespace WaterBasin {

TGLPlane::TGLPlane(TComponent* AOwner) : TGLSceneObject(AOwner) {}

TGLBaseSceneObject* TGLPlane::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLPlane(AOwner);
}

void TGLPlane::Assign(const TPersistent* Source) {
  // A source of another class leaves these fields alone and goes only through the inherited
  // assignment.
  if (const auto* plane = dynamic_cast<const TGLPlane*>(Source)) {
    width_ = plane->width_;
    height_ = plane->height_;
    xSubdivisions_ = plane->xSubdivisions_;
    ySubdivisions_ = plane->ySubdivisions_;
    xTiles_ = plane->xTiles_;
    yTiles_ = plane->yTiles_;
    MarkStructureChanged();
  }
  TGLSceneObject::Assign(Source);
}

void TGLPlane::SetWidth(float value) {
  // The check runs before anything is stored, so a rejected size keeps the old one. Zero passes
  // and gives a plane without area.
  if (ShapeChecks::Size(value, "Width") == width_) return;
  width_ = value;
  MarkStructureChanged();
}

void TGLPlane::SetHeight(float value) {
  if (ShapeChecks::Size(value, "Height") == height_) return;
  height_ = value;
  MarkStructureChanged();
}

void TGLPlane::SetXSubdivisions(int value) {
  // EmitGeometry divides by the count, so it must never be 0. The value is raised to 1 before the
  // comparison, so that passing 0 while 1 is stored is no change.
  if (value <= 0) value = 1;
  if (value == xSubdivisions_) return;
  xSubdivisions_ = value;
  MarkStructureChanged();
}

void TGLPlane::SetYSubdivisions(int value) {
  if (value <= 0) value = 1;
  if (value == ySubdivisions_) return;
  ySubdivisions_ = value;
  MarkStructureChanged();
}

void TGLPlane::SetXTiles(float value) {
  // Negative values are allowed; the texture coordinate then runs downwards from 0.
  if (ShapeChecks::Finite(value, "XTiles") == xTiles_) return;
  xTiles_ = value;
  MarkStructureChanged();
}

void TGLPlane::SetYTiles(float value) {
  if (ShapeChecks::Finite(value, "YTiles") == yTiles_) return;
  yTiles_ = value;
  MarkStructureChanged();
}

void TGLPlane::EmitGeometry(TRenderContextInfo& rci) {
  (void)rci;
  // Positions start at the corner (-Width/2, -Height/2), texture coordinates at 0. A width of 4
  // with 4 subdivisions starts at x = -2 and steps by 1.
  const float x0 = -0.5f * width_;
  const float y0 = -0.5f * height_;
  const float dx = width_ / static_cast<float>(xSubdivisions_);
  const float dy = height_ / static_cast<float>(ySubdivisions_);
  const float ds = xTiles_ / static_cast<float>(xSubdivisions_);
  const float dt = yTiles_ / static_cast<float>(ySubdivisions_);
  // One call is enough: the current normal applies to every vertex that follows.
  glNormal3f(0.0f, 0.0f, 1.0f);
  for (int row = 0; row < ySubdivisions_; ++row) {
    // The last row and column end exactly on the edge, whatever the rounding of the steps.
    const float yLow = y0 + dy * static_cast<float>(row);
    // Inner rows compute this edge with the same expression as the next row's lower edge, so
    // neighbouring strips share identical vertices and no cracks open between them.
    const float yHigh = row + 1 == ySubdivisions_ ? -y0 : y0 + dy * static_cast<float>(row + 1);
    const float tLow = dt * static_cast<float>(row);
    const float tHigh = row + 1 == ySubdivisions_ ? yTiles_ : dt * static_cast<float>(row + 1);
    glBegin(GL_TRIANGLE_STRIP);
    // The loop includes the end column, as n quads need n + 1 vertex pairs: 3 subdivisions give 8
    // vertices and 6 triangles per strip.
    for (int col = 0; col <= xSubdivisions_; ++col) {
      const float x = col == xSubdivisions_ ? -x0 : x0 + dx * static_cast<float>(col);
      const float s = col == xSubdivisions_ ? xTiles_ : ds * static_cast<float>(col);
      // Texture coordinates must precede the vertex they belong to. Sending the upper vertex
      // before the lower one makes the triangles counterclockwise seen from +Z, matching the
      // normal.
      xglTexCoord2f(s, tHigh);
      glVertex3f(x, yHigh, 0.0f);
      xglTexCoord2f(s, tLow);
      glVertex3f(x, yLow, 0.0f);
    }
    glEnd();
  }
}

// The plane is flat, so its extent along Z is zero.
TVector4f TGLPlane::HalfExtents() const { return {0.5f * width_, 0.5f * height_, 0.0f, 0.0f}; }

}  // namespace WaterBasin
