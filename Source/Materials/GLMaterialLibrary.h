// The material library: a component holding named materials that scene objects share by
// naming them in their own material. A library material adds a texture matrix (offset and
// scale), an optional second texture taken from another library material, and an optional
// shader that runs before, after or instead of the material.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GLMaterial.h"
#include "../Core/GLMisc.h"
#include "GLTextureTypes.h"

namespace WaterBasin {

class TGLShader;
class TGLLibMaterials;
class TGLMaterialLibrary;
class TGraphic;

// A named material of a library. It is an item of its library's collection, which creates
// and deletes it.
class TGLLibMaterial : public TPersistent, public IGLChangeReceiver {
public:
  // Joins nothing by itself: TGLLibMaterials::Add creates items. Named uniquely from
  // "LibMaterial"; its material has a (disabled) texture whose file names the library
  // resolves.
  explicit TGLLibMaterial(TGLLibMaterials* collection);
  // Drops the shader and the second texture, detaches every user (a linked material loses
  // its library, name and link; a library material using this one as second texture loses
  // that name and link), then frees the material.
  ~TGLLibMaterial() override;

  TGLLibMaterials* Collection() const { return collection_; }
  TGLMaterialLibrary* MaterialLibrary() const;
  // Position in the collection, -1 while the collection is letting it go.
  int Index() const;

  // From another library material: a unique name made from the source's, material,
  // texture offset and scale, second-texture name (resolved at the next Apply). Tag and
  // shader are not copied. Any other source raises EConvertError.
  void Assign(const TPersistent* Source) override;

  const std::string& Name() const { return name_; }
  // A changed name is made unique within the collection (taken as it is while the library
  // is loading).
  void SetName(const std::string& value);
  // Hash of the name used for fast lookups.
  std::int32_t NameHash() const { return nameHash_; }

  TGLMaterial* Material() const { return material_.get(); }
  void SetMaterial(const TGLMaterial& value) { material_->Assign(&value); }
  int Tag() const { return tag_; }
  void SetTag(int value) { tag_ = value; }

  // Texture coordinates are scaled, then offset, through the texture matrix. Changing
  // either recomputes the matrix and tells the users.
  TGLCoordinates* TextureOffset() const { return textureOffset_.get(); }
  void SetTextureOffset(const TGLCoordinates& value);
  TGLCoordinates* TextureScale() const { return textureScale_.get(); }
  void SetTextureScale(const TGLCoordinates& value);
  bool TextureMatrixIsIdentity() const { return textureMatrixIsIdentity_; }
  const TMatrix& TextureMatrix() const { return textureMatrix_; }

  // Name of the library material whose texture goes on the second texture unit.
  const std::string& Texture2Name() const { return texture2Name_; }
  void SetTexture2Name(const std::string& value);
  // What Texture2Name resolved to at the last Apply, or null.
  TGLLibMaterial* Texture2LibMaterial() const { return texture2LibMaterial_; }

  TGLShader* Shader() const { return shader_; }
  // The shader is told about this item and tells it when it goes away.
  void SetShader(TGLShader* value);

  // Applies the material (with second texture and texture matrix) inside the shader as
  // its style says; called by a linked material.
  void Apply(TRenderContextInfo& rci);
  // Undoes Apply; True asks for another pass of the geometry.
  bool UnApply(TRenderContextInfo& rci);

  // Users are the materials linked to this item and the library materials using it as
  // second texture; registering one twice is an assertion failure.
  void RegisterUser(TObject* user);
  void UnregisterUser(TObject* user);
  // Passes a change (or a mapping change) to every user.
  void NotifyUsers();
  void NotifyUsersOfMappingChange();
  // Its material's changes go to every user.
  void OwnedMaterialChanged(TObject* Sender) override;
  void OwnedMappingChanged(TObject* Sender) override;

  // Recomputes the texture matrix from offset and scale, then tells the users.
  void CalculateTextureMatrix();

private:
  friend class TGLLibMaterials;

  bool OwnTextureEnabled() const;

