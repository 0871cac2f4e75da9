// The roots of a scene: world matrices that stand for the world itself.
#include "GLSceneRootObject.h"

namespace WaterBasin {

namespace {

// Checked before anything of the root is built.
TComponent* RequireSceneOwner(TComponent* AOwner) {
  WB_ASSERT(dynamic_cast<TGLSceneHost*>(AOwner) != nullptr,
            "A scene root object must be owned by a scene");
  return AOwner;
}

}  // namespace

TGLSceneRootObject::TGLSceneRootObject(TComponent* AOwner)
    : TGLBaseSceneObject(RequireSceneOwner(AOwner)) {
  SetObjectStyle(ObjectStyle() + TGLObjectStyle{sfDirectDraw});
  AttachToScene(static_cast<TGLSceneHost*>(AOwner));
}

TGLBaseSceneObject* TGLSceneRootObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLSceneRootObject(AOwner);
}

}  // namespace WaterBasin
