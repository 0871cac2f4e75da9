// Points: positions, colours, size and style.
#include "GLPoints.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "../Base/OpenGL1x.h"
#include "GLShapeChecks.h"

namespace WaterBasin {

TGLPoints::TGLPoints(TComponent* AOwner) : TGLSceneObject(AOwner) {}

TGLBaseSceneObject* TGLPoints::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLPoints(AOwner);
}

void TGLPoints::Assign(const TPersistent* Source) {
  if (const auto* points = dynamic_cast<const TGLPoints*>(Source)) {
    // Positions and colours are copied together, as a colour belongs to a point only by its index.
    positions_ = points->positions_;
    colors_ = points->colors_;
    color_ = points->color_;
    size_ = points->size_;
    style_ = points->style_;
    MarkStructureChanged();
  }
  TGLSceneObject::Assign(Source);
}

const TAffineVector& TGLPoints::Position(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("Point index " + std::to_string(index) + " is out of bounds (count " +
                     std::to_string(Count()) + ")");
  return positions_[static_cast<std::size_t>(index)];
}

void TGLPoints::SetPosition(int index, const TAffineVector& value) {
  // Position() checks the index first, so a bad index raises before the coordinates are checked.
  const TAffineVector& current = Position(index);
  ShapeChecks::Point(value, "A point");
  if (current.X == value.X && current.Y == value.Y && current.Z == value.Z) return;
  positions_[static_cast<std::size_t>(index)] = value;
  MarkStructureChanged();
}

void TGLPoints::Add(const TAffineVector& position) {
  // No colour is added, so the point uses the object's colour unless the colour list already
  // reaches its index.
  positions_.push_back(ShapeChecks::Point(position, "A point"));
  MarkStructureChanged();
}

void TGLPoints::Add(const TAffineVector& position, const TVector4f& color) {
  ShapeChecks::Point(position, "A point");
  // Brings the colour list to the length of the position list, so that the new colour lands at the
  // new point's index. With 3 points and 1 colour, two copies of the current colour are added;
  // these are fixed and no longer follow SetColor. Surplus colours are cut off. The position is
  // checked before this, so a rejected point alters neither list.
  colors_.resize(positions_.size(), color_);
  positions_.push_back(position);
  colors_.push_back(color);
  MarkStructureChanged();
}

void TGLPoints::SetPositions(std::span<const TAffineVector> positions) {
  // A separate pass checks all positions first, so one bad point leaves the old list complete.
  for (const TAffineVector& p : positions) ShapeChecks::Point(p, "A point");
  positions_.assign(positions.begin(), positions.end());
  MarkStructureChanged();
}

void TGLPoints::SetColors(std::span<const TVector4f> colors) {
  // The length need not match the number of points; EmitGeometry copes with a shorter or a longer
  // list.
  colors_.assign(colors.begin(), colors.end());
  MarkStructureChanged();
}

void TGLPoints::Clear() {
  // Both lists are tested because colours can be set while there are no points.
  if (positions_.empty() && colors_.empty()) return;
  positions_.clear();
  colors_.clear();
  MarkStructureChanged();
}

void TGLPoints::SetColor(const TVector4f& value) {
  if (value.X == color_.X && value.Y == color_.Y && value.Z == color_.Z && value.W == color_.W)
    return;
  color_ = value;
  MarkStructureChanged();
}

void TGLPoints::SetSize(float value) {
  if (ShapeChecks::Positive(value, "Size") == size_) return;
  size_ = value;
  MarkStructureChanged();
}

void TGLPoints::SetStyle(TGLPointStyle value) {
  if (value == style_) return;
  style_ = value;
  MarkStructureChanged();
}

void TGLPoints::EmitGeometry(TRenderContextInfo& rci) {
  (void)rci;
  if (positions_.empty()) return;
  // The colour buffer group is saved for the blend function, which the enable group does not hold.
  glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glPointSize(size_);
  if (style_ == psRound) {
    // Smoothing expresses the soft rim as alpha, so it needs blending to show as a round point.
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    // Smoothing may still be on from earlier drawing, so square points switch it off explicitly.
    // Blending stays as it was found.
    glDisable(GL_POINT_SMOOTH);
  }
  glBegin(GL_POINTS);
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    // The colour is sent before its vertex. With 2 colours and 5 points, points 0 and 1 use their
    // own and points 2 to 4 the object's.
    glColor4fv((i < colors_.size() ? colors_[i] : color_).Data());
    glVertex3fv(positions_[i].Data());
  }
  glEnd();
  glPopAttrib();
}

TVector4f TGLPoints::HalfExtents() const {
  TVector4f e{};
  for (const TAffineVector& p : positions_) {
    // Measures the positions only; the drawn size is in pixels and is not part of the extents. An
    // empty list gives zero.
    e.X = std::max(e.X, std::fabs(p.X));
    e.Y = std::max(e.Y, std::fabs(p.Y));
    e.Z = std::max(e.Z, std::fabs(p.Z));
  }
  return e;
}

}  // namespace WaterBasin
