// Scene objects that carry a material: the base of visible geometry. The object creates
// and frees its material; the material's changes reach the object (repaint), its mapping
// changes recompile the object's display list. (Include GLMaterial.h to work with the
// material itself.)
#pragma once

#include <memory>
#include <string>

#include "../Materials/GLMaterialProtocol.h"
#include "GLSceneObject.h"

namespace WaterBasin {

class TGLMaterial;

class TGLCustomSceneObject : public TGLBaseSceneObject {
public:
  explicit TGLCustomSceneObject(TComponent* AOwner);
  ~TGLCustomSceneObject() override;

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // Copies the material and Hint, then the base assignment.
  void Assign(const TPersistent* Source) override;
  // The children's and the own display lists, then the material's texture.
  void FreeHandles() override;

  TGLMaterial* Material() const { return material_.get(); }
  // Assigns into the owned material, then signals.
  void SetMaterial(const TGLMaterial& value);

  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value) { hint_ = value; }

  // The material that the traversal applies around the geometry.
  virtual TGLMaterialProtocol* RenderMaterial() const;
  // Answers the material's Blended.
  bool IsBlended() const override;
  // Makes this the scene's current object, then draws the geometry inside the material
  // (applied once, drawn again for every further pass it asks for); then the children.
  void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;

private:
  std::string hint_;
  std::unique_ptr<TGLMaterial> material_;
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

}  // namespace WaterBasin
