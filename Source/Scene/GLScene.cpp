// The scene component: its roots, light slots, buffers, progress and the render pass.
#include "GLScene.h"

#include <GL/gl.h>

#include <algorithm>

#include "GLCamera.h"
#include "../Framework/Diagnostics.h"
#include "../Materials/GLColor.h"
#include "../Core/GLContext.h"
#include "GLLightSource.h"
#include "GLSceneBufferBase.h"
#include "GLSceneRootObject.h"
#include "../Core/GLState.h"

namespace WaterBasin {

namespace {

// Squared distance that any real hit beats.
constexpr float cNoHitDistance = 1e20f;

}  // namespace

TGLScene::TGLScene(TComponent* AOwner) : TGLSceneHost(AOwner) {
  objectRoot_ = new TGLSceneRootObject(this);
  objectRoot_->SetName("ObjectRoot");
  cameraRoot_ = new TGLSceneRootObject(this);
  cameraRoot_->SetName("CameraRoot");
}

TGLScene::~TGLScene() {
  // From here on no change is passed to the buffers.
  DestroyingDuringTeardown();
  // Display lists first, while the objects still know their handles' contexts. A destructor
  // cannot report: a list whose context cannot be made current goes with that context.
  try {
    objectRoot_->FreeHandles();
  } catch (...) {
  }
  TComponent::Free(cameraRoot_);
  cameraRoot_ = nullptr;
  TComponent::Free(objectRoot_);
  objectRoot_ = nullptr;
  lights_.fill(nullptr);
}

// ---------------------------------------------------------------------------------------
// Lights

TGLLightSource* TGLScene::Light(int slot) const {
  WB_ASSERT(slot >= 0 && slot < cLightSlots, "Light slot out of range");
  return lights_[static_cast<size_t>(slot)];
}

void TGLScene::RegisterLight(TGLLightSource* light) {
  if (light == nullptr) return;
  // One light, one slot: registering again keeps the slot it has.
  if (std::find(lights_.begin(), lights_.end(), light) != lights_.end()) return;
  const auto free = std::find(lights_.begin(), lights_.end(), nullptr);
  if (free == lights_.end()) {
    ReportDiagnostic("too-many-lights",
                     "a scene has more than 8 light sources; OpenGL lights only 8, so the light \"" +
                         light->Name() + "\" lights nothing: free or switch off another one first");
    return;
  }
  *free = light;
  light->glLightId_ = GL_LIGHT0 + static_cast<std::uint32_t>(free - lights_.begin());
}

void TGLScene::UnregisterLight(TGLLightSource* light) {
  if (light == nullptr) return;
  const auto slot = std::find(lights_.begin(), lights_.end(), light);
  if (slot != lights_.end()) *slot = nullptr;
}

void TGLScene::ForgetLeavingObject(const TGLBaseSceneObject* obj) {
  // Lights and cameras call this from their own destructors, so the stored pointers are
  // always those of live objects of their class.
  for (TGLLightSource*& light : lights_)
    if (light != nullptr && static_cast<const TGLBaseSceneObject*>(light) == obj) light = nullptr;
  if (currentObject_ == obj) currentObject_ = nullptr;
  if (currentCamera_ != nullptr && static_cast<const TGLBaseSceneObject*>(currentCamera_) == obj)
    currentCamera_ = nullptr;
}

void TGLScene::RegisterLightsOf(TGLBaseSceneObject* obj) {
  if (obj == nullptr) return;
  if (auto* light = dynamic_cast<TGLLightSource*>(obj)) RegisterLight(light);
  for (int i = 0; i < obj->ChildCount(); ++i) RegisterLightsOf(obj->Child(i));
}

void TGLScene::UnregisterLightsOf(TGLBaseSceneObject* obj) {
  if (obj == nullptr) return;
  ForgetLeavingObject(obj);
  for (int i = 0; i < obj->ChildCount(); ++i) UnregisterLightsOf(obj->Child(i));
}

// ---------------------------------------------------------------------------------------
// Buffers

TGLSceneBufferBase* TGLScene::Buffer(int index) const {
  WB_ASSERT(index >= 0 && index < BufferCount(), "Buffer index out of range");
  return buffers_[static_cast<size_t>(index)];
}

void TGLScene::AttachBuffer(TGLSceneBufferBase* buffer) {
  if (buffer == nullptr) return;
  if (std::find(buffers_.begin(), buffers_.end(), buffer) != buffers_.end()) return;
  buffers_.push_back(buffer);
  if (sharedContext_ == nullptr) sharedContext_ = buffers_.front()->RenderingContext();
  // Later buffers use the first one's display lists and textures, so that the objects'
  // lists compiled in one view can be replayed in every other. A context that can no longer
  // take that name space (it drew another scene, so it has names of its own) joins without
  // shared lists: the window system's refusal is no error here.
  TGLContext* context = buffer->RenderingContext();
  if (buffers_.size() > 1 && sharedContext_ != nullptr && context != nullptr &&
      context != sharedContext_ && sharedContext_->CanShareLists(*context))
    sharedContext_->ShareLists(context);
}

void TGLScene::DetachBuffer(TGLSceneBufferBase* buffer) {
  const auto it = std::find(buffers_.begin(), buffers_.end(), buffer);
  if (it == buffers_.end()) return;
  if (currentBuffer_ == buffer) currentBuffer_ = nullptr;
  buffers_.erase(it);
  if (buffers_.empty()) {
    buffers_.shrink_to_fit();
    sharedContext_ = nullptr;
  } else {
    sharedContext_ = buffers_.front()->RenderingContext();
  }
}

// ---------------------------------------------------------------------------------------
// Changes and progress

void TGLScene::BeginUpdate() { ++updateCount_; }

void TGLScene::EndUpdate() {
  WB_ASSERT(updateCount_ > 0, "Unbalanced Begin/EndUpdate");
  if (--updateCount_ == 0) SignalChange(this);
}

bool TGLScene::IsUpdating() const {
  const TComponentState state = ComponentState();
  return updateCount_ > 0 || state.Contains(csLoading) || state.Contains(csDestroying);
}

void TGLScene::SignalChange(TObject* Sender) {
  (void)Sender;
  if (IsUpdating()) return;
  // A buffer's handler may detach buffers: the count is read again on every step.
  for (size_t i = 0; i < buffers_.size(); ++i) buffers_[i]->NotifyChange(this);
}

void TGLScene::AdvanceTime(double deltaTime, double newTime) {
  const TProgressStep step{deltaTime, newTime};
  objectRoot_->Advance(step);
  cameraRoot_->Advance(step);
}

// ---------------------------------------------------------------------------------------
// Properties

void TGLScene::SetObjectsSorting(TGLObjectsSorting value) {
  if (value == osInherited) value = osRenderBlendedLast;
  if (value == objectsSorting_) return;
  objectsSorting_ = value;
  SignalChange(this);
}

void TGLScene::SetVisibilityCulling(TGLVisibilityCulling value) {
  if (value == vcInherited) value = vcNone;
  if (value == visibilityCulling_) return;
  visibilityCulling_ = value;
  SignalChange(this);
}

// ---------------------------------------------------------------------------------------
// Rendering

void TGLScene::DrawScene(TGLSceneBufferBase* buffer, int viewportWidth, int viewportHeight,
                         TDrawState drawState, TGLBaseSceneObject* baseObject) {
  WB_ASSERT(buffer != nullptr, "DrawScene needs a buffer");
  currentObject_ = nullptr;
  buffer->ClearAfterEffects();
  currentBuffer_ = buffer;

  TRenderContextInfo rci{};
  rci.Scene = this;
  rci.Light0WorldMatrix = Light(0) != nullptr ? &Light(0)->WorldMatrix() : nullptr;
  rci.ObjectsSorting = objectsSorting_;
  rci.VisibilityCulling = visibilityCulling_;
  rci.BufferFaceCull = buffer->FaceCulling();
  rci.DrawState = drawState;
  if (const TGLColor* ambient = buffer->AmbientColor()) rci.SceneAmbientColor = ambient->ColorVector();
  rci.CameraPosition = buffer->CameraAbsolutePosition();
  if (const TGLCamera* camera = buffer->Camera()) {
    TVector4f direction = camera->LastDirection();
    direction.W = 0.0f;
    rci.CameraDirection = Vec4Normalize(direction);
    const TVector4f side = Vec3Cross(rci.CameraDirection, camera->Up()->AsVector());
    rci.CameraUp = Vec4Normalize(Vec3Cross(side, rci.CameraDirection));
    rci.ClipViewportRadius = camera->ViewportRadius();
    rci.ClipFarDistance = camera->NearPlane() + camera->DepthOfView();
  }
  rci.ClipOrigin = rci.CameraPosition;
  rci.ClipDirection = rci.CameraDirection;
  // The frustum of what the camera sees, in world coordinates: the planes of the
  // combined modelview and projection (row vectors: modelview first).
  TMatrix modelView, projection;
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView.Data());
  glGetFloatv(GL_PROJECTION_MATRIX, projection.Data());
  rci.Frustum = FrustumPlanesFromMatrix(MatMultiply(modelView, projection));
  rci.ViewportWidth = viewportWidth;
  rci.ViewportHeight = viewportHeight;
  rci.RenderDPI = buffer->RenderDPI();
  rci.ModelViewMatrix = &buffer->ModelViewMatrix();
  rci.States = &buffer->StateCache();

