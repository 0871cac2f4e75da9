// The grid: straight lines parallel to two or three of the object's axes, for orienting a
// scene. Each axis has a range (Min .. Max) sampled every Step from Min; a line along X is
// drawn through every (y, z) pair of samples of the other two ranges, from X's Min to its
// Max, and so on for Y and Z. With the Y range a single sample (Min = Max = 0) and lines
// along X and Z, the default, it is a floor grid in the XZ plane.
#pragma once

#include <cstdint>

#include "../Framework/Sets.h"
#include "../SceneGraph.h"

namespace WaterBasin {

enum TGLGridAxis : std::uint8_t { gaX, gaY, gaZ };
using TGLGridAxes = TSet<TGLGridAxis>;

struct TGLGridRange {
  float Min = -5.0f;
  float Max = 5.0f;
  float Step = 1.0f;

  // Min, Min + Step, ... up to Max (a sample within a millionth of a step of Max counts).
  int SampleCount() const;
  float Sample(int index) const { return Min + Step * static_cast<float>(index); }
};

class TGLGrid : public TGLSceneObject {
public:
  // At most this many lines; a setting that would draw more raises ERangeError.
  static constexpr long cMaxLines = 100000;

  explicit TGLGrid(TComponent* AOwner);

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another grid: every property below; then the scene object's assignment.
  void Assign(const TPersistent* Source) override;

  // Every setter does nothing for the current value; otherwise it checks the value, stores
  // it and marks the structure changed. A range with a Step that is not above zero, a Max
  // below its Min, a value that is not finite, or a setting that would draw more than
  // cMaxLines lines raises ERangeError and changes nothing.

  // X and Z: -5 .. 5 step 1; Y: 0 .. 0 step 1.
  const TGLGridRange& Range(TGLGridAxis axis) const { return ranges_[axis]; }
  void SetRange(TGLGridAxis axis, const TGLGridRange& value);
  // The axes that lines are drawn along; [gaX, gaZ] by default.
  TGLGridAxes LinesAlong() const { return linesAlong_; }
  void SetLinesAlong(TGLGridAxes value);
  // Pixels, above zero; 1 by default.
  float LineWidth() const { return lineWidth_; }
  void SetLineWidth(float value);
  // Opaque grey (0.5, 0.5, 0.5) by default.
  const TVector4f& LineColor() const { return lineColor_; }
  void SetLineColor(const TVector4f& value);

  // How many lines the current settings draw.
  long LineCount() const;

  // One GL_LINES batch with lighting off, the line attributes and the current colour
  // restored afterwards: the lines along X, then Y, then Z.
  void EmitGeometry(TRenderContextInfo& rci) override;
  // The largest distance of the ranges from the origin along each axis.
  TVector4f HalfExtents() const override;

private:
  static long LineCountOf(const TGLGridRange (&ranges)[3], TGLGridAxes along);
  void CheckLineCount(const TGLGridRange (&ranges)[3], TGLGridAxes along) const;

  TGLGridRange ranges_[3] = {{-5.0f, 5.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {-5.0f, 5.0f, 1.0f}};
  TGLGridAxes linesAlong_{gaX, gaZ};
  float lineWidth_ = 1.0f;
  TVector4f lineColor_{0.5f, 0.5f, 0.5f, 1.0f};
};

}  // namespace WaterBasin
