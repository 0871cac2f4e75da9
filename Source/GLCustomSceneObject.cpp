/*
 * Gives scene objects a way to make a new object of their own class under a given owner, and to
 * copy Hint on assignment.
 */
#include "GLCustomSceneObject.h"

TGLBaseSceneObject* TGLCustomSceneObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLCustomSceneObject(AOwner);
}

void TGLCustomSceneObject::Assign(const TPersistent* Source) {
  // A source of another class, or null, leaves Hint as it was.
  if (const auto* source = dynamic_cast<const TGLCustomSceneObject*>(Source))
    hint_ = source->hint_;
  TGLBaseSceneObject::Assign(Source);
}

TGLBaseSceneObject* TGLSceneObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLSceneObject(AOwner);
}

TGLBaseSceneObject* TGLImmaterialSceneObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLImmaterialSceneObject(AOwner);
}
