// The material library and its named materials: lookup, users, shaders and second textures.
#include "GLMaterialLibrary.h"

#include <algorithm>
#include <filesystem>

#include "../Core/FlagScope.h"
#include "GLShader.h"
#include "../Core/GLState.h"
#include "GLTexture.h"
#include "../Base/OpenGL1x.h"
#include "../Framework/Pictures.h"
#include "../Framework/SysUtils.h"
#include "../Base/XOpenGL.h"

namespace WaterBasin {

namespace {

// Texture offset and scale that leave texture coordinates as they are.
constexpr TVector4f cNoOffset{0.0f, 0.0f, 0.0f, 0.0f};
constexpr TVector4f cUnitScale{1.0f, 1.0f, 1.0f, 0.0f};

// Keeps a texture-coordinate routing bracket balanced when applying raises.
class TMapTexCoordUpdate {
public:
  // If BeginMapTexCoordUpdate raises, the object never comes into being and its destructor does
  // not run, so no End is issued for a bracket that was not opened.
  TMapTexCoordUpdate() { BeginMapTexCoordUpdate(); }
  // Only reached open when leaving by an exception, which is the error reported.
  ~TMapTexCoordUpdate() {
    // Nothing may escape from here: a second exception during stack unwinding would terminate the
    // program, so the one already under way wins.
    if (!open_) return;
    try {
      EndMapTexCoordUpdate();
    } catch (...) {
    }
  }
  // A copy would close the same bracket a second time.
  TMapTexCoordUpdate(const TMapTexCoordUpdate&) = delete;
  TMapTexCoordUpdate& operator=(const TMapTexCoordUpdate&) = delete;
  void End() {
    // Cleared before the call, so that if EndMapTexCoordUpdate raises, the destructor does not
    // call it again. Unlike the destructor, this path lets the error reach the caller.
    open_ = false;
    EndMapTexCoordUpdate();
  }

private:
  bool open_ = true;
};

// Called only where a texture matrix is loaded or reset, so a missing state cache goes unnoticed
// as long as the matrix is identity.
TGLStateCache& StatesOf(const TRenderContextInfo& rci) {
  WB_ASSERT(rci.States != nullptr, "A material needs the render pass's state cache");
  return *rci.States;
}

// Blanks as the platform's trimming sees them: control characters and space.
std::string Trimmed(const std::string& s) {
  // The cast matters where char is signed: bytes of 128 and above, as in UTF-8 names, would
  // otherwise be negative and count as blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  auto first = std::find_if_not(s.begin(), s.end(), blank);
  // base() turns the reverse iterator into the position just past the last non-blank. For an
  // all-blank string first is the end and last the beginning, so the test below gives an empty
  // result.
  auto last = std::find_if_not(s.rbegin(), s.rend(), blank).base();
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace

std::int32_t LibMaterialNameHash(const std::string& name) {
  // Unsigned arithmetic makes the wrapping well defined. "Ac" starts at 2, becomes 2*2+65 = 69,
  // then 2*69+99 = 237. "Ba" also gives 237, so equal hashes do not prove equal names.
  auto h = static_cast<std::uint32_t>(name.size());
  for (char c : name) h = 2u * h + static_cast<unsigned char>(c);
  return static_cast<std::int32_t>(h);
}

// ---------------------------------------------------------------------------------------
// TGLLibMaterial

TGLLibMaterial::TGLLibMaterial(TGLLibMaterials* collection)
    : collection_(collection),
      material_(std::make_unique<TGLMaterial>(this)),
      textureOffset_(std::make_unique<TGLCoordinates>(this, cNoOffset, cstFree)),
      textureScale_(std::make_unique<TGLCoordinates>(this, cUnitScale, cstFree)) {
  // The item is not in the collection yet, so the search for a free name meets only its elder
  // siblings.
  name_ = collection_ != nullptr ? collection_->MakeUniqueName("LibMaterial") : "LibMaterial";
  nameHash_ = LibMaterialNameHash(name_);
  textureOffset_->SetOnChanged([this](TObject*) { CalculateTextureMatrix(); });
  textureScale_->SetOnChanged([this](TObject*) { CalculateTextureMatrix(); });
  // The library is looked up when a file is needed, not now; an item without a collection leaves
  // the file name as it is.
  material_->Texture()->SetOnFileNeeded([this](TObject*, std::string& fileName) {
    if (TGLMaterialLibrary* library = MaterialLibrary()) library->FindTextureFile(fileName);
  });
}

// The shader and second texture go first, while the users are still registered and can be told of
// the change. The users are cut loose last, before the members are freed.
TGLLibMaterial::~TGLLibMaterial() {
  // Destructors cannot report; the links are cut in every case below.
  try {
    SetShader(nullptr);
  } catch (...) {
  }
  try {
    SetTexture2Name(std::string());
  } catch (...) {
  }
  // The list is moved out first, so a user that unregisters itself while being detached works on
  // an empty users_ and cannot disturb the loop.
  const std::vector<TObject*> users = std::move(users_);
  users_.clear();
  for (TObject* user : users) {
    if (auto* material = dynamic_cast<TGLMaterial*>(user)) {
      material->DetachFromLibMaterial();
    } else if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(user)) {
      // The fields are written directly because SetTexture2Name would call UnregisterUser on this
      // dying item and send out notifications.
      libMaterial->texture2LibMaterial_ = nullptr;
      libMaterial->texture2Name_.clear();
    }
  }
}

TGLMaterialLibrary* TGLLibMaterial::MaterialLibrary() const {
  return collection_ != nullptr ? collection_->Owner() : nullptr;
}

int TGLLibMaterial::Index() const {
  return collection_ != nullptr ? collection_->IndexOf(this) : -1;
}

void TGLLibMaterial::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TGLLibMaterial*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Within one collection the source still holds its name, so a copy of "Wood" becomes "Wood1" if
  // that is free.
  name_ = collection_ != nullptr ? collection_->MakeUniqueName(source->name_) : source->name_;
  nameHash_ = LibMaterialNameHash(name_);
  material_->Assign(source->material_.get());
  textureOffset_->Assign(source->textureOffset_.get());
  textureScale_->Assign(source->textureScale_.get());
  // A second texture resolved under the old name must not outlive it: the new name is
  // resolved at the next Apply.
  if (source->texture2Name_ != texture2Name_ && texture2LibMaterial_ != nullptr) {
    texture2LibMaterial_->UnregisterUser(this);
    texture2LibMaterial_ = nullptr;
  }
  texture2Name_ = source->texture2Name_;
  CalculateTextureMatrix();
}

// While loading, a name is stored unchecked, so duplicates can exist and lookups then find the
// first in index order. Otherwise renaming to a taken "Wood" gives "Wood1", or the next free
// number; callers should read Name() back.
void TGLLibMaterial::SetName(const std::string& value) {
  if (value == name_) return;
  const TGLMaterialLibrary* library = MaterialLibrary();
  const bool loading = library != nullptr && library->ComponentState().Contains(csLoading);
  if (loading || collection_ == nullptr || collection_->GetLibMaterialByName(value) == this)
    name_ = value;
  else
    name_ = collection_->MakeUniqueName(value);
  // Lookups compare hashes before names, so every change of name_ must refresh the hash or the
  // item can no longer be found by its name.
  nameHash_ = LibMaterialNameHash(name_);
}

void TGLLibMaterial::SetTextureOffset(const TGLCoordinates& value) {
  textureOffset_->Assign(&value);
  CalculateTextureMatrix();
}

void TGLLibMaterial::SetTextureScale(const TGLCoordinates& value) {
  textureScale_->Assign(&value);
  CalculateTextureMatrix();
}

// In the identity case textureMatrix_ keeps its previous contents, so readers must check
// textureMatrixIsIdentity_ before using it. Users are told even when the result is the same.
void TGLLibMaterial::CalculateTextureMatrix() {
  if (Vec4Equal(textureOffset_->AsVector(), cNoOffset) &&
      Vec4Equal(textureScale_->AsVector(), cUnitScale)) {
    textureMatrixIsIdentity_ = true;
  } else {
    textureMatrixIsIdentity_ = false;
    textureMatrix_ = MatScaleTranslation(textureScale_->AsVector(), textureOffset_->AsVector());
  }
  NotifyUsers();
}

// Only the name is stored here; the lookup waits for Apply, so the named item may be added later.
// Setting the same name again keeps the existing link.
void TGLLibMaterial::SetTexture2Name(const std::string& value) {
  if (value == texture2Name_) return;
  if (texture2LibMaterial_ != nullptr) {
    texture2LibMaterial_->UnregisterUser(this);
    texture2LibMaterial_ = nullptr;
  }
  texture2Name_ = value;
  NotifyUsers();
}

void TGLLibMaterial::SetShader(TGLShader* value) {
  if (value == shader_) return;
  // Unregistering must come before NotifyUsers, which may raise: the shader's destructor repeats
  // SetShader(nullptr) until its user list is empty and would otherwise never finish. The shader
  // is referenced, not owned.
  if (shader_ != nullptr) shader_->UnregisterUser(this);
  shader_ = value;
  if (shader_ != nullptr) shader_->RegisterUser(this);
  NotifyUsers();
}

bool TGLLibMaterial::OwnTextureEnabled() const {
  return material_->HasTexture() && !material_->Texture()->Disabled();
}

// ---------------------------------------------------------------------------------------
// TGLLibMaterial: application

void TGLLibMaterial::Apply(TRenderContextInfo& rci) {
  TMapTexCoordUpdate update;
  if (shader_ != nullptr) {
    switch (shader_->ShaderStyle()) {
      case ssHighLevel:
        shader_->Apply(rci, this);
        break;
      case ssReplace:
        shader_->Apply(rci, this);
        // Closed explicitly on this early exit too, since the destructor would swallow an error
        // from closing.
        update.End();
        return;
      case ssLowLevel:
        break;
    }
  }

  // The link is made once and reused by later calls. Without multitexturing the name is kept but
  // left unresolved.
  if (!texture2Name_.empty() && GL_ARB_multitexture && texture2LibMaterial_ == nullptr) {
    TGLLibMaterial* found =
        collection_ != nullptr ? collection_->GetLibMaterialByName(texture2Name_) : nullptr;
    if (found != nullptr) {
      texture2LibMaterial_ = found;
      // Registering lets the other item pass its changes on to this one, and clear the link here
      // when it is destroyed.
      found->RegisterUser(this);
    } else {
      // An unknown name is forgotten, so it is not searched for at each draw; adding the item
      // afterwards has no effect until Texture2Name is set again.
      texture2Name_.clear();
    }
  }
  TGLTexture* texture2 =
      texture2LibMaterial_ != nullptr ? texture2LibMaterial_->Material()->Texture() : nullptr;
  // A disabled second texture is handled as if there were none, though the link stays for when it
  // is enabled again.
  if (texture2 != nullptr && texture2->Disabled()) texture2 = nullptr;

  if (texture2 == nullptr) {
    if (OwnTextureEnabled() && !textureMatrixIsIdentity_)
      StatesOf(rci).SetTextureMatrix(textureMatrix_);
    material_->Apply(rci);
  } else {
    if (!textureMatrixIsIdentity_) StatesOf(rci).SetTextureMatrix(textureMatrix_);
    material_->Apply(rci);
    texture2->ApplyOnUnit(2, rci, texture2LibMaterial_);
    // Route the geometry's own texture coordinates to the unit or units that need them.
    const bool secondIsUser = texture2->MappingMode() == tmmUser;
    // With user mapping on both textures the coordinates go to both units, with it on the second
    // alone to the second unit, and otherwise to the main one. A disabled own texture does not
    // count as user mapped.
    if (OwnTextureEnabled() && material_->Texture()->MappingMode() == tmmUser) {
      if (secondIsUser)
        MapTexCoordToDual();
      else
        MapTexCoordToMain();
    } else if (secondIsUser) {
      MapTexCoordToSecond();
    } else {
      MapTexCoordToMain();
    }
  }

  if (shader_ != nullptr && shader_->ShaderStyle() == ssLowLevel) shader_->Apply(rci, this);
  update.End();
}

// Undoes Apply in reverse: low-level shader, second texture, material, then high-level shader. If
// a low-level shader answers True twice and then False, the geometry is drawn three times but the
// material is undone once.
bool TGLLibMaterial::UnApply(TRenderContextInfo& rci) {
  bool result = false;
  if (shader_ != nullptr) {
    switch (shader_->ShaderStyle()) {
      case ssLowLevel:
        result = shader_->UnApply(rci);
        break;
      case ssReplace:
        // Apply left the material untouched for this style, so there is nothing but the shader to
        // undo.
        return shader_->UnApply(rci);
      case ssHighLevel:
        break;
    }
  }
  // Another pass: the material stays applied.
  if (result) return true;

  if (texture2LibMaterial_ != nullptr) {
    texture2LibMaterial_->Material()->Texture()->UnApplyOnUnit(2, rci, texture2LibMaterial_);
    MapTexCoordToMain();
  }
  // The material's own answer is not used: only a shader can ask for another pass here.
  material_->UnApply(rci);
  if (OwnTextureEnabled() && !textureMatrixIsIdentity_) StatesOf(rci).ResetTextureMatrix();
  if (shader_ != nullptr && shader_->ShaderStyle() == ssHighLevel) result = shader_->UnApply(rci);
  return result;
}

// ---------------------------------------------------------------------------------------
// TGLLibMaterial: users

void TGLLibMaterial::RegisterUser(TObject* user) {
  // UnregisterUser removes every matching entry, so a user listed twice would lose both
  // registrations at its first unregistering.
  WB_ASSERT(std::find(users_.begin(), users_.end(), user) == users_.end(), "Assertion failure");
  users_.push_back(user);
}

void TGLLibMaterial::UnregisterUser(TObject* user) { std::erase(users_, user); }

void TGLLibMaterial::NotifyUsers() {
  // A cycle of users (library materials using each other as second texture) ends here.
  if (notifying_) return;
  TFlagScope guard(notifying_);
  // Walked by index with the size read afresh, because a notified user may register or unregister
  // and so invalidate iterators.
  for (std::size_t i = 0; i < users_.size(); ++i) {
    TObject* user = users_[i];
    if (auto* object = dynamic_cast<TGLUpdateAbleObject*>(user))
      object->SignalChange(this);
    else if (auto* component = dynamic_cast<TGLUpdateAbleComponent*>(user))
      component->SignalChange(this);
    else if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(user))
      libMaterial->NotifyUsers();
    else
      RaiseAssertion("Assertion failure");
  }
}