  rci.States->ResetAll();
  rci.ProxySubObject = false;
  rci.IgnoreMaterials =
      buffer->ContextOptions().Contains(roNoColorBuffer) || drawState == dsPicking;
  if (rci.IgnoreMaterials)
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  else
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  (baseObject != nullptr ? baseObject : objectRoot_)->Draw(rci);

  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  buffer->RenderAfterEffects(rci);

  // The state every frame ends in: no blending, no 2D texturing, alpha test passing any
  // fragment that is not fully transparent.
  rci.States->DisableState(gsBlend);
  rci.States->DisableState(gsTexture2D);
  rci.States->EnableState(gsAlphaTest);
  glAlphaFunc(GL_GREATER, 0.0f);
}

void TGLScene::ApplyLights(int maxLights) {
  const int n = std::min(cLightSlots, std::max(maxLights, 0));
  glPushMatrix();
  for (int i = 0; i < n; ++i) {
    const TGLLightSource* light = lights_[static_cast<size_t>(i)];
    if (light == nullptr) {
      glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
    } else if (!light->Shining()) {
      glDisable(light->GLLightId());
    } else {
      glEnable(light->GLLightId());
      // Back to the camera's modelview for each light.
      glPopMatrix();
      glPushMatrix();
      light->ApplyPosition();
      light->ApplyParameters();
    }
  }
  glPopMatrix();
  for (int i = n; i < maxLights; ++i) glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
}

