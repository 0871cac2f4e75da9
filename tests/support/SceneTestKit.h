// Fixtures for tests of the scene, the camera, the lights and the render traversal:
// - TSceneGL: a current engine rendering context (a GLX context on a small window), so that
//   display lists are allocated through the context handles as in the program;
// - TTestBuffer: a scene buffer that runs one frame the way the real one does (projection
//   and view from its camera, the lights, the scene's draw) and counts change requests;
// - TRecordingObject: a scene object whose geometry logs its name and the modelview
//   matrix it was emitted under, so tests can see the draw order and the matrices.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GLColor.h"
#include "GLCustomSceneObject.h"
#include "GLSceneBufferBase.h"
#include "GLState.h"

class TGLScene;
class TGLContext;

class TSceneGL {
public:
  explicit TSceneGL(int width = 64, int height = 64);
  ~TSceneGL();
  TSceneGL(const TSceneGL&) = delete;
  TSceneGL& operator=(const TSceneGL&) = delete;

  bool Valid() const { return valid_; }
  const std::string& Error() const { return error_; }
  TGLContext* Context() const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // A second context on the same display with its own window, not current (for
  // list-sharing tests).
  std::unique_ptr<TSceneGL> MakeSibling() const;

private:
  struct TImpl;
  // A context on the display of `sibling` (its own when null), made current unless sibling.
  TSceneGL(int width, int height, const TSceneGL* sibling);
  std::unique_ptr<TImpl> impl_;
  bool valid_ = false;
  std::string error_;
  int width_;
  int height_;
};

#define WB_REQUIRE_SCENE_GL(gl)                                          \
  do {                                                                   \
    if (!(gl).Valid()) GTEST_SKIP() << "no GL context: " << (gl).Error(); \
  } while (false)

class TTestBuffer : public TGLSceneBufferBase {
public:
  TTestBuffer() : TGLSceneBufferBase(nullptr) {}

  // --- What the scene reads --------------------------------------------------------------
  TGLContext* RenderingContext() const override { return context; }
  void NotifyChange(TObject* Sender) override;
  TGLCamera* Camera() const override { return camera; }
  bool DepthTest() const override { return depthTest; }
  bool FaceCulling() const override { return faceCulling; }
  TGLColor* AmbientColor() const override { return ambient.get(); }
  TContextOptions ContextOptions() const override { return options; }
  int RenderDPI() const override { return 96; }
  TVector4f CameraAbsolutePosition() const override { return cameraPosition; }
  const TMatrix& ModelViewMatrix() const override { return modelView; }
  TGLStateCache& StateCache() override { return states; }
  void PushModelViewMatrix(const TMatrix& m) override;
  void PopModelViewMatrix() override;
  void ClearAfterEffects() override { ++afterEffectsCleared; }
  void RenderAfterEffects(TRenderContextInfo& rci) override;

  // One frame: viewport, clear, the per-frame defaults through the state cache, the
  // camera's projection and view, the matrices read back, the lights and the scene's draw.
  void Render(TGLScene& scene, int width, int height, TDrawState drawState = dsRendering,
              TGLBaseSceneObject* baseObject = nullptr);

  TGLContext* context = nullptr;
  TGLCamera* camera = nullptr;
  bool depthTest = true;
  bool faceCulling = true;
  bool lighting = true;
  std::unique_ptr<TGLColor> ambient =
      std::make_unique<TGLColor>(nullptr, TVector4f{0.2f, 0.2f, 0.2f, 1.0f});
  TContextOptions options{roDoubleBuffer, roRenderToWindow};
  TVector4f cameraPosition{0.0f, 0.0f, 0.0f, 1.0f};
  TMatrix modelView = IdentityHmgMatrix;
  TMatrix projection = IdentityHmgMatrix;
  TGLStateCache states;
  std::vector<TMatrix> modelViewStack;
  int changeRequests = 0;
  int afterEffectsCleared = 0;
  int afterEffectsRendered = 0;
  // Runs after the scene's tree, with the render pass's record.
  std::function<void(TRenderContextInfo&)> onAfterEffects;
};

class TRecordingObject : public TGLSceneObject {
public:
  using TGLSceneObject::TGLSceneObject;

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override {
    return new TRecordingObject(AOwner);
  }
  void EmitGeometry(TRenderContextInfo& rci) override;
  bool IsBlended() const override { return blended; }
  TGLMaterialProtocol* RenderMaterial() const override {
    return material != nullptr ? material : TGLSceneObject::RenderMaterial();
  }

  // Appended with the object's name at every emission (null: no log).
  std::vector<std::string>* log = nullptr;
  int emitCount = 0;
  TMatrix modelViewAtEmit = IdentityHmgMatrix;
  bool blended = false;
  // A material to use instead of the default one (not owned).
  TGLMaterialProtocol* material = nullptr;
  // Extra work at every emission (drawing, throwing, reading state).
  std::function<void(TRecordingObject&, TRenderContextInfo&)> onEmit;
};

// A material that records its calls and asks for `passes` passes.
class TPassCountingMaterial : public TGLMaterialProtocol {
public:
  explicit TPassCountingMaterial(int passes) : passes_(passes) {}
  void Apply(TRenderContextInfo& rci) override;
  bool UnApply(TRenderContextInfo& rci) override;
  bool Blended() const override { return false; }

  int applies = 0;
  int unapplies = 0;
  std::vector<std::string>* log = nullptr;

private:
  int passes_;
};

// The modelview matrix as OpenGL holds it now.
TMatrix CurrentModelView();
TMatrix CurrentProjection();
