// Quadric settings and the sphere: slices, stacks, angle limits, caps, ray hits.
#include "GLSphere.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "../Core/GLState.h"
#include "../Base/OpenGL1x.h"
#include "../Base/XOpenGL.h"

namespace WaterBasin {

namespace {

// Point of the unit sphere at latitude phi and longitude theta (radians): longitude 0
// points along +Z, 90 degrees along +X; latitude 90 degrees is +Y. The angles are carried
// in double and rounded to Single only here.
TAffineVector SpherePoint(double phi, double theta) {
  const double c = std::cos(phi);
  return {static_cast<float>(c * std::sin(theta)), static_cast<float>(std::sin(phi)),
          static_cast<float>(c * std::cos(theta))};
}

TAffineVector Negated(const TAffineVector& v) { return {-v.X, -v.Y, -v.Z}; }

void CheckRange(int value, int low, int high, const char* name) {
  if (value < low || value > high)
    throw ERangeError(std::string(name) + " " + std::to_string(value) + " is outside " +
                      std::to_string(low) + " .. " + std::to_string(high));
}

// One cap: a fan from the centre to the rim at latitude `phi`. The top cap runs the rim
// from `firstTheta` forwards, the bottom cap backwards, so both face outwards.
void EmitCap(TCapType cap, double phi, double firstTheta, double dTheta, int slices, bool top,
             bool inside) {
  const float pole = top ? 1.0f : -1.0f;
  const TAffineVector axis{0.0f, pole, 0.0f};
  const TAffineVector flatNormal = inside ? Negated(axis) : axis;
  glBegin(GL_TRIANGLE_FAN);
  xglTexCoord2f(0.5f, 0.5f);
  glNormal3fv(flatNormal.Data());
  if (cap == ctCenter)
    glVertex3f(0.0f, 0.0f, 0.0f);
  else
    glVertex3f(0.0f, static_cast<float>(std::sin(phi)), 0.0f);
  double theta = firstTheta;
  for (int j = 0; j <= slices; ++j) {
    const TAffineVector v = SpherePoint(phi, theta);
    TAffineVector n = flatNormal;
    if (cap == ctCenter) {
      // The cone's normal: the pole axis without its component along the rim point.
      n = Vec3RemoveComponent(axis, v);
      if (inside) n = Negated(n);
    }
    xglTexCoord2f(static_cast<float>(std::sin(theta) * 0.5 + 0.5),
                  static_cast<float>(std::cos(theta) * 0.5 + 0.5));
    glNormal3fv(n.Data());
    glVertex3fv(v.Data());
    theta = top ? theta + dTheta : theta - dTheta;
  }
  glEnd();
}

// Restores the polygon attributes (and with them the winding) and the modelview matrix,
// and turns the cached winding back, also when an exception passes.
class TSphereDrawScope {
public:
  TSphereDrawScope(TRenderContextInfo& rci, bool inside) : rci_(rci), inside_(inside) {
    WB_ASSERT(!inside_ || rci_.States != nullptr, "The render pass has no state cache");
    glPushAttrib(GL_POLYGON_BIT);
    if (inside_) rci_.States->InvertFrontFace();
    glPushMatrix();
  }
  ~TSphereDrawScope() {
    if (inside_) rci_.States->InvertFrontFace();
    glPopMatrix();
    glPopAttrib();
  }
  TSphereDrawScope(const TSphereDrawScope&) = delete;
  TSphereDrawScope& operator=(const TSphereDrawScope&) = delete;

private:
  TRenderContextInfo& rci_;
  bool inside_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TGLQuadricObject

TGLQuadricObject::TGLQuadricObject(TComponent* AOwner) : TGLSceneObject(AOwner) {}

TGLBaseSceneObject* TGLQuadricObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLQuadricObject(AOwner);
}

void TGLQuadricObject::Assign(const TPersistent* Source) {
  if (const auto* quadric = dynamic_cast<const TGLQuadricObject*>(Source)) AssignQuadric(*quadric);
  TGLSceneObject::Assign(Source);
}

void TGLQuadricObject::SetNormals(TNormalSmoothing value) {
  if (value == normals_) return;
  normals_ = value;
  MarkStructureChanged();
}

void TGLQuadricObject::SetNormalDirection(TNormalDirection value) {
  if (value == normalDirection_) return;
  normalDirection_ = value;
  MarkStructureChanged();
}

// ---------------------------------------------------------------------------------------
// TGLSphere

TGLSphere::TGLSphere(TComponent* AOwner) : TGLQuadricObject(AOwner) {}

TGLBaseSceneObject* TGLSphere::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLSphere(AOwner);
}

void TGLSphere::Assign(const TPersistent* Source) {
  if (const auto* sphere = dynamic_cast<const TGLSphere*>(Source)) {
    radius_ = sphere->radius_;
    slices_ = sphere->slices_;
    stacks_ = sphere->stacks_;
    bottom_ = sphere->bottom_;
    top_ = sphere->top_;
    start_ = sphere->start_;
    stop_ = sphere->stop_;
  }
  TGLQuadricObject::Assign(Source);
}

void TGLSphere::SetRadius(float value) {
  if (value == radius_) return;
  radius_ = value;
  MarkStructureChanged();
}

void TGLSphere::SetSlices(int value) {
  if (value == slices_) return;
  slices_ = value <= 0 ? 1 : value;
  MarkStructureChanged();
}

void TGLSphere::SetStacks(int value) {
  if (value == stacks_) return;
  stacks_ = value <= 0 ? 1 : value;
  MarkStructureChanged();
}

void TGLSphere::SetTop(int value) {
  CheckRange(value, -90, 90, "Top");
  if (value == top_) return;
  top_ = static_cast<TAngleLimit1>(value);
  MarkStructureChanged();
}

void TGLSphere::SetBottom(int value) {
  CheckRange(value, -90, 90, "Bottom");
  if (value == bottom_) return;
  bottom_ = static_cast<TAngleLimit1>(value);
  MarkStructureChanged();
}

void TGLSphere::SetStart(int value) {
  CheckRange(value, 0, 360, "Start");
  if (value == start_) return;
  WB_ASSERT(value <= stop_, "Assertion failure");
  start_ = static_cast<TAngleLimit2>(value);
  MarkStructureChanged();
}

void TGLSphere::SetStop(int value) {
  CheckRange(value, 0, 360, "Stop");
  if (value == stop_) return;
  WB_ASSERT(value >= start_, "Assertion failure");
  stop_ = static_cast<TAngleLimit2>(value);
  MarkStructureChanged();
}

void TGLSphere::SetTopCap(TCapType value) {
  if (value == topCap_) return;
  topCap_ = value;
  MarkStructureChanged();
}

void TGLSphere::SetBottomCap(TCapType value) {
  if (value == bottomCap_) return;
  bottomCap_ = value;
  MarkStructureChanged();
}

void TGLSphere::EmitGeometry(TRenderContextInfo& rci) {
  const bool inside = NormalDirection() == ndInside;
  TSphereDrawScope scope(rci, inside);

  // The limits are converted with the Single constant; from there on the angles are
  // carried in double.
  const double t = DegreesToRadians(static_cast<float>(top_));
  const double b = DegreesToRadians(static_cast<float>(bottom_));
  const double s = DegreesToRadians(static_cast<float>(start_));
  const double e = DegreesToRadians(static_cast<float>(stop_));
  const double dTheta = (e - s) / slices_;
  const double dPhi = (t - b) / stacks_;

  glScalef(radius_, radius_, radius_);

  if (top_ < 90 && (topCap_ == ctCenter || topCap_ == ctFlat))
    EmitCap(topCap_, t, s, dTheta, slices_, true, inside);

  // Body strips from Top downwards; S runs 0 .. 1 from Start to Stop, T 1 .. 0 from Top
  // to Bottom. A full sphere emits its seam twice, at both ends of every strip.
  const float sliceStep = 1.0f / static_cast<float>(slices_);
  const float stackStep = 1.0f / static_cast<float>(stacks_);
  double phi1 = t;
  for (int i = 0; i < stacks_; ++i) {
    const double phi2 = phi1 - dPhi;
    const float t1 = static_cast<float>(1.0 - i * static_cast<double>(stackStep));
    const float t2 = static_cast<float>(1.0 - (i + 1) * static_cast<double>(stackStep));
    glBegin(GL_TRIANGLE_STRIP);
    double theta = s;
    for (int j = 0; j <= slices_; ++j) {
      const float texS = static_cast<float>(j * static_cast<double>(sliceStep));
      const TAffineVector upper = SpherePoint(phi1, theta);
      const TAffineVector lower = SpherePoint(phi2, theta);
      xglTexCoord2f(texS, t1);
      glNormal3fv((inside ? Negated(upper) : upper).Data());
      glVertex3fv(upper.Data());
      xglTexCoord2f(texS, t2);
      glNormal3fv((inside ? Negated(lower) : lower).Data());
      glVertex3fv(lower.Data());
      theta += dTheta;
    }
    glEnd();
    phi1 -= dPhi;
  }

  if (bottom_ > -90 && (bottomCap_ == ctCenter || bottomCap_ == ctFlat))
    EmitCap(bottomCap_, b, e, dTheta, slices_, false, inside);
}

TVector4f TGLSphere::HalfExtents() const {
  const float r = std::fabs(radius_);
  return {r, r, r, 0.0f};
}

bool TGLSphere::RayHit(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* hitPoint,
                       TVector4f* hitNormal) const {
  const TVector4f localStart = WorldToLocal(rayStart);
  const TVector4f localVector = Vec4Normalize(WorldToLocal(rayVector));
  TVector4f hit1;
  TVector4f hit2;
  if (RaySphereHits(localStart, localVector, TVector4f{}, radius_, hit1, hit2) < 1) return false;
  if (hitPoint != nullptr) *hitPoint = LocalToWorld(hit1);
  if (hitNormal != nullptr) {
    hit1.W = 0.0f;
    *hitNormal = LocalToWorld(hit1);
  }
  return true;
}

}  // namespace WaterBasin
