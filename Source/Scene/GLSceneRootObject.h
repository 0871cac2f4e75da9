// The two roots of a scene (ordinary objects and cameras). A root stands for the world
// itself: its children's world matrices do not include it.
#pragma once

#include "GLSceneObject.h"

namespace WaterBasin {

class TGLSceneRootObject : public TGLBaseSceneObject {
public:
  // Only a scene creates roots: any other owner is an assertion failure. The root is
  // drawn directly and belongs to its owner's scene from the start.
  explicit TGLSceneRootObject(TComponent* AOwner);

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
};

}  // namespace WaterBasin
