// Surfaces sampled from a function: the sampling scale of one axis and the height field,
// a surface z = f(x, y) over a regular grid of the object's local XY plane whose heights
// (and optionally a colour and a texture coordinate per sample) come from an event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "../SceneGraph.h"

namespace WaterBasin {

// Range and step of the samples along one axis. Owned by the object it samples for, which
// receives its change signals.
class TGLSamplingScale : public TGLUpdateAbleObject {
public:
  explicit TGLSamplingScale(TPersistent* AOwner);

  // From another sampling scale: the four values, then one change signal. Any other
  // source: the default assignment (EConvertError).
  void Assign(const TPersistent* Source) override;

  // Every setter signals a change, also for the current value.
  float Min() const { return min_; }
  // Raises Max to the new Min when Max is not at least that.
  void SetMin(float value);
  float Max() const { return max_; }
  // Lowers Min to the new Max when Min is above it.
  void SetMax(float value);
  // A point of the sampling grid: samples lie at Origin + i * Step.
  float Origin() const { return origin_; }
  void SetOrigin(float value);
  // Distance between samples; a value that is not above 0 is stored as 1.
  float Step() const { return step_; }
  void SetStep(float value);

  // Max differs from Min.
  bool HasRange() const { return max_ != min_; }
  // The lowest grid point Origin + i * Step that is not below Min.
  float FirstSample() const;
  // (Max - Min) / Step + 0.5 rounded half to even: an upper bound of the sample count used
  // to size buffers (saturated to the int range).
  int SampleCountBound() const;

private:
  float min_ = 0.0f;
  float max_ = 0.0f;
  float origin_ = 0.0f;
  float step_ = 0.1f;
};

// How per-sample colours drive the material.
enum THeightFieldColorMode : std::uint8_t {
  hfcmNone,               // colours are not sent
  hfcmEmission,           // they replace the emission colour
  hfcmAmbient,            // the ambient colour
  hfcmDiffuse,            // the diffuse colour
  hfcmAmbientAndDiffuse,  // both
};

enum THeightFieldOption : std::uint8_t {
  hfoTextureCoordinates,  // send each sample's texture coordinate
  hfoTwoSided,            // draw both faces (no culling)
};
using THeightFieldOptions = TSet<THeightFieldOption>;

// Height source: sets z (and, when wanted, color and texPoint) for the sample at (x, y).
// texPoint arrives preset to (x, y).
using THeightFieldGetHeightEvent =
    std::function<void(float x, float y, float& z, TVector4f& color, TTexPoint& texPoint)>;
// The same, also given the height field.
using THeightFieldGetHeight2Event = std::function<void(TObject* Sender, float x, float y, float& z,
                                                       TVector4f& color, TTexPoint& texPoint)>;

// One sample while the surface is emitted.
struct THeightSample {
  TVector4f Color;
  float Z = 0.0f;
  TTexPoint TexPoint;
  TAffineVector Normal;
};

class TGLHeightField : public TGLSceneObject {
public:
  explicit TGLHeightField(TComponent* AOwner);
  ~TGLHeightField() override;

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another height field: both sampling scales, OnGetHeight, Options and ColorMode,
  // and nothing else. Any other source: the scene object's assignment only.
  void Assign(const TPersistent* Source) override;
  // A change of a sampling scale marks the structure changed; then the usual signal.
  void SignalChange(TObject* Sender) override;

  // --- Published properties ------------------------------------------------------------

  // Sampling along local X and Y. Setting one copies the given scale into the owned one.
  TGLSamplingScale* XSamplingScale() const { return xSamplingScale_.get(); }
  void SetXSamplingScale(const TGLSamplingScale& value) { xSamplingScale_->Assign(&value); }
  TGLSamplingScale* YSamplingScale() const { return ySamplingScale_.get(); }
  void SetYSamplingScale(const TGLSamplingScale& value) { ySamplingScale_->Assign(&value); }
  // A different value is stored and marks the structure changed.
  THeightFieldColorMode ColorMode() const { return colorMode_; }
  void SetColorMode(THeightFieldColorMode value);
  THeightFieldOptions Options() const { return options_; }
  void SetOptions(THeightFieldOptions value);
  // Setting a handler always marks the structure changed.
  const THeightFieldGetHeightEvent& OnGetHeight() const { return onGetHeight_; }
  void SetOnGetHeight(THeightFieldGetHeightEvent value);
  const THeightFieldGetHeight2Event& OnGetHeight2() const { return onGetHeight2_; }
  void SetOnGetHeight2(THeightFieldGetHeight2Event value);

  // Triangles of the last emission that sampled the grid.
  int EmittedTriangles() const { return emittedTriangles_; }

  // The surface used without a handler: z = cos(12 q) / ((6.28 q + 1) * 2) with
  // q = x² + y², grey colour, texPoint left as it is.
  static void DefaultHeight(float x, float y, float& z, TVector4f& color, TTexPoint& texPoint);

  // Samples the grid row by row (three rows in memory at any time) and emits one
  // triangle strip between each pair of neighbouring rows; see the source.
  void EmitGeometry(TRenderContextInfo& rci) override;

private:
  std::unique_ptr<TGLSamplingScale> xSamplingScale_;
  std::unique_ptr<TGLSamplingScale> ySamplingScale_;
  THeightFieldColorMode colorMode_ = hfcmNone;
  THeightFieldOptions options_{hfoTwoSided};
  THeightFieldGetHeightEvent onGetHeight_;
  THeightFieldGetHeight2Event onGetHeight2_;
  int emittedTriangles_ = 0;
};

}  // namespace WaterBasin
