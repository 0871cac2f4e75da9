// The cube: sizes, parts, normal direction and its faces.
#include "GLCube.h"

#include <array>

#include "../Base/OpenGL1x.h"
#include "../Base/XOpenGL.h"
#include "GLShapeChecks.h"

namespace WaterBasin {

namespace {

// A face of the unit cube: its outward normal and the signs of its corners, counter-
// clockwise seen from outside, starting at the corner that takes texture (0, 0).
struct TCubeFace {
  TCubePart Part;
  TAffineVector Normal;
  // Components are -1 or 1, so multiplying them by the half sizes gives the real corner.
  std::array<TAffineVector, 4> Corners;
};

// The order of the rows is the order in which EmitGeometry sends the faces; whether a row is drawn
// depends on its Part, not on its index.
constexpr std::array<TCubeFace, 6> cFaces{{
    {cpTop, {0, 1, 0}, {{{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}}},
    {cpBottom, {0, -1, 0}, {{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}}},
    {cpFront, {0, 0, 1}, {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}}},
    {cpBack, {0, 0, -1}, {{{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}}},
    {cpLeft, {-1, 0, 0}, {{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}}},
    {cpRight, {1, 0, 0}, {{{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}}},
}};

// Paired by index with a face's Corners: corner 0 takes (0, 0) and corner 2, diagonally opposite,
// takes (1, 1).
constexpr std::array<TTexPoint, 4> cTexCorners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

}  // namespace

TGLCube::TGLCube(TComponent* AOwner) : TGLSceneObject(AOwner) {}

TGLBaseSceneObject* TGLCube::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLCube(AOwner);
}

void TGLCube::Assign(const TPersistent* Source) {
  if (const auto* cube = dynamic_cast<const TGLCube*>(Source)) {
    width_ = cube->width_;
    height_ = cube->height_;
    depth_ = cube->depth_;
    parts_ = cube->parts_;
    normalDirection_ = cube->normalDirection_;
    // The fields are written directly instead of through the setters, so copying all five needs a
    // single mark here.
    MarkStructureChanged();
  }
  TGLSceneObject::Assign(Source);
}

void TGLCube::SetCubeWidth(float value) {
  // The check runs before the comparison, so a rejected value raises and leaves width_ as it was.
  if (ShapeChecks::Size(value, "CubeWidth") == width_) return;
  width_ = value;
  MarkStructureChanged();
}

void TGLCube::SetCubeHeight(float value) {
  if (ShapeChecks::Size(value, "CubeHeight") == height_) return;
  height_ = value;
  MarkStructureChanged();
}

void TGLCube::SetCubeDepth(float value) {
  if (ShapeChecks::Size(value, "CubeDepth") == depth_) return;
  depth_ = value;
  MarkStructureChanged();
}

void TGLCube::SetParts(TCubeParts value) {
  if (value == parts_) return;
  parts_ = value;
  MarkStructureChanged();
}

void TGLCube::SetNormalDirection(TNormalDirection value) {
  if (value == normalDirection_) return;
  normalDirection_ = value;
  MarkStructureChanged();
}

void TGLCube::EmitGeometry(TRenderContextInfo& rci) {
  (void)rci;
  const bool inside = normalDirection_ == ndInside;
  // Corners lie half a size either side of the origin: with sizes 4, 2 and 6, half is (2, 1, 3)
  // and the top face's first corner (-1, 1, 1) lands at (-2, 1, 3).
  const TAffineVector half{0.5f * width_, 0.5f * height_, 0.5f * depth_};
  glBegin(GL_QUADS);
  for (const TCubeFace& face : cFaces) {
    if (!parts_.Contains(face.Part)) continue;
    const float sign = inside ? -1.0f : 1.0f;
    glNormal3f(sign * face.Normal.X, sign * face.Normal.Y, sign * face.Normal.Z);
    for (int k = 0; k < 4; ++k) {
      // Inward faces run their corners backwards, so that they face the inside.
      const int i = inside ? 3 - k : k;
      // Position and texture use the same index, so a corner keeps its texture coordinate in both
      // directions. Inside, the front face begins with corner 3, (-1, 1, 1), and texture (0, 1).
      const TAffineVector& c = face.Corners[static_cast<std::size_t>(i)];
      const TTexPoint& t = cTexCorners[static_cast<std::size_t>(i)];
      xglTexCoord2f(t.S, t.T);
      glVertex3f(c.X * half.X, c.Y * half.Y, c.Z * half.Z);
    }
  }
  glEnd();
}

TVector4f TGLCube::HalfExtents() const {
  return {0.5f * width_, 0.5f * height_, 0.5f * depth_, 0.0f};
}

}  // namespace WaterBasin
