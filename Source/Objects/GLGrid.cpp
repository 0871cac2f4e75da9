// The grid: ranges, the axes its lines run along, and the lines.
#include "GLGrid.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "../Base/OpenGL1x.h"
#include "GLShapeChecks.h"

namespace WaterBasin {

namespace {

constexpr const char* cAxisNames[3] = {"X", "Y", "Z"};

// The finite test comes first because comparisons with NaN are false, so a NaN Max would pass the
// order test. The step must be known to be above zero before it divides the span.
void CheckRange(const TGLGridRange& range, TGLGridAxis axis) {
  const std::string name = std::string("The ") + cAxisNames[axis] + " range";
  if (!std::isfinite(range.Min) || !std::isfinite(range.Max) || !std::isfinite(range.Step))
    throw ERangeError(name + " must be finite");
  if (!(range.Step > 0.0f)) throw ERangeError(name + " needs a step above zero");
  if (range.Max < range.Min) throw ERangeError(name + " has its Max below its Min");
  // Bounds the sample count before it is converted to an integer.
  if ((static_cast<double>(range.Max) - range.Min) / range.Step >= TGLGrid::cMaxLines)
    throw ERangeError(name + " has more than " + std::to_string(TGLGrid::cMaxLines) + " samples");
}

bool SameVector(const TVector4f& a, const TVector4f& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.W == b.W;
}

}  // namespace

// The small addition absorbs rounding in Step: 0 to 1 by 0.1f divides to just under 10, which
// floor alone would cut to 9; with it the result is 10 + 1 = 11 samples. Min equal to Max gives 1.
// Step must not be zero.
int TGLGridRange::SampleCount() const {
  const double span = (static_cast<double>(Max) - Min) / Step;
  return static_cast<int>(std::floor(span + 1e-6)) + 1;
}

TGLGrid::TGLGrid(TComponent* AOwner) : TGLSceneObject(AOwner) {}

TGLBaseSceneObject* TGLGrid::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLGrid(AOwner);
}

void TGLGrid::Assign(const TPersistent* Source) {
  if (const auto* grid = dynamic_cast<const TGLGrid*>(Source)) {
    std::copy(std::begin(grid->ranges_), std::end(grid->ranges_), std::begin(ranges_));
    linesAlong_ = grid->linesAlong_;
    lineWidth_ = grid->lineWidth_;
    lineColor_ = grid->lineColor_;
    MarkStructureChanged();
  }
  TGLSceneObject::Assign(Source);
}

// Lines along one axis number the product of the other two sample counts. The default ranges have
// 11, 1 and 11 samples, so lines along X and Z give 1 * 11 + 11 * 1 = 22.
long TGLGrid::LineCountOf(const TGLGridRange (&ranges)[3], TGLGridAxes along) {
  const long nx = ranges[gaX].SampleCount();
  const long ny = ranges[gaY].SampleCount();
  const long nz = ranges[gaZ].SampleCount();
  long count = 0;
  if (along.Contains(gaX)) count += ny * nz;
  if (along.Contains(gaY)) count += nx * nz;
  if (along.Contains(gaZ)) count += nx * ny;
  return count;
}

void TGLGrid::CheckLineCount(const TGLGridRange (&ranges)[3], TGLGridAxes along) const {
  const long count = LineCountOf(ranges, along);
  if (count > cMaxLines)
    throw ERangeError("The grid would draw " + std::to_string(count) + " lines, more than " +
                      std::to_string(cMaxLines));
}

long TGLGrid::LineCount() const { return LineCountOf(ranges_, linesAlong_); }

void TGLGrid::SetRange(TGLGridAxis axis, const TGLGridRange& value) {
  CheckRange(value, axis);
  const TGLGridRange& current = ranges_[axis];
  if (value.Min == current.Min && value.Max == current.Max && value.Step == current.Step) return;
  // The new range is tried in a copy together with the two others, since the line count depends on
  // all three; if the check raises, ranges_ is still untouched.
  TGLGridRange ranges[3] = {ranges_[0], ranges_[1], ranges_[2]};
  ranges[axis] = value;
  CheckLineCount(ranges, linesAlong_);
  ranges_[axis] = value;
  MarkStructureChanged();
}

void TGLGrid::SetLinesAlong(TGLGridAxes value) {
  if (value == linesAlong_) return;
  // Adding an axis can exceed the limit even with unchanged ranges, so the count is checked before
  // the new set is stored.
  CheckLineCount(ranges_, value);
  linesAlong_ = value;
  MarkStructureChanged();
}

void TGLGrid::SetLineWidth(float value) {
  if (ShapeChecks::Positive(value, "LineWidth") == lineWidth_) return;
  lineWidth_ = value;
  MarkStructureChanged();
}

void TGLGrid::SetLineColor(const TVector4f& value) {
  if (SameVector(value, lineColor_)) return;
  lineColor_ = value;
  MarkStructureChanged();
}

void TGLGrid::EmitGeometry(TRenderContextInfo& rci) {
  (void)rci;
  // Saves the lighting switch, the line width and the current colour, which the next three calls
  // change.
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glLineWidth(lineWidth_);
  glColor4fv(lineColor_.Data());
  glBegin(GL_LINES);
  // For each axis the lines run along: every pair of samples of the other two axes.
  for (int along = 0; along < 3; ++along) {
    if (!linesAlong_.Contains(static_cast<TGLGridAxis>(along))) continue;
    // The two other axes, in cyclic order: for along = 1 (Y), a is 2 (Z) and b is 0 (X).
    const int a = (along + 1) % 3;
    const int b = (along + 2) % 3;
    // Lines end at Max itself, not at the last sample: a range of 0 to 2.5 by 1 has samples 0, 1
    // and 2, yet lines along it reach 2.5.
    const TGLGridRange& run = ranges_[along];
    const int na = ranges_[a].SampleCount();
    const int nb = ranges_[b].SampleCount();
    for (int i = 0; i < na; ++i)
      for (int j = 0; j < nb; ++j) {
        TAffineVector p;
        p[a] = ranges_[a].Sample(i);
        p[b] = ranges_[b].Sample(j);
        p[along] = run.Min;
        glVertex3fv(p.Data());
        p[along] = run.Max;
        glVertex3fv(p.Data());
      }
  }
  glEnd();
  glPopAttrib();
}

// Extents are symmetric about the origin, so an off-centre range counts by its farther end: -2 to
// 5 gives 5. W stays 0.
TVector4f TGLGrid::HalfExtents() const {
  TVector4f e{};
  for (int i = 0; i < 3; ++i)
    e[i] = std::max(std::fabs(ranges_[i].Min), std::fabs(ranges_[i].Max));
  return e;
}

}  // namespace WaterBasin
