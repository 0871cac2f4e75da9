// Scene objects that carry a material: the base of visible geometry.
//
// The material itself (TGLMaterial) is added to TGLCustomSceneObject by the materials
// unit: the object creates and frees it, its setter assigns and signals, IsBlended answers
// its Blended, FreeHandles also frees its handles and Assign copies it before Hint. Until
// then these objects behave as objects without material.
#pragma once

#include <memory>
#include <string>

#include "GLMaterialProtocol.h"
#include "GLSceneObject.h"

class TGLCustomSceneObject : public TGLBaseSceneObject {
public:
  using TGLBaseSceneObject::TGLBaseSceneObject;

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // Copies Hint, then the base assignment.
  void Assign(const TPersistent* Source) override;

  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value) { hint_ = value; }

  // The material that the traversal applies around the geometry (the default material's
  // behaviour until the object carries a material of its own).
  virtual TGLMaterialProtocol* RenderMaterial() const { return material_.get(); }
  // Answers the material's Blended.
  bool IsBlended() const override;
  // Makes this the scene's current object, then draws the geometry inside the material
  // (applied once, drawn again for every further pass it asks for); then the children.
  void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;

private:
  std::string hint_;
  std::unique_ptr<TGLMaterialProtocol> material_ = std::make_unique<TGLDefaultMaterial>();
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
  // The base drawing: geometry and children, no material.
  void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
};
