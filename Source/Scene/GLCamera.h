// The camera: a scene object under the scene's camera root that sets the projection from
// its focal length, depth of view and the view's size, and the view with gluLookAt, aimed
// at a target object or along its own direction. It draws nothing itself.
#pragma once

#include <cstdint>
#include <functional>

#include "GLSceneObject.h"

namespace WaterBasin {

// A viewport in pixels.
struct TRectangle {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

enum TGLCameraStyle : std::uint8_t {
  csPerspective,
  csOrthogonal,
  csOrtho2D,
  csCustom,
  csInfinitePerspective,
};

// Sets the projection of a csCustom camera itself; may change the viewport radius.
using TOnCustomPerspective = std::function<void(const TRectangle& viewport, int width, int height,
                                                int DPI, float& viewPortRadius)>;

class TGLCamera : public TGLBaseSceneObject {
public:
  // Looks down -Z: Direction (0, 0, -1), Up (0, 1, 0).
  explicit TGLCamera(TComponent* AOwner);
  // Stops watching the target first.
  ~TGLCamera() override;

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another camera: the lens, style, scale, target and custom projection, then the
  // base assignment.
  void Assign(const TPersistent* Source) override;
  bool IsCamera() const override { return true; }

  // --- Properties ----------------------------------------------------------------------

  float FocalLength() const { return focalLength_; }
  // Values <= 0 are stored as 1.
  void SetFocalLength(float value);
  // Distance from the near plane to the far plane.
  float DepthOfView() const { return depthOfView_; }
  void SetDepthOfView(float value);
  // Values <= 0 are stored as 1.
  float NearPlaneBias() const { return nearPlaneBias_; }
  void SetNearPlaneBias(float value);
  // 0 is stored as 1.
  float SceneScale() const { return sceneScale_; }
  void SetSceneScale(float value);
  TGLCameraStyle CameraStyle() const { return cameraStyle_; }
  void SetCameraStyle(TGLCameraStyle value);
  // The object the camera aims at; dropped automatically when it is freed.
  TGLBaseSceneObject* TargetObject() const { return targetObject_; }
  void SetTargetObject(TGLBaseSceneObject* value);
  // When set, called by ApplyView instead of setting the view.
  const TNotifyEvent& OnDeferredApply() const { return onDeferredApply_; }
  void SetOnDeferredApply(TNotifyEvent value) { onDeferredApply_ = std::move(value); }
  const TOnCustomPerspective& OnCustomPerspective() const { return onCustomPerspective_; }
  void SetOnCustomPerspective(TOnCustomPerspective value) { onCustomPerspective_ = std::move(value); }

  // --- Outputs of the last ApplyProjection / ApplyView (0 before the first) -------------

  // Near clipping distance.
  float NearPlane() const { return nearPlane_; }
  // Radius of the view window, in units of the near distance.
  float ViewportRadius() const { return viewportRadius_; }
  // Normalized view direction.
  const TVector4f& LastDirection() const { return lastDirection_; }

  // --- Operations ----------------------------------------------------------------------

  // Multiplies the current (projection) matrix by the camera's projection for a view of
  // width x height pixels at DPI dots per inch, of which `viewport` is drawn. Nothing
  // happens for a width or height below 1.
  void ApplyProjection(const TRectangle& viewport, int width, int height, int DPI);
  // Multiplies the current (modelview) matrix by the view: towards the target with the
  // camera's own Up, or along Direction and Up carried through the parent's world matrix.
  void ApplyView();
  // Orbits the camera around its target (degrees); nothing without a target.
  void OrbitTarget(float pitchDelta, float turnDelta);
  // Distance between the camera's and the target's world positions; 1 without a target.
  float TargetDistance() const;

  // --- Drawing -------------------------------------------------------------------------

  // A camera draws only its children.
  void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
  // Cameras cannot be hit by rays.
  bool RayHit(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* hitPoint = nullptr,
              TVector4f* hitNormal = nullptr) const override;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  float focalLength_ = 50.0f;
  float depthOfView_ = 100.0f;
  float nearPlane_ = 0.0f;
  float nearPlaneBias_ = 1.0f;
  float viewportRadius_ = 0.0f;
  TGLBaseSceneObject* targetObject_ = nullptr;
  TVector4f lastDirection_;
  TGLCameraStyle cameraStyle_ = csPerspective;
  float sceneScale_ = 1.0f;
  TNotifyEvent onDeferredApply_;
  TOnCustomPerspective onCustomPerspective_;
};

}  // namespace WaterBasin