void TGLLibMaterial::OwnedMaterialChanged(TObject* Sender) {
  (void)Sender;
  NotifyUsers();
}

void TGLLibMaterial::OwnedMappingChanged(TObject* Sender) {
  (void)Sender;
  NotifyUsersOfMappingChange();
}

// Shares notifying_ with NotifyUsers, so neither kind of notification can start on this item while
// the other is running. A user of an unknown type is passed over here, where NotifyUsers raises.
void TGLLibMaterial::NotifyUsersOfMappingChange() {
  if (notifying_) return;
  TFlagScope guard(notifying_);
  for (std::size_t i = 0; i < users_.size(); ++i) {
    TObject* user = users_[i];
    // Tested before the general types so that a linked material gets the narrower mapping
    // notification and not SignalChange.
    if (auto* material = dynamic_cast<TGLMaterial*>(user))
      material->NotifyMappingChange();
    else if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(user))
      libMaterial->NotifyUsersOfMappingChange();
    else if (auto* object = dynamic_cast<TGLUpdateAbleObject*>(user))
      object->SignalChange(this);
    else if (auto* component = dynamic_cast<TGLUpdateAbleComponent*>(user))
      component->SignalChange(this);
  }
}

// ---------------------------------------------------------------------------------------
// TGLLibMaterials

