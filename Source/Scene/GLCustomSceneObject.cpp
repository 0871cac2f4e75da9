// Scene objects with a material: material creation, assignment and the material's hints.
#include "GLCustomSceneObject.h"

#include "../Materials/GLMaterial.h"

namespace WaterBasin {

TGLCustomSceneObject::TGLCustomSceneObject(TComponent* AOwner)
    : TGLBaseSceneObject(AOwner), material_(std::make_unique<TGLMaterial>(this)) {}

// Defaulted here and not in the header, because the unique_ptr can only delete a TGLMaterial where
// GLMaterial.h has made that type complete.
TGLCustomSceneObject::~TGLCustomSceneObject() = default;

TGLMaterialProtocol* TGLCustomSceneObject::RenderMaterial() const { return material_.get(); }

TGLBaseSceneObject* TGLCustomSceneObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLCustomSceneObject(AOwner);
}

void TGLCustomSceneObject::Assign(const TPersistent* Source) {
  // The cast gives null for a source without a material; the material and hint then stay as they
  // are, and only the base assignment runs.
  if (const auto* source = dynamic_cast<const TGLCustomSceneObject*>(Source)) {
    material_->Assign(source->material_.get());
    hint_ = source->hint_;
  }
  TGLBaseSceneObject::Assign(Source);
}

void TGLCustomSceneObject::FreeHandles() {
  TGLBaseSceneObject::FreeHandles();
  material_->DestroyHandles();
}

void TGLCustomSceneObject::SetMaterial(const TGLMaterial& value) {
  // Copies into the owned material instead of replacing it, so pointers handed out by Material()
  // and RenderMaterial() stay valid.
  material_->Assign(&value);
  SignalChange(this);
}

// Without this override the inherited method would create a plain TGLCustomSceneObject.
TGLBaseSceneObject* TGLSceneObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLSceneObject(AOwner);
}

TGLBaseSceneObject* TGLImmaterialSceneObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLImmaterialSceneObject(AOwner);
}

}  // namespace WaterBasin