void TGLScene::ApplyLights(int maxLights, TGLStateCache& states, const TMatrix& view) {
  const int n = std::min(cLightSlots, std::max(maxLights, 0));
  // Pushed only once a light needs its frame on the modelview stack.
  bool pushed = false;
  for (int i = 0; i < n; ++i) {
    const TGLLightSource* light = lights_[static_cast<size_t>(i)];
    if (light == nullptr || !light->Shining()) {
      // A light in slot i has the number GL_LIGHT0 + i.
      states.SetLightEnabled(i, false);
    } else {
      states.SetLightEnabled(i, true);
      light->ApplyChanged(*states.SentLight(i), view, pushed);
    }
  }
  if (pushed) glPopMatrix();
  for (int i = n; i < maxLights; ++i) {
    if (i < TGLStateCache::cLights)
      states.SetLightEnabled(i, false);
    else
      glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
  }
}

namespace {

void PickIn(const TGLBaseSceneObject& obj, const TVector4f& rayStart, const TVector4f& rayVector,
            TGLBaseSceneObject*& best, float& bestDistance, TVector4f& bestPoint,
            TVector4f& bestNormal) {
  for (int i = 0; i < obj.ChildCount(); ++i) {
    TGLBaseSceneObject* child = obj.Child(i);
    TVector4f point, normal;
    if (child->Visible() && child->RayHit(rayStart, rayVector, &point, &normal)) {
      const float distance = Vec3SquaredDistance(rayStart, point);
      // Strictly nearer: of equally near hits the first found stays.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = child;
        bestPoint = point;
        bestNormal = normal;
      }
    }
    PickIn(*child, rayStart, rayVector, best, bestDistance, bestPoint, bestNormal);
  }
}

}  // namespace

TGLBaseSceneObject* TGLScene::RayPick(const TVector4f& rayStart, const TVector4f& rayVector,
                                      TVector4f* hitPoint, TVector4f* hitNormal) const {
  TGLBaseSceneObject* best = nullptr;
  float bestDistance = cNoHitDistance;
  TVector4f bestPoint, bestNormal;
  // The root stands for the world itself and is not an object to hit.
  PickIn(*objectRoot_, rayStart, rayVector, best, bestDistance, bestPoint, bestNormal);
  if (best != nullptr) {
    if (hitPoint != nullptr) *hitPoint = bestPoint;
    if (hitNormal != nullptr) *hitNormal = bestNormal;
  }
  return best;
}

}  // namespace WaterBasin