TGLLibMaterials::~TGLLibMaterials() { Clear(); }

TGLLibMaterial* TGLLibMaterials::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<std::size_t>(index)].get();
}

int TGLLibMaterials::IndexOf(const TGLLibMaterial* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

TGLLibMaterial* TGLLibMaterials::Add() {
  // The item is built before it is appended, so successive calls on an empty collection give
  // "LibMaterial", "LibMaterial1", "LibMaterial2".
  items_.push_back(std::make_unique<TGLLibMaterial>(this));
  return items_.back().get();
}

void TGLLibMaterials::Delete(int index) {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  // Out of the list before it goes, so that what its destruction notifies never meets a
  // half-destroyed item.
  std::unique_ptr<TGLLibMaterial> item = std::move(items_[static_cast<std::size_t>(index)]);
  // Later items move down by one, so indexes kept elsewhere no longer match. From here on the name
  // is free and IndexOf answers -1 for the departing item.
  items_.erase(items_.begin() + index);
  item.reset();
}

void TGLLibMaterials::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

void TGLLibMaterials::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TGLLibMaterials*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this test, Clear would delete the very items about to be copied.
  if (source == this) return;
  Clear();
  // A second-texture name may refer to an item copied later in the loop; that works because it is
  // resolved only at Apply. Users of the deleted items were detached by Clear and are not linked
  // again.
  for (const auto& item : source->items_) Add()->Assign(item.get());
}

