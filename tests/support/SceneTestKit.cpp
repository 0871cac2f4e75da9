/*
 * Runs real frames of the engine's scene buffer while recording what the scene does. Frame makes
 * sure there is a camera, then either calls Render or, for other passes, drives the buffer's
 * context and RenderScene itself. The overrides count a call and pass it on to the base class. The
 * recording object and material append to logs that the test supplies, so sharing one log shows
 * the order of emissions and material calls.
 */
#include "SceneTestKit.h"

#include <exception>

#include "Scene/GLCamera.h"
#include "Core/GLContext.h"
#include "Scene/GLScene.h"
#include "Scene/GLSceneRootObject.h"

namespace WaterBasin::Testing {

// ---------------------------------------------------------------------------------------
// TTestBuffer

// Tells the buffer when its camera is freed, as a viewer does through its free notification.
class TTestBuffer::TCameraWatch : public TComponent {
public:
  explicit TCameraWatch(TGLSceneBuffer& buffer) : TComponent(nullptr), buffer_(buffer) {}

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // Only the camera in use matters; the removal of another component just goes on to the base
    // class.
    if (Operation == TOperation::opRemove && AComponent != nullptr &&
        AComponent == static_cast<TComponent*>(buffer_.Camera()))
      buffer_.CameraDestroying();
    TComponent::Notification(AComponent, Operation);
  }

private:
  TGLSceneBuffer& buffer_;
};

void TTestBuffer::TFreeWatch::operator()(TCameraWatch* watch) const { TComponent::Free(watch); }

TTestBuffer::TTestBuffer() : TGLSceneBuffer(nullptr), cameraWatch_(new TCameraWatch(*this)) {
  SetBackgroundColor(clBlack);
  SetContextOptions(ContextOptions() + TContextOptions{roNoSwapBuffers});
}

TTestBuffer::~TTestBuffer() = default;

void TTestBuffer::UseCamera(TGLCamera* camera) {
  // The old camera is released before SetCamera, while Camera() still returns it. Setting the same
  // camera twice therefore leaves one registration.
  if (Camera() != nullptr) cameraWatch_->RemoveFreeNotification(Camera());
  SetCamera(camera);
  if (Camera() != nullptr) cameraWatch_->FreeNotification(Camera());
}

void TTestBuffer::Frame(TGLScene& scene, TDrawState drawState, TGLBaseSceneObject* baseObject) {
  if (Camera() == nullptr) {
    auto* camera = new TGLCamera(nullptr);
    scene.CameraRoot()->AddChild(camera);
    UseCamera(camera);
  }
  if (drawState == dsRendering) {
    Render(baseObject);
    return;
  }
  scene.AttachBuffer(this);
  // These passes bypass Render, so the context must already exist and is activated here.
  RenderingContext()->Activate();
  try {
    SetupGLDefaults();
    ClearBuffers();
    RenderScene(ViewPort(), RenderDPI(), drawState, baseObject);
  } catch (...) {
    // A test's callback may throw during the pass; the activation is undone before the exception
    // goes on.
    RenderingContext()->Deactivate();
    throw;
  }
  RenderingContext()->Deactivate();
}

void TTestBuffer::NotifyChange(TObject* Sender) {
  ++changeRequests;
  TGLSceneBuffer::NotifyChange(Sender);
}

void TTestBuffer::ClearAfterEffects() {
  ++afterEffectsCleared;
  TGLSceneBuffer::ClearAfterEffects();
}

void TTestBuffer::RenderAfterEffects(TRenderContextInfo& rci) {
  ++afterEffectsRendered;
  // The test's callback runs ahead of the buffer's own after-effects.
  if (onAfterEffects) onAfterEffects(rci);
  TGLSceneBuffer::RenderAfterEffects(rci);
}

// ---------------------------------------------------------------------------------------
// TRecordingObject and TPassCountingMaterial

void TRecordingObject::EmitGeometry(TRenderContextInfo& rci) {
  ++emitCount;
  if (log != nullptr) log->push_back(Name());
  // Name and matrix are recorded before onEmit, which may change the matrix or throw.
  glGetFloatv(GL_MODELVIEW_MATRIX, modelViewAtEmit.Data());
  if (onEmit) onEmit(*this, rci);
}

void TPassCountingMaterial::Apply(TRenderContextInfo& rci) {
  (void)rci;
  ++applies;
  if (log != nullptr) log->push_back("apply");
}

bool TPassCountingMaterial::UnApply(TRenderContextInfo& rci) {
  (void)rci;
  ++unapplies;
  if (log != nullptr) log->push_back("unapply");
  // True asks for another pass. With 2 passes, the first call gives 1 % 2 = 1, true, and the
  // second 2 % 2 = 0, false. The count runs on across uses, and passes_ must not be zero.
  return unapplies % passes_ != 0;
}

TMatrix CurrentModelView() {
  TMatrix m;
  // Needs a current context; OpenGL fills in all sixteen values.
  glGetFloatv(GL_MODELVIEW_MATRIX, m.Data());
  return m;
}

TMatrix CurrentProjection() {
  TMatrix m;
  glGetFloatv(GL_PROJECTION_MATRIX, m.Data());
  return m;
}

}  // namespace WaterBasin::Testing
