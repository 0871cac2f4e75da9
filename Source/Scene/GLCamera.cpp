// The camera: projection from focal length and depth of view, the view matrix, moving around a target.
#include "GLCamera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace WaterBasin {

namespace {

// How far the far plane of the infinite perspective stays short of infinity: the depth
// row maps points at infinity just inside the far clipping plane.
constexpr float cInfinitePerspectiveEpsilon = 0.0001f;

// Millimetres per inch: the focal length is in millimetres, the view's size in dots.
constexpr double cMillimetresPerInch = 25.4;

}  // namespace

TGLCamera::TGLCamera(TComponent* AOwner) : TGLBaseSceneObject(AOwner) {
  Direction()->SetQuiet({0.0f, 0.0f, -1.0f, 0.0f});
}

TGLCamera::~TGLCamera() {
  // Quietly: the camera is going away, there is nothing left to re-aim.
  if (targetObject_ != nullptr) RemoveFreeNotification(targetObject_);
  targetObject_ = nullptr;
  // While it is still a camera: the scene must not keep it as its current camera.
  if (Scene() != nullptr) Scene()->UnregisterLightsOf(this);
}

TGLBaseSceneObject* TGLCamera::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLCamera(AOwner);
}

void TGLCamera::Assign(const TPersistent* Source) {
  if (const auto* source = dynamic_cast<const TGLCamera*>(Source); source != nullptr && source != this) {
    focalLength_ = source->focalLength_;
    depthOfView_ = source->depthOfView_;
    nearPlaneBias_ = source->nearPlaneBias_;
    sceneScale_ = source->sceneScale_;
    cameraStyle_ = source->cameraStyle_;
    onCustomPerspective_ = source->onCustomPerspective_;
    SetTargetObject(source->targetObject_);
  }
  TGLBaseSceneObject::Assign(Source);
}

// ---------------------------------------------------------------------------------------
// Properties

void TGLCamera::SetFocalLength(float value) {
  if (value <= 0.0f) value = 1.0f;
  if (value == focalLength_) return;
  focalLength_ = value;
  if (!ComponentState().Contains(csLoading)) MarkModelChanged();
}

void TGLCamera::SetDepthOfView(float value) {
  if (value == depthOfView_) return;
  depthOfView_ = value;
  if (!ComponentState().Contains(csLoading)) MarkModelChanged();
}

void TGLCamera::SetNearPlaneBias(float value) {
  if (value <= 0.0f) value = 1.0f;
  if (value == nearPlaneBias_) return;
  nearPlaneBias_ = value;
  SignalChange(this);
}

void TGLCamera::SetSceneScale(float value) {
  if (value == 0.0f) value = 1.0f;
  if (value == sceneScale_) return;
  sceneScale_ = value;
  SignalChange(this);
}

void TGLCamera::SetCameraStyle(TGLCameraStyle value) {
  if (value == cameraStyle_) return;
  cameraStyle_ = value;
  SignalChange(this);
}

void TGLCamera::SetTargetObject(TGLBaseSceneObject* value) {
  CheckAlive(value, "SetTargetObject got");
  if (value == targetObject_) return;
  if (targetObject_ != nullptr) RemoveFreeNotification(targetObject_);
  targetObject_ = value;
  if (targetObject_ != nullptr) FreeNotification(targetObject_);
  if (!ComponentState().Contains(csLoading)) MarkModelChanged();
}

void TGLCamera::Notification(TComponent* AComponent, TOperation Operation) {
  TGLBaseSceneObject::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent != nullptr && AComponent == targetObject_)
    SetTargetObject(nullptr);
}

// ---------------------------------------------------------------------------------------
// Projection and view

