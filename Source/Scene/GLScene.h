// The scene component: the root of ordinary objects, the root of cameras, the eight light
// slots and the buffers that show the scene. Changes climb from the objects to the scene
// and go out to the buffers as repaint requests; progress steps come in and go down both
// roots; a buffer's render pass comes in and the scene fills the render context record,
// sends the lights to OpenGL and draws the object tree.
#pragma once

#include <array>
#include <vector>

#include "../Core/GLMisc.h"
#include "../Core/GLRenderContextInfo.h"
#include "GLSceneObject.h"

namespace WaterBasin {

class TGLCamera;
class TGLContext;
class TGLLightSource;
class TGLSceneBufferBase;
class TGLSceneRootObject;

class TGLScene : public TGLSceneHost {
public:
  // Number of light slots; slot i is OpenGL light GL_LIGHT0 + i.
  static constexpr int cLightSlots = 8;

  // Builds both roots ("ObjectRoot", "CameraRoot"), eight empty light slots, sorting
  // osRenderBlendedLast and culling vcNone.
  explicit TGLScene(TComponent* AOwner);
  // Frees the object tree's OpenGL handles, then the cameras and the objects.
  ~TGLScene() override;

  TGLSceneRootObject* ObjectRoot() const { return objectRoot_; }
  TGLSceneRootObject* CameraRoot() const { return cameraRoot_; }

  // --- Lights --------------------------------------------------------------------------

  // The light in slot `slot` (0..7), or null for an empty slot.
  TGLLightSource* Light(int slot) const;
  // Gives the light the lowest free slot and the OpenGL light number of that slot; with
  // every slot taken nothing happens. A light that already has a slot keeps it.
  void RegisterLight(TGLLightSource* light);
  // Empties the light's slot, if it has one; its number stays as it was.
  void UnregisterLight(TGLLightSource* light);
  void RegisterLightsOf(TGLBaseSceneObject* obj) override;
  // Frees the slots of the lights of the subtree; the subtree's objects also stop being
  // the current object or camera, since they are leaving the scene.
  void UnregisterLightsOf(TGLBaseSceneObject* obj) override;

  // --- Buffers -------------------------------------------------------------------------

  int BufferCount() const { return static_cast<int>(buffers_.size()); }
  TGLSceneBufferBase* Buffer(int index) const;
  // Lists the buffer (once). The first buffer's context becomes the shared context; the
  // context of every later buffer is made to use its display lists and textures.
  void AttachBuffer(TGLSceneBufferBase* buffer);
  // Removes the buffer; the shared context becomes the context of the new first buffer.
  void DetachBuffer(TGLSceneBufferBase* buffer);
  TGLContext* SharedContext() const { return sharedContext_; }
  // The buffer of the last DrawScene (kept afterwards).
  TGLSceneBufferBase* CurrentBuffer() const { return currentBuffer_; }
  // The last object whose own drawing began; null at the start of each DrawScene.
  TGLBaseSceneObject* CurrentObject() const { return currentObject_; }
  void SetCurrentObject(TGLBaseSceneObject* value) { currentObject_ = value; }
  // The camera the buffer applied for the current frame (set by the buffer).
  TGLCamera* CurrentCamera() const { return currentCamera_; }
  void SetCurrentCamera(TGLCamera* value) { currentCamera_ = value; }

  // --- Changes and progress ------------------------------------------------------------

  void BeginUpdate() override;
  // Raises an assertion failure without a matching BeginUpdate; the outermost one signals.
  void EndUpdate() override;
  // Inside BeginUpdate/EndUpdate, or while the scene is being loaded or destroyed.
  bool IsUpdating() const;
  // Unless updating, asks every attached buffer, in order, to repaint.
  void SignalChange(TObject* Sender) override;
  // One progress step down the object root, then down the camera root.
  void AdvanceTime(double deltaTime, double newTime);

  // --- Rendering -----------------------------------------------------------------------

  // Fills a render context record for `buffer` and draws `baseObject` (the object root
  // when null) with it. The buffer has applied projection, camera and lights before.
  void DrawScene(TGLSceneBufferBase* buffer, int viewportWidth, int viewportHeight,
                 TDrawState drawState, TGLBaseSceneObject* baseObject);
  // Sends the lights of the first min(8, maxLights) slots to OpenGL (the modelview matrix
  // holding the camera's view) and switches the remaining OpenGL lights off.
  void ApplyLights(int maxLights);
  // The same for a buffer whose context has `states`: only what differs from what the cache
  // says was last sent goes to OpenGL, so a frame whose lights, camera and light frames did
  // not change sends nothing. `view` is the modelview matrix in force (the camera's view).
  void ApplyLights(int maxLights, TGLStateCache& states, const TMatrix& view);
  // The nearest object whose RayHit answers True for the ray (direction of unit length), or
  // null; `hitPoint` and `hitNormal` (either may be null) receive its hit. Invisible objects
  // are skipped, their children are not.
  TGLBaseSceneObject* RayPick(const TVector4f& rayStart, const TVector4f& rayVector,
                              TVector4f* hitPoint = nullptr, TVector4f* hitNormal = nullptr) const;

  // --- Properties ----------------------------------------------------------------------

  TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
  // osInherited stores osRenderBlendedLast.
  void SetObjectsSorting(TGLObjectsSorting value);
  TGLVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
  // vcInherited stores vcNone.
  void SetVisibilityCulling(TGLVisibilityCulling value);
  // Stored for the application; the scene itself never fires it.
  const TGLProgressEvent& OnProgress() const { return onProgress_; }
  void SetOnProgress(TGLProgressEvent value) { onProgress_ = std::move(value); }

  // --- Traversal scratch ---------------------------------------------------------------

  // Children collected for sorting while the tree is drawn. Each DrawChildren uses the
  // entries it appended and truncates back to where it started, so nested groups share
  // one growing array and a frame allocates nothing once it has reached its largest size.
  struct TSortEntry {
    float Key;
    TGLBaseSceneObject* Object;
  };
  std::vector<TSortEntry>& SortScratch() { return sortScratch_; }

private:
  // An object leaving the scene (detached or being destroyed) gives up its light slot and
  // stops being the current object or camera.
  void ForgetLeavingObject(const TGLBaseSceneObject* obj);

  TGLSceneRootObject* objectRoot_ = nullptr;
  TGLSceneRootObject* cameraRoot_ = nullptr;
  std::array<TGLLightSource*, cLightSlots> lights_{};
  std::vector<TGLSceneBufferBase*> buffers_;
  TGLContext* sharedContext_ = nullptr;
  TGLSceneBufferBase* currentBuffer_ = nullptr;
  TGLBaseSceneObject* currentObject_ = nullptr;
  TGLCamera* currentCamera_ = nullptr;
  int updateCount_ = 0;
  TGLObjectsSorting objectsSorting_ = osRenderBlendedLast;
  TGLVisibilityCulling visibilityCulling_ = vcNone;
  TGLProgressEvent onProgress_;
  std::vector<TSortEntry> sortScratch_;
};

}  // namespace WaterBasin
