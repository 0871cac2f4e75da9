// What a scene needs of the buffers (views) that show it. The scene buffer derives from
// TGLSceneBufferBase and implements these calls; the scene and the render traversal use
// nothing else of it, so the scene unit does not depend on the buffer's own unit.
//
// Calling order, per frame (the buffer's render): the buffer applies the camera's
// projection and view, reads back its matrices, attaches itself with TGLScene::AttachBuffer,
// calls TGLScene::ApplyLights and then TGLScene::DrawScene(this, ...). During DrawScene the
// scene and the objects read the getters below; camera-invariant objects push and pop the
// model-view matrix. Between frames the scene calls NotifyChange whenever something in it
// changed.
#pragma once

#include <cstdint>

#include "../Core/GLMisc.h"
#include "../Core/GLRenderContextInfo.h"
#include "../Framework/Sets.h"

namespace WaterBasin {

class TGLCamera;
class TGLColor;
class TGLContext;
class TGLStateCache;

// Options of a buffer's rendering context and frame.
enum TContextOption : std::uint8_t {
  roDoubleBuffer,
  roStencilBuffer,
  roRenderToWindow,
  roTwoSideLighting,
  roStereo,
  roDestinationAlpha,
  roNoColorBuffer,
  roNoColorBufferClear,
  roNoSwapBuffers,
};
using TContextOptions = TSet<TContextOption>;

class TGLSceneBufferBase : public TGLUpdateAbleObject {
public:
  using TGLUpdateAbleObject::TGLUpdateAbleObject;

  // --- Attachment ----------------------------------------------------------------------

  // The buffer's rendering context (null before it is created). The scene keeps the first
  // attached buffer's context and lets the contexts of later buffers share its lists.
  virtual TGLContext* RenderingContext() const = 0;
  // The scene changed: the buffer asks its view to repaint.
  virtual void NotifyChange(TObject* Sender) = 0;

  // --- Read while the scene is drawn ---------------------------------------------------

  virtual TGLCamera* Camera() const = 0;
  virtual bool DepthTest() const = 0;
  virtual bool FaceCulling() const = 0;
  virtual TGLColor* AmbientColor() const = 0;
  virtual TContextOptions ContextOptions() const = 0;
  virtual int RenderDPI() const = 0;
  // The camera's world position as stored when the camera was applied (W 1).
  virtual TVector4f CameraAbsolutePosition() const = 0;
  // The model-view matrix right after the camera was applied (or the one pushed last).
  virtual const TMatrix& ModelViewMatrix() const = 0;
  virtual TGLStateCache& StateCache() = 0;

  // Makes `m` the current model-view matrix, keeping the previous one; no OpenGL call.
  virtual void PushModelViewMatrix(const TMatrix& m) = 0;
  // Restores the matrix saved by the matching push; no OpenGL call.
  virtual void PopModelViewMatrix() = 0;

  // The after-render list: emptied before the tree is drawn, and each entry collected
  // while it was drawn is handed (buffer, rci) afterwards, in order.
  virtual void ClearAfterEffects() = 0;
  virtual void RenderAfterEffects(TRenderContextInfo& rci) = 0;
};

}  // namespace WaterBasin