TGLLibMaterial* TGLLibMaterials::GetLibMaterialByName(const std::string& name) const {
  // The hash is computed once, and the integer comparison spares most string comparisons; the full
  // name still decides, since different names can share a hash.
  const std::int32_t hash = LibMaterialNameHash(name);
  for (const auto& item : items_)
    if (item->NameHash() == hash && item->Name() == name) return item.get();
  return nullptr;
}

std::string TGLLibMaterials::MakeUniqueName(const std::string& base) const {
  if (GetLibMaterialByName(base) == nullptr) return base;
  // The loop ends because a finite collection cannot hold every numbered name.
  for (int i = 1;; ++i) {
    std::string candidate = base + std::to_string(i);
    if (GetLibMaterialByName(candidate) == nullptr) return candidate;
  }
}

// ---------------------------------------------------------------------------------------
// TGLMaterialLibrary

TGLMaterialLibrary::TGLMaterialLibrary(TComponent* AOwner)
    : TGLCadenceAbleComponent(AOwner), materials_(std::make_unique<TGLLibMaterials>(this)) {}

// Clearing in the body, not leaving it to member destruction, keeps this library intact while its
// items go. The loop then walks referringMaterials_ directly, so DetachFromLibrary must not remove
// entries from it.
TGLMaterialLibrary::~TGLMaterialLibrary() {
  // The items first: they detach the materials linked to them (and so this library from
  // those materials).
  materials_->Clear();
  // Materials naming this library without a link to one of its items.
  for (TGLMaterial* material : referringMaterials_) material->DetachFromLibrary();
  referringMaterials_.clear();
}

