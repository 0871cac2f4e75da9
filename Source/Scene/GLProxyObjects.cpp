// Proxy objects: the master link and drawing the master in the proxy's frame.
#include "GLProxyObjects.h"

#include "../Core/FlagScope.h"

namespace WaterBasin {

TGLProxyObject::TGLProxyObject(TComponent* AOwner) : TGLBaseSceneObject(AOwner) {}

TGLProxyObject::~TGLProxyObject() {
  if (master_ != nullptr) RemoveFreeNotification(master_);
  master_ = nullptr;
}

TGLBaseSceneObject* TGLProxyObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLProxyObject(AOwner);
}

void TGLProxyObject::Assign(const TPersistent* Source) {
  if (const auto* proxy = dynamic_cast<const TGLProxyObject*>(Source)) {
    // A copy of a proxy of this object would be its own master: it draws nothing instead.
    SetMasterObject(proxy->master_ == this ? nullptr : proxy->master_);
    options_ = proxy->options_;
  }
  TGLBaseSceneObject::Assign(Source);
}

void TGLProxyObject::SetMasterObject(TGLBaseSceneObject* value) {
  if (value == master_) return;
  if (value == this) throw EInvalidOperation("A proxy cannot be its own master");
  if (master_ != nullptr) RemoveFreeNotification(master_);
  master_ = value;
  if (master_ != nullptr) FreeNotification(master_);
  SignalChange(this);
}

void TGLProxyObject::SetProxyOptions(TGLProxyObjectOptions value) {
  if (value == options_) return;
  options_ = value;
  SignalChange(this);
}

void TGLProxyObject::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove && AComponent != nullptr && AComponent == master_) {
    master_ = nullptr;
    SignalChange(this);
  }
  TGLBaseSceneObject::Notification(AComponent, Operation);
}

TVector4f TGLProxyObject::HalfExtents() const {
  if (master_ == nullptr || asking_) return TGLBaseSceneObject::HalfExtents();
  TFlagScope guard(asking_);
  return master_->HalfExtents();
}

bool TGLProxyObject::IsBlended() const {
  if (master_ == nullptr || asking_) return false;
  TFlagScope guard(asking_);
  return master_->IsBlended();
}

void TGLProxyObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                         bool drawChildren) {
  if (drawSelf && master_ != nullptr && !drawing_) {
    TFlagScope guard(drawing_);
    // The master's subtree is seen at this object's place, not at its own: culling by the
    // master's world positions would be wrong, so it is off inside.
    const bool savedProxy = rci.ProxySubObject;
    const TGLVisibilityCulling savedCulling = rci.VisibilityCulling;
    rci.ProxySubObject = true;
    rci.VisibilityCulling = vcNone;
    struct TRestore {
      TRenderContextInfo& rci;
      bool proxy;
      TGLVisibilityCulling culling;
      ~TRestore() {
        rci.ProxySubObject = proxy;
        rci.VisibilityCulling = culling;
      }
    } restore{rci, savedProxy, savedCulling};
    const bool withChildren = options_.Contains(pooChildren) && master_->ChildCount() > 0;
    if (options_.Contains(pooObjects) || withChildren)
      master_->DrawSelfAndChildren(rci, options_.Contains(pooObjects), withChildren);
  }
  if (drawChildren) DrawChildren(0, ChildCount() - 1, rci);
}

}  // namespace WaterBasin
