// Light-weight scene objects: the camera-invariant base, the dummy cube (an invisible
// grouping and target object that can compile its whole subtree into one display list) and
// the direct OpenGL object (hands the render pass to an application callback).
#pragma once

#include <functional>
#include <memory>

#include "../Materials/GLColor.h"
#include "../Core/GLContext.h"
#include "../Scene/GLCustomSceneObject.h"

namespace WaterBasin {

enum TGLCameraInvarianceMode { cimNone, cimPosition, cimOrientation };

// An object that can ignore the camera's position (it is then placed relative to the
// camera) or its orientation (it is then drawn in eye space).
class TGLCameraInvariantObject : public TGLImmaterialSceneObject {
public:
  explicit TGLCameraInvariantObject(TComponent* AOwner);
  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;

  TGLCameraInvarianceMode CamInvarianceMode() const { return camInvarianceMode_; }
  virtual void SetCamInvarianceMode(TGLCameraInvarianceMode value);

  void Assign(const TPersistent* Source) override;
  void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;

private:
  TGLCameraInvarianceMode camInvarianceMode_ = cimNone;
};

using TGLVisibilityDeterminationEvent =
    std::function<bool(TObject* Sender, TRenderContextInfo& rci)>;

class TGLDummyCube : public TGLCameraInvariantObject {
public:
  explicit TGLDummyCube(TComponent* AOwner);
  ~TGLDummyCube() override;

  float CubeSize() const { return cubeSize_; }
  void SetCubeSize(float value);
  TGLColor& EdgeColor() { return *edgeColor_; }
  const TGLColor& EdgeColor() const { return *edgeColor_; }
  void SetEdgeColor(const TGLColor& value);
  bool VisibleAtRunTime() const { return visibleAtRunTime_; }
  void SetVisibleAtRunTime(bool value);
  bool Amalgamate() const { return amalgamate_; }
  void SetAmalgamate(bool value);
  void SetCamInvarianceMode(TGLCameraInvarianceMode value) override;
  const TGLVisibilityDeterminationEvent& OnVisibilityDetermination() const {
    return onVisibilityDetermination_;
  }
  void SetOnVisibilityDetermination(TGLVisibilityDeterminationEvent value) {
    onVisibilityDetermination_ = std::move(value);
  }

  // The display list that holds the amalgamated subtree (0 until it is compiled).
  const TGLListHandle& GroupList() const { return groupList_; }

  void Assign(const TPersistent* Source) override;
  void MarkStructureChanged() override;
  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  TVector4f HalfExtents() const override;
  // Without children the object's own position, else the mean of its children's centres.
  TVector4f CenterWorldPosition() const override;
  // A dummy cube cannot be hit by rays.
  bool RayHit(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* hitPoint = nullptr,
              TVector4f* hitNormal = nullptr) const override;
  void EmitGeometry(TRenderContextInfo& rci) override;
  void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;

private:
  float cubeSize_ = 1.0f;
  std::unique_ptr<TGLColor> edgeColor_;
  bool visibleAtRunTime_ = false;
  bool amalgamate_ = false;
  TGLListHandle groupList_;
  TGLVisibilityDeterminationEvent onVisibilityDetermination_;
};

using TDirectRenderEvent = std::function<void(TObject* Sender, TRenderContextInfo& rci)>;

// Calls OnRender with the render context in tree order, either every frame or once into
// the object's display list (UseBuildList).
class TGLDirectOpenGL : public TGLImmaterialSceneObject {
public:
  explicit TGLDirectOpenGL(TComponent* AOwner);
  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;

  bool UseBuildList() const { return useBuildList_; }
  void SetUseBuildList(bool value);
  const TDirectRenderEvent& OnRender() const { return onRender_; }
  void SetOnRender(TDirectRenderEvent value) { onRender_ = std::move(value); }

  void Assign(const TPersistent* Source) override;
  void EmitGeometry(TRenderContextInfo& rci) override;

private:
  bool useBuildList_ = false;
  TDirectRenderEvent onRender_;
};

// Draws the twelve edges of a cube of the given size, dashed, in the given colour, with
// lighting off; every attribute it touches is restored.
void DrawDashedWireCube(TRenderContextInfo& rci, float size, const TVector4f& color);

}  // namespace WaterBasin