void TGLMaterialLibrary::RegisterMaterialReference(TGLMaterial* material) {
  referringMaterials_.push_back(material);
}

void TGLMaterialLibrary::UnregisterMaterialReference(TGLMaterial* material) {
  std::erase(referringMaterials_, material);
}

// For "a; b/;" the pieces are "a", " b/" and an empty one after the last semicolon, giving "a/"
// and "b/". The start position may equal the size, which is how that last empty piece is reached
// before the loop ends.
void TGLMaterialLibrary::SetTexturePaths(const std::string& value) {
  texturePathList_.clear();
  texturePaths_ = value;
  std::size_t start = 0;
  while (start <= value.size() && !value.empty()) {
    std::size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    std::string folder = Trimmed(value.substr(start, end - start));
    if (!folder.empty()) {
      if (folder.back() != '/') folder += '/';
      texturePathList_.push_back(std::move(folder));
    }
    start = end + 1;
  }
}

TGLLibMaterial* TGLMaterialLibrary::LibMaterialByName(const std::string& name) const {
  return materials_->GetLibMaterialByName(name);
}

TGLLibMaterial* TGLMaterialLibrary::AddTextureMaterial(const std::string& name,
                                                       const TGraphic* graphic) {
  TGLLibMaterial* item = materials_->Add();
  // The name may be taken already, so callers should use the returned item and not look it up by
  // the name they passed.
  item->SetName(name);
  TGLTexture* texture = item->Material()->Texture();
  texture->SetMinFilter(miLinearMipmapLinear);
  texture->SetMagFilter(maLinear);
  texture->SetTextureMode(tmModulate);
  // A new item's texture starts disabled and would not be drawn without this.
  texture->SetDisabled(false);
  texture->Image()->Assign(graphic);
  return item;
}

void TGLMaterialLibrary::FindTextureFile(std::string& fileName) {
  // The event comes first, so a name it supplies goes through the same folder search.
  if (onTextureNeeded_) onTextureNeeded_(this, fileName);
  // Names with a drive or an absolute path are taken as they are.
  if (fileName.find(':') != std::string::npos || (!fileName.empty() && fileName.front() == '/'))
    return;
  // The first match wins, so the order of TexturePaths is a priority. If no folder has the file,
  // the name is left unchanged and nothing is raised.
  for (const std::string& folder : texturePathList_) {
    std::string candidate = folder + fileName;
    // With an error code, a missing or unreadable folder counts as not found and the search goes
    // on instead of raising.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      fileName = std::move(candidate);
      return;
    }
  }
}

void TGLMaterialLibrary::Loaded() {
  TGLCadenceAbleComponent::Loaded();
  // This also notifies each item's users. Second-texture names are still left for the first Apply
  // to resolve.
  for (int i = 0; i < materials_->Count(); ++i) materials_->Items(i)->CalculateTextureMatrix();
}

}  // namespace WaterBasin
