// The sampling scale and the height field: grid sampling and the emitted quad strips.
#include "GLGraph.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "../Materials/GLMaterial.h"
#include "../Core/GLState.h"
#include "../Base/OpenGL1x.h"
#include "../Base/XOpenGL.h"

namespace WaterBasin {

namespace {

bool IsFinite(const TGLSamplingScale& scale) {
  return std::isfinite(scale.Min()) && std::isfinite(scale.Max()) &&
         std::isfinite(scale.Origin()) && std::isfinite(scale.Step());
}

GLenum ColorMaterialMode(THeightFieldColorMode mode) {
  switch (mode) {
    case hfcmEmission: return GL_EMISSION;
    case hfcmAmbient: return GL_AMBIENT;
    case hfcmDiffuse: return GL_DIFFUSE;
    case hfcmAmbientAndDiffuse: return GL_AMBIENT_AND_DIFFUSE;
    case hfcmNone: break;
  }
  return GL_AMBIENT_AND_DIFFUSE;
}

// Normals of row `row` (n samples) from the slopes towards its neighbours along x and,
// when present, the rows before (smaller y) and after (larger y). Interior samples add
// both one-sided differences, so they get twice the slope of an edge sample.
void ComputeNormals(THeightSample* row, const THeightSample* before, const THeightSample* after,
                    int n, float rx, float ry) {
  for (int c = 0; c < n; ++c) {
    float nx = 0.0f;
    if (c > 0) nx += (row[c - 1].Z - row[c].Z) * rx;
    if (c < n - 1) nx += (row[c].Z - row[c + 1].Z) * rx;
    float ny = 0.0f;
    if (before != nullptr) ny += (before[c].Z - row[c].Z) * ry;
    if (after != nullptr) ny += (row[c].Z - after[c].Z) * ry;
    row[c].Normal = Vec3Normalize(TAffineVector{nx, ny, 1.0f});
  }
}

// Pushes the enable bits for two-sided drawing or colour material and pops them on every
// exit, so that a handler raising half-way leaves the attribute stack balanced.
class TEnableAttribScope {
public:
  explicit TEnableAttribScope(bool push) : pushed_(push) {
    if (pushed_) glPushAttrib(GL_ENABLE_BIT);
  }
  ~TEnableAttribScope() {
    if (pushed_) glPopAttrib();
  }
  TEnableAttribScope(const TEnableAttribScope&) = delete;
  TEnableAttribScope& operator=(const TEnableAttribScope&) = delete;

private:
  bool pushed_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TGLSamplingScale

TGLSamplingScale::TGLSamplingScale(TPersistent* AOwner) : TGLUpdateAbleObject(AOwner) {}

void TGLSamplingScale::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TGLSamplingScale*>(Source)) {
    min_ = other->min_;
    max_ = other->max_;
    origin_ = other->origin_;
    step_ = other->step_;
    SignalChange(this);
    return;
  }
  TGLUpdateAbleObject::Assign(Source);
}

void TGLSamplingScale::SetMin(float value) {
  min_ = value;
  if (!(max_ >= value)) max_ = value;
  SignalChange(this);
}

void TGLSamplingScale::SetMax(float value) {
  max_ = value;
  if (min_ > value) min_ = value;
  SignalChange(this);
}

void TGLSamplingScale::SetOrigin(float value) {
  origin_ = value;
  SignalChange(this);
}

void TGLSamplingScale::SetStep(float value) {
  step_ = value > 0.0f ? value : 1.0f;
  SignalChange(this);
}

float TGLSamplingScale::FirstSample() const {
  if (origin_ == min_) return min_;
  // Grid steps from Origin down to Min, rounded to Single; the floor stays a float so that
  // far-away origins cannot overflow an integer.
  const float k = (origin_ - min_) / step_;
  const double n = std::floor(static_cast<double>(k));
  return static_cast<float>(origin_ - n * static_cast<double>(step_));
}

int TGLSamplingScale::SampleCountBound() const {
  const std::int64_t bound =
      RoundHalfEven((static_cast<double>(max_) - min_) / static_cast<double>(step_) + 0.5);
  if (bound > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (bound < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(bound);
}

// ---------------------------------------------------------------------------------------
// TGLHeightField

TGLHeightField::TGLHeightField(TComponent* AOwner)
    : TGLSceneObject(AOwner),
      xSamplingScale_(std::make_unique<TGLSamplingScale>(this)),
      ySamplingScale_(std::make_unique<TGLSamplingScale>(this)) {}

TGLHeightField::~TGLHeightField() {
  xSamplingScale_.reset();
  ySamplingScale_.reset();
}

TGLBaseSceneObject* TGLHeightField::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLHeightField(AOwner);
}

void TGLHeightField::Assign(const TPersistent* Source) {
  if (const auto* field = dynamic_cast<const TGLHeightField*>(Source)) {
    xSamplingScale_->Assign(field->xSamplingScale_.get());
    ySamplingScale_->Assign(field->ySamplingScale_.get());
    onGetHeight_ = field->onGetHeight_;
    options_ = field->options_;
    colorMode_ = field->colorMode_;
    return;
  }
  TGLSceneObject::Assign(Source);
}

void TGLHeightField::SignalChange(TObject* Sender) {
  if (dynamic_cast<TGLSamplingScale*>(Sender) != nullptr) MarkStructureChanged();
  TGLSceneObject::SignalChange(Sender);
}

void TGLHeightField::SetColorMode(THeightFieldColorMode value) {
  if (value == colorMode_) return;
  colorMode_ = value;
  MarkStructureChanged();
}

void TGLHeightField::SetOptions(THeightFieldOptions value) {
  if (value == options_) return;
  options_ = value;
  MarkStructureChanged();
}

void TGLHeightField::SetOnGetHeight(THeightFieldGetHeightEvent value) {
  onGetHeight_ = std::move(value);
  MarkStructureChanged();
}

void TGLHeightField::SetOnGetHeight2(THeightFieldGetHeight2Event value) {
  onGetHeight2_ = std::move(value);
  MarkStructureChanged();
}

void TGLHeightField::DefaultHeight(float x, float y, float& z, TVector4f& color,
                                   TTexPoint& texPoint) {
  (void)texPoint;
  const double q = Vec2SquaredLength(x, y);
  z = static_cast<float>(std::cos(12.0 * q) / ((6.28 * q + 1.0) * 2.0));
  color = {0.8f, 0.8f, 0.8f, 1.0f};
}

void TGLHeightField::EmitGeometry(TRenderContextInfo& rci) {
  const TGLSamplingScale& xs = *xSamplingScale_;
  const TGLSamplingScale& ys = *ySamplingScale_;
  if (!xs.HasRange() || !ys.HasRange()) return;
  // Infinite or undefined limits describe no grid that could be sampled.
  if (!IsFinite(xs) || !IsFinite(ys)) return;

  // The handlers are copied, so that a handler may replace itself while it runs.
  const bool designing = ComponentState().Contains(csDesigning);
  const THeightFieldGetHeightEvent getHeight = designing ? nullptr : onGetHeight_;
  const THeightFieldGetHeight2Event getHeight2 =
      designing || getHeight ? nullptr : onGetHeight2_;
  const auto sample = [&](float x, float y, THeightSample& s) {
    if (getHeight)
      getHeight(x, y, s.Z, s.Color, s.TexPoint);
    else if (getHeight2)
      getHeight2(this, x, y, s.Z, s.Color, s.TexPoint);
    else
      DefaultHeight(x, y, s.Z, s.Color, s.TexPoint);
  };

  // Three rows in rotation, zero-filled once; z and colour enter a handler holding what the
  // same column held three rows earlier. No row can hold more samples than the bound.
  const int capacity = (xs.SampleCountBound() > 0 ? xs.SampleCountBound() : 0) + 1;
  std::vector<THeightSample> buffers[3];
  for (auto& buffer : buffers) buffer.resize(static_cast<std::size_t>(capacity));

  const float x0 = xs.FirstSample();
  const float sx = xs.Step();
  const float rx = 1.0f / sx;
  const float sy = ys.Step();
  const float ry = 1.0f / sy;
  const bool twoSided = options_.Contains(hfoTwoSided);
  const bool colored = colorMode_ != hfcmNone;
  const bool texCoords = options_.Contains(hfoTextureCoordinates);

  TEnableAttribScope attribs(twoSided || colored);
  if (twoSided) {
    glDisable(GL_CULL_FACE);
    // The material's front polygon mode, for both faces.
    glPolygonMode(GL_FRONT_AND_BACK, GLPolygonMode(Material()->FrontProperties()->PolygonMode()));
  }
  if (colored) {
    WB_ASSERT(rci.States != nullptr, "The render pass has no state cache");
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, ColorMaterialMode(colorMode_));
    rci.States->ResetMaterialColors();
  }

  int n = 0;  // samples per row
  // One strip between a lower and an upper row; x runs exactly as when sampling.
  const auto emitStrip = [&](const THeightSample* lower, float yLower, const THeightSample* upper,
                             float yUpper) {
    const auto vertex = [&](const THeightSample& s, float x, float y) {
      glNormal3fv(s.Normal.Data());
      if (colored) glColor4fv(s.Color.Data());
      if (texCoords) xglTexCoord2fv(s.TexPoint.Data());
      glVertex4f(x, y, s.Z, 1.0f);
    };
    glBegin(GL_TRIANGLE_STRIP);
    float x = x0;
    for (int c = 0; c < n; ++c) {
      vertex(upper[c], x, yUpper);
      vertex(lower[c], x, yLower);
      x += sx;
    }
    glEnd();
  };

  THeightSample* older = nullptr;
  THeightSample* previous = nullptr;
  THeightSample* current = nullptr;
  float yOlder = 0.0f;
  float yPrevious = 0.0f;
  int rows = 0;
  float y = ys.FirstSample();
  while (y <= ys.Max()) {
    older = previous;
    previous = current;
    current = buffers[rows % 3].data();

    int count = 0;
    float x = x0;
    while (x < xs.Max() && count < capacity) {
      THeightSample& s = current[count];
      s.TexPoint = {x, y};
      sample(x, y, s);
      ++count;
      // A step too small to change x (far from the origin) would never reach Max.
      const float next = x + sx;
      if (next == x) break;
      x = next;
    }
    n = count;

    if (previous != nullptr) ComputeNormals(previous, older, current, n, rx, ry);
    if (rows > 1) emitStrip(older, yOlder, previous, yPrevious);
    yOlder = yPrevious;
    yPrevious = y;
    ++rows;

    const float next = y + sy;
    if (next == y) break;
    y = next;
  }

  if (current != nullptr) {
    ComputeNormals(current, previous, nullptr, n, rx, ry);
    if (previous != nullptr) emitStrip(previous, yOlder, current, yPrevious);
  }
  emittedTriangles_ = n > 1 && rows > 1 ? 2 * (n - 1) * (rows - 1) : 0;
}

}  // namespace WaterBasin