  TGLLibMaterials* collection_;
  std::string name_;
  std::int32_t nameHash_ = 0;
  std::unique_ptr<TGLMaterial> material_;
  int tag_ = 0;
  std::unique_ptr<TGLCoordinates> textureOffset_;
  std::unique_ptr<TGLCoordinates> textureScale_;
  std::string texture2Name_;
  TGLShader* shader_ = nullptr;
  std::vector<TObject*> users_;
  bool textureMatrixIsIdentity_ = true;
  TMatrix textureMatrix_ = IdentityHmgMatrix;
  TGLLibMaterial* texture2LibMaterial_ = nullptr;
  bool notifying_ = false;
};

// The library's collection of library materials; it owns them.
class TGLLibMaterials : public TPersistent {
public:
  explicit TGLLibMaterials(TGLMaterialLibrary* owner) : owner_(owner) {}
  // Deletes the items, last first.
  ~TGLLibMaterials() override;

  TGLMaterialLibrary* Owner() const { return owner_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The item at `index`; an index out of range raises EListError.
  TGLLibMaterial* Items(int index) const;
  int IndexOf(const TGLLibMaterial* item) const;

  // A new item at the end.
  TGLLibMaterial* Add();
  // Deletes the item at `index` (EListError when out of range).
  void Delete(int index);
  // Deletes every item, last first.
  void Clear();
  // Replaces the items by copies of the source collection's; any other source raises
  // EConvertError.
  void Assign(const TPersistent* Source) override;

  // The first item, in index order, whose name is exactly `name` (case-sensitive).
  TGLLibMaterial* GetLibMaterialByName(const std::string& name) const;
  // `base` when no item has that name, else base + "1", base + "2", ..., the first free.
  std::string MakeUniqueName(const std::string& base) const;

private:
  TGLMaterialLibrary* owner_;
  std::vector<std::unique_ptr<TGLLibMaterial>> items_;
};

// Hash of a library material name: the length, then for each byte h := 2h + byte, with
// 32-bit wrapping.
std::int32_t LibMaterialNameHash(const std::string& name);

// The library component.
class TGLMaterialLibrary : public TGLCadenceAbleComponent {
public:
  explicit TGLMaterialLibrary(TComponent* AOwner);
  // Deletes the library materials (which detaches their users), then clears the library
  // reference of every material still naming this library.
  ~TGLMaterialLibrary() override;

  TGLLibMaterials* Materials() const { return materials_.get(); }
  void SetMaterials(const TGLLibMaterials& value) { materials_->Assign(&value); }

  // Folders searched for texture files, separated by semicolons.
  const std::string& TexturePaths() const { return texturePaths_; }
  void SetTexturePaths(const std::string& value);
  // The folders of TexturePaths, trimmed, each ending with '/'; empty pieces skipped.
  const std::vector<std::string>& TexturePathList() const { return texturePathList_; }

  const TTextureNeededEvent& OnTextureNeeded() const { return onTextureNeeded_; }
  void SetOnTextureNeeded(TTextureNeededEvent value) { onTextureNeeded_ = std::move(value); }

  // The library material named `name` (case-sensitive), or null.
  TGLLibMaterial* LibMaterialByName(const std::string& name) const;

  // A new library material named (uniquely) `name` whose enabled texture holds the
  // graphic, with trilinear mipmapped filtering and the modulate texture mode.
  TGLLibMaterial* AddTextureMaterial(const std::string& name, const TGraphic* graphic);

  // The file-name hook of every library material's texture: OnTextureNeeded may change
  // the name; a relative name is then looked up in the TexturePaths folders, in order, and
  // replaced by the first folder + name that exists.
  void FindTextureFile(std::string& fileName);

  // After loading, every item's texture matrix is computed.
  void Loaded() override;

private:
  friend class TGLMaterial;
  void RegisterMaterialReference(TGLMaterial* material);
  void UnregisterMaterialReference(TGLMaterial* material);

  std::unique_ptr<TGLLibMaterials> materials_;
  std::string texturePaths_;
  std::vector<std::string> texturePathList_;
  TTextureNeededEvent onTextureNeeded_;
  // Materials whose MaterialLibrary is this library, told when it goes away.
  std::vector<TGLMaterial*> referringMaterials_;
};

}  // namespace WaterBasin