void TGLCamera::ApplyProjection(const TRectangle& viewport, int width, int height, int DPI) {
  if (width < 1 || height < 1) return;
  const double w = width;
  const double h = height;

  switch (cameraStyle_) {
    case csOrtho2D:
      gluOrtho2D(0.0, w, 0.0, h);
      nearPlane_ = -1.0f;
      viewportRadius_ = static_cast<float>(std::sqrt(w * w + h * h) / 2.0);
      return;
    case csCustom:
      viewportRadius_ = static_cast<float>(std::sqrt(w * w + h * h) / 2.0);
      // The handler sets the projection itself and may change the radius.
      if (onCustomPerspective_) onCustomPerspective_(viewport, width, height, DPI, viewportRadius_);
      return;
    case csPerspective:
    case csOrthogonal:
    case csInfinitePerspective:
      break;
    default:
      RaiseAssertion("Unknown camera style");
  }

  // The larger side of the view spans NearPlaneBias / SceneScale units at the near plane;
  // the viewport selects its part of that window.
  const double m = (h > w) ? h : w;
  double fx, fy;
  if (cameraStyle_ == csOrthogonal) {
    fx = 100.0 * nearPlaneBias_ / (w * focalLength_ * sceneScale_);
    fy = 100.0 * nearPlaneBias_ / (h * focalLength_ * sceneScale_);
  } else {
    fx = nearPlaneBias_ / (w * sceneScale_);
    fy = nearPlaneBias_ / (h * sceneScale_);
  }
  const double vl = viewport.Left;
  const double vt = viewport.Top;
  const double vw = viewport.Width;
  const double vh = viewport.Height;
  const double right = w * ((2.0 * vw + 2.0 * vl - w) * fx) / (2.0 * m);
  const double left = -((w - 2.0 * vl) * fx) * w / (2.0 * m);
  const double top = h * ((2.0 * vh + 2.0 * vt - h) * fy) / (2.0 * m);
  const double bottom = -((h - 2.0 * vt) * fy) * h / (2.0 * m);

  nearPlane_ = static_cast<float>(focalLength_ * 2.0 * DPI / (cMillimetresPerInch * m) * nearPlaneBias_);
  const double nearPlane = nearPlane_;
  const double farPlane = nearPlane + depthOfView_;

  if (cameraStyle_ == csPerspective) {
    glFrustum(left, right, bottom, top, nearPlane, farPlane);
  } else if (cameraStyle_ == csOrthogonal) {
    glOrtho(left, right, bottom, top, nearPlane, farPlane);
  } else {
    // Perspective with the far plane at infinity.
    const double e = cInfinitePerspectiveEpsilon;
    TMatrix p = IdentityHmgMatrix;
    p[0][0] = static_cast<float>(2.0 * nearPlane / (right - left));
    p[1][1] = static_cast<float>(2.0 * nearPlane / (top - bottom));
    p[2][0] = static_cast<float>((right + left) / (right - left));
    p[2][1] = static_cast<float>((top + bottom) / (top - bottom));
    p[2][2] = static_cast<float>(e - 1.0);
    p[2][3] = -1.0f;
    p[3][2] = static_cast<float>((e - 2.0) * nearPlane);
    p[3][3] = 0.0f;
    glMultMatrixf(p.Data());
  }
  viewportRadius_ = static_cast<float>(std::sqrt(right * right + top * top) / nearPlane);
}

void TGLCamera::ApplyView() {
  // A deferred apply replaces the whole operation.
  if (onDeferredApply_) {
    onDeferredApply_(this);
    return;
  }
  {
    const TVector4f c = WorldPosition();
    const TVector4f toTarget =
        targetObject_ != nullptr ? Vec4Sub(targetObject_->WorldPosition(), c) : NullHmgVector;
    // A target at the camera's own position gives no direction to look along: the camera
    // then looks along its own Direction as if it had no target.
    if (targetObject_ != nullptr && !Vec3IsZero(toTarget)) {
      const TVector4f t = targetObject_->WorldPosition();
      const TVector4f& up = Up()->AsVector();
      lastDirection_ = Vec4Normalize(toTarget);
      gluLookAt(c.X, c.Y, c.Z, t.X, t.Y, t.Z, up.X, up.Y, up.Z);
    } else {
      const TMatrix& parentWorld = Parent() != nullptr ? Parent()->WorldMatrix() : IdentityHmgMatrix;
      const TVector4f d = Vec4Transform(Direction()->AsVector(), parentWorld);
      const TVector4f u = Vec4Transform(Up()->AsVector(), parentWorld);
      lastDirection_ = d;
      gluLookAt(c.X, c.Y, c.Z, double(c.X) + d.X, double(c.Y) + d.Y, double(c.Z) + d.Z, u.X, u.Y,
                u.Z);
    }
  }
  ClearStructureFlag();
}

void TGLCamera::OrbitTarget(float pitchDelta, float turnDelta) {
  OrbitAround(targetObject_, pitchDelta, turnDelta);
}

float TGLCamera::TargetDistance() const {
  if (targetObject_ == nullptr) return 1.0f;
  return Vec3Length(Vec4Sub(WorldPosition(), targetObject_->WorldPosition()));
}

// ---------------------------------------------------------------------------------------
// Drawing

void TGLCamera::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
  (void)drawSelf;
  if (drawChildren && ChildCount() > 0) DrawChildren(0, ChildCount() - 1, rci);
}

bool TGLCamera::RayHit(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* hitPoint,
                       TVector4f* hitNormal) const {
  (void)rayStart;
  (void)rayVector;
  (void)hitPoint;
  (void)hitNormal;
  return false;
}

}  // namespace WaterBasin
