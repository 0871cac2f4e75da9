// Scene objects that carry a material: the base of visible geometry.
//
// The material itself (TGLMaterial) is added to TGLCustomSceneObject by the materials
// unit: the object creates and frees it, its setter assigns and signals, IsBlended answers
// its Blended, FreeHandles also frees its handles and Assign copies it before Hint. Until
// then these objects behave as objects without material.
#pragma once

#include <string>

#include "GLSceneObject.h"

class TGLCustomSceneObject : public TGLBaseSceneObject {
public:
  using TGLBaseSceneObject::TGLBaseSceneObject;

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // Copies Hint, then the base assignment.
  void Assign(const TPersistent* Source) override;

  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value) { hint_ = value; }

private:
  std::string hint_;
};

// A visible object whose material is applied around its geometry.
class TGLSceneObject : public TGLCustomSceneObject {
public:
  using TGLCustomSceneObject::TGLCustomSceneObject;
  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
};

// An object that draws without applying its material.
class TGLImmaterialSceneObject : public TGLCustomSceneObject {
public:
  using TGLCustomSceneObject::TGLCustomSceneObject;
  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
};
