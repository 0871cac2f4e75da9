// Fixtures for tests of the scene, the camera, the lights and the render traversal:
// - TTestBuffer: the engine's scene buffer, whose frames are the real ones, counting the
//   calls the scene makes to it;
// - TBufferGL (SceneBufferTestKit.h): that buffer's own rendering context on a small window,
//   kept current, so that display lists are allocated through the context handles as in
//   the program;
// - TRecordingObject: a scene object whose geometry logs its name and the modelview
//   matrix it was emitted under, so tests can see the draw order and the matrices.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Materials/GLColor.h"
#include "Scene/GLCustomSceneObject.h"
#include "Runtime/GLSceneBuffer.h"
#include "Core/GLState.h"
#include "GLTestKit.h"
#include "SceneBufferTestKit.h"

namespace WaterBasin {
class TGLScene;
}  // namespace WaterBasin

namespace WaterBasin::Testing {

// A scene buffer of the engine for tests: the real TGLSceneBuffer, frames included, with
// counters on the calls the scene makes to it. It draws on black and does not swap, so that
// a test reads the frame from the back buffer.
class TTestBuffer : public TGLSceneBuffer {
public:
  TTestBuffer();
  ~TTestBuffer() override;

  // The buffer's camera, as a viewer sets it: the buffer is told when the camera is freed.
  void UseCamera(TGLCamera* camera);

  // One frame of `scene`: TGLSceneBuffer::Render for the rendering pass; for another pass
  // (picking) the buffer's own defaults, clear and RenderScene. The real frame draws the scene
  // of the buffer's camera only: without one, the buffer gets a camera at the origin looking
  // down -Z (an identity view).
  void Frame(TGLScene& scene, TDrawState drawState = dsRendering,
             TGLBaseSceneObject* baseObject = nullptr);

  // Counted, then passed to the buffer.
  void NotifyChange(TObject* Sender) override;
  void ClearAfterEffects() override;
  void RenderAfterEffects(TRenderContextInfo& rci) override;

  int changeRequests = 0;
  int afterEffectsCleared = 0;
  int afterEffectsRendered = 0;
  // Runs after the scene's tree, with the render pass's record.
  std::function<void(TRenderContextInfo&)> onAfterEffects;

private:
  class TCameraWatch;
  struct TFreeWatch {
    void operator()(TCameraWatch* watch) const;
  };
  std::unique_ptr<TCameraWatch, TFreeWatch> cameraWatch_;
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

}  // namespace WaterBasin::Testing
