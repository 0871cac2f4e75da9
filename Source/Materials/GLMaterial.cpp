// Face properties and materials: their change signals, application and unapplication.
#include "GLMaterial.h"

#include "GLMaterialLibrary.h"
#include "../Framework/Diagnostics.h"
#include "../Core/GLState.h"
#include "GLTexture.h"
#include "../Framework/SysUtils.h"

namespace WaterBasin {

namespace {

// Materials, textures, library materials and shaders form one engine unit.

// Longest accepted chain of linked library materials, exclusive.
constexpr int cMaxLibMaterialChain = 16;

TGLStateCache& StatesOf(const TRenderContextInfo& rci) {
  // Apply and UnApply make their switches through this cache, so a render context without one is a
  // caller's error and stops here.
  WB_ASSERT(rci.States != nullptr, "A material needs the render pass's state cache");
  return *rci.States;
}

// The library material of that name in `library`; none without a library.
TGLLibMaterial* LibMaterialIn(const TGLMaterialLibrary* library, const std::string& name) {
  return library != nullptr ? library->LibMaterialByName(name) : nullptr;
}

}  // namespace

GLenum GLPolygonMode(TPolygonMode mode) {
  switch (mode) {
    case pmFill: return GL_FILL;
    case pmLines: return GL_LINE;
    case pmPoints: return GL_POINT;
  }
  RaiseAssertion("Assertion failure");
}

// ---------------------------------------------------------------------------------------
// TGLFaceProperties

TGLFaceProperties::TGLFaceProperties(TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner),
      ambient_(std::make_unique<TGLColor>(this, TVector4f{0.2f, 0.2f, 0.2f, 1.0f})),
      diffuse_(std::make_unique<TGLColor>(this, TVector4f{0.8f, 0.8f, 0.8f, 1.0f})),
      emission_(std::make_unique<TGLColor>(this, TVector4f{0.0f, 0.0f, 0.0f, 1.0f})),
      specular_(std::make_unique<TGLColor>(this, TVector4f{0.0f, 0.0f, 0.0f, 1.0f})) {}

TGLFaceProperties::~TGLFaceProperties() = default;

void TGLFaceProperties::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TGLFaceProperties*>(Source);
  if (source == nullptr) return;
  // The values only: each colour's own signal would notify once per colour.
  ambient_->SetDirectColor(source->ambient_->ColorVector());
  diffuse_->SetDirectColor(source->diffuse_->ColorVector());
  emission_->SetDirectColor(source->emission_->ColorVector());
  specular_->SetDirectColor(source->specular_->ColorVector());
  shininess_ = source->shininess_;
  polygonMode_ = source->polygonMode_;
  SignalChange(this);
}

void TGLFaceProperties::Apply(TRenderContextInfo& rci, GLenum face) const {
  TGLStateCache& states = StatesOf(rci);
  states.SetMaterialColors(face, emission_->ColorVector(), ambient_->ColorVector(),
                           diffuse_->ColorVector(), specular_->ColorVector(), shininess_);
  states.SetPolygonMode(face, GLPolygonMode(polygonMode_));
}

void TGLFaceProperties::ApplyNoLighting(TRenderContextInfo& rci, GLenum face) const {
  TGLStateCache& states = StatesOf(rci);
  // The vertex colour goes straight to OpenGL, not through the state cache, so it is sent on each
  // call. The other three colours and the shininess play no part without lighting.
  glColor4fv(diffuse_->ColorVector().Data());
  states.SetPolygonMode(face, GLPolygonMode(polygonMode_));
}

void TGLFaceProperties::SetColor(TGLColor& target, const TGLColor& value) {
  target.Assign(&value);
  SignalChange(this);
}

void TGLFaceProperties::SetShininess(TShininess value) {
  WB_ASSERT(value >= 0 && value <= 128, "Shininess out of range 0..128");
  if (value == shininess_) return;
  shininess_ = value;
  SignalChange(this);
}

void TGLFaceProperties::SetPolygonMode(TPolygonMode value) {
  if (value == polygonMode_) return;
  polygonMode_ = value;
  SignalChange(this);
}

// ---------------------------------------------------------------------------------------
// TGLMaterial: properties

TGLMaterial::TGLMaterial(TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner), frontProperties_(std::make_unique<TGLFaceProperties>(this)) {}

TGLMaterial::~TGLMaterial() {
  // The library material and the library both have this material registered, so both are told
  // here, while the object is still whole and before its members are destroyed.
  if (currentLibMaterial_ != nullptr) currentLibMaterial_->UnregisterUser(this);
  SetLibraryReference(nullptr);
}

void TGLMaterial::SetFrontProperties(const TGLFaceProperties& value) {
  frontProperties_->Assign(&value);
  SignalChange(this);
}

TGLFaceProperties* TGLMaterial::BackProperties() {
  // Creation sends no signal. Apply also comes through here, so a material that never had back
  // properties gets the default ones the first time its back faces are drawn.
  if (!backProperties_) backProperties_ = std::make_unique<TGLFaceProperties>(this);
  return backProperties_.get();
}

void TGLMaterial::SetBackProperties(const TGLFaceProperties& value) {
  BackProperties()->Assign(&value);
  SignalChange(this);
}

void TGLMaterial::SetBlendingMode(TBlendingMode value) {
  if (value == blendingMode_) return;
  blendingMode_ = value;
  SignalChange(this);
}

void TGLMaterial::SetMaterialOptions(TMaterialOptions value) {
  if (value == materialOptions_) return;
  materialOptions_ = value;
  SignalChange(this);
}

void TGLMaterial::SetFaceCulling(TFaceCulling value) {
  if (value == faceCulling_) return;
  faceCulling_ = value;
  SignalChange(this);
}

TGLTexture* TGLMaterial::Texture() {
  if (!texture_) texture_ = std::make_unique<TGLTexture>(this);
  return texture_.get();
}

void TGLMaterial::SetTexture(const TGLTexture* value) {
  if (value == nullptr) {
    texture_.reset();
    return;
  }
  Texture()->Assign(value);
}

void TGLMaterial::DestroyHandles() {
  if (texture_) texture_->DestroyHandles();
}

bool TGLMaterial::Blended() const {
  // Follows the links until a material without one answers from its own blending mode. The
  // recursion ends because SetLibMaterialName refuses cyclic chains.
  if (currentLibMaterial_ != nullptr) return currentLibMaterial_->Material()->Blended();
  return blendingMode_ == bmTransparency || blendingMode_ == bmAdditive;
}

// ---------------------------------------------------------------------------------------
// TGLMaterial: library link

void TGLMaterial::SetLibraryReference(TGLMaterialLibrary* value) {
  // Returning early for the same library keeps each registration matched by one unregistration.
  if (value == materialLibrary_) return;
  if (materialLibrary_ != nullptr) materialLibrary_->UnregisterMaterialReference(this);
  materialLibrary_ = value;
  if (materialLibrary_ != nullptr) materialLibrary_->RegisterMaterialReference(this);
}

void TGLMaterial::SetMaterialLibrary(TGLMaterialLibrary* value) {
  SetLibraryReference(value);
  // The current link was found in the previous library, so the unchanged name is looked up again
  // in the new one. With a null library the lookup finds nothing and the material falls back to
  // its own properties.
  SetLibMaterialName(libMaterialName_);
}

void TGLMaterial::SetLibMaterialName(const std::string& value) {
  // The lookup and the chain check come before any member is written, so a refused name leaves the
  // old name, link and registration in place.
  TGLLibMaterial* found = LibMaterialIn(materialLibrary_, value);

  // Follow the chain of links from the found library material. A chain that comes back to
  // this material would make Apply recurse without end, and so would any cycle further
  // on, which the length limit catches.
  int links = 0;
  // Each pass counts one library material. A chain of 15 ends with links at 15 and is accepted; a
  // sixteenth brings links to 16 and is refused. A loop among other materials never reaches null,
  // so it runs into the same limit.
  for (TGLLibMaterial* step = found; step != nullptr && links < cMaxLibMaterialChain; ++links) {
    const TGLMaterial* next = step->Material();
    if (next == this) {
      // Setting the count to the limit lets the single test after the loop catch both a return to
      // this material and an overlong chain.
      links = cMaxLibMaterialChain;
      break;
    }
    // Every material on the chain names its successor within its own library, which may differ
    // from the one this material uses.
    step = LibMaterialIn(next->MaterialLibrary(), next->LibMaterialName());
  }
  if (links >= cMaxLibMaterialChain)
    RaiseAssertion("Error: Cyclic material reference detected!");

  // An unknown name is reported but still stored, so a later SetMaterialLibrary can resolve it. An
  // empty name is the plain way to unlink and is not reported.
  if (found == nullptr && materialLibrary_ != nullptr && !value.empty())
    ReportDiagnostic("unknown-library-material",
                     "SetLibMaterialName: the material library \"" + materialLibrary_->Name() +
                         "\" has no material named \"" + value +
                         "\" (names are case-sensitive), so the object keeps its own material: "
                         "add it with Materials()->Add() and SetName first");
  libMaterialName_ = value;
  // A name that leads to the same library material changes only the stored text: no second
  // registration and no notification.
  if (found != currentLibMaterial_) {
    if (currentLibMaterial_ != nullptr) currentLibMaterial_->UnregisterUser(this);
    currentLibMaterial_ = found;
    if (currentLibMaterial_ != nullptr) currentLibMaterial_->RegisterUser(this);
    // Sent last, so that an owner reacting to it already sees the new link.
    NotifyMappingChange();
  }
}

void TGLMaterial::DetachFromLibMaterial() {
  // No UnregisterUser here, since the library material itself is going away and makes this call.
  // The library may live on, so that reference is given up through the normal unregistering path
  // below.
  currentLibMaterial_ = nullptr;
  libMaterialName_.clear();
  SetLibraryReference(nullptr);
}

// Clears the pointer directly, because SetLibraryReference would call back into the library that
// is being freed.
void TGLMaterial::DetachFromLibrary() { materialLibrary_ = nullptr; }

// ---------------------------------------------------------------------------------------
// TGLMaterial: assignment and change signals

void TGLMaterial::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TGLMaterial*>(Source);
  if (source == nullptr) {
    TGLUpdateAbleObject::Assign(Source);
    return;
  }
  // Absence is copied too: when the source has no back properties, this material drops its own,
  // and the texture below is treated the same way.
  if (source->backProperties_)
    BackProperties()->Assign(source->backProperties_.get());
  else
    backProperties_.reset();
  frontProperties_->Assign(source->frontProperties_.get());
  blendingMode_ = source->blendingMode_;
  materialOptions_ = source->materialOptions_;
  if (source->texture_)
    Texture()->Assign(source->texture_.get());
  else
    texture_.reset();
  faceCulling_ = source->faceCulling_;
  // The library has to be in place before the name, which is resolved against it.
  // SetMaterialLibrary would first look up the old name in the new library and could report it as
  // unknown.
  SetLibraryReference(source->materialLibrary_);
  SetLibMaterialName(source->libMaterialName_);
  SignalChange(this);
}

void TGLMaterial::SignalChange(TObject* Sender) {
  (void)Sender;
  if (auto* receiver = ChangeReceiverOf(Owner())) receiver->OwnedMaterialChanged(this);
}

void TGLMaterial::NotifyMappingChange() {
  if (auto* receiver = ChangeReceiverOf(Owner())) receiver->OwnedMappingChanged(this);
}

void TGLMaterial::OwnedMappingChanged(TObject* Sender) {
  (void)Sender;
  NotifyMappingChange();
}

// ---------------------------------------------------------------------------------------
// TGLMaterial: application

void TGLMaterial::Apply(TRenderContextInfo& rci) {
  // While linked, none of this material's own settings are used. UnApply takes the same branch, so
  // the link must not change between the two calls, or the wrong material would be undone.
  if (currentLibMaterial_ != nullptr) {
    currentLibMaterial_->Apply(rci);
    return;
  }
  TGLStateCache& states = StatesOf(rci);

  // Lighting.
  if (materialOptions_.Contains(moNoLighting) && states.States().Contains(gsLighting)) {
    // The count goes up only when lighting was really on. If it was already off, the count stays
    // as it was, and at 0 UnApply will not switch on lighting that no material had switched off.
    states.DisableState(gsLighting);
    ++rci.LightingDisabledCount;
  }
  // The state is read again after the option above, so a material with moNoLighting takes the
  // unlit form in this same call.
  if (states.States().Contains(gsLighting))
    frontProperties_->Apply(rci, GL_FRONT);
  else
    frontProperties_->ApplyNoLighting(rci, GL_FRONT);

  // Face culling. Back faces that stay visible get the back colours, always in the lit
  // form.
  const bool culling = states.States().Contains(gsCullFace);
  switch (faceCulling_) {
    // Brings culling in line with rci.BufferFaceCull, whatever the previous material left. If both
    // are on, nothing is sent; if only the buffer's setting is on, culling is enabled; if the
    // buffer's setting is off, culling ends up off and the back faces need their colours.
    case fcBufferDefault:
      if (culling) {
        if (!rci.BufferFaceCull) {
          states.DisableState(gsCullFace);
          BackProperties()->Apply(rci, GL_BACK);
        }
      } else if (rci.BufferFaceCull) {
        states.EnableState(gsCullFace);
      } else {
        BackProperties()->Apply(rci, GL_BACK);
      }
      break;
    case fcCull:
      // Culled back faces are not drawn, so no back properties are sent or created here.
      if (!culling) states.EnableState(gsCullFace);
      break;
    case fcNoCull:
      if (culling) states.DisableState(gsCullFace);
      BackProperties()->Apply(rci, GL_BACK);
      break;
    default:
      RaiseAssertion("Assertion failure");
  }

  // Blending. The two blending modes keep the alpha function in force (the render cycle
  // leaves GL_GREATER 0).
  if (!rci.IgnoreBlendingRequests) {
    // When the context ignores blending requests, this whole choice is skipped and the blend and
    // alpha-test states stay as the caller set them.
    switch (blendingMode_) {
      case bmOpaque:
        // Both switches are set in every mode, because UnApply does not restore them and the
        // previous material's choice could still be in force.
        states.DisableState(gsBlend);
        states.DisableState(gsAlphaTest);
        break;
      case bmTransparency:
        states.EnableState(gsBlend);
        states.EnableState(gsAlphaTest);
        // With source alpha 0.25 the result is a quarter of the source colour plus three quarters
        // of what is already there. The alpha test drops fragments of alpha 0.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case bmAdditive:
        states.EnableState(gsBlend);
        states.EnableState(gsAlphaTest);
        // The destination keeps its full weight, so the result can only grow brighter: source 0.8
        // at alpha 0.5 over 0.3 gives 0.4 + 0.3 = 0.7.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
      case bmAlphaTest50:
        states.DisableState(gsBlend);
        states.EnableState(gsAlphaTest);
        // This replaces the alpha function that the two blending modes rely on, so UnApply must
        // follow to put GL_GREATER 0 back.
        glAlphaFunc(GL_GEQUAL, 0.5f);
        break;
      case bmAlphaTest100:
        states.DisableState(gsBlend);
        states.EnableState(gsAlphaTest);
        glAlphaFunc(GL_GEQUAL, 1.0f);
        break;
      default:
        RaiseAssertion("Assertion failure");
    }
  }

  // Fog.
  if (materialOptions_.Contains(moIgnoreFog) && states.States().Contains(gsFog)) {
    // Counted in the same way as lighting: only a real switch-off raises the count that UnApply
    // later lowers.
    states.DisableState(gsFog);
    ++rci.FogDisabledCount;
  }

  // A disabled texture applies too: it switches 2D texturing off.
  if (texture_) texture_->Apply(rci);
}

bool TGLMaterial::UnApply(TRenderContextInfo& rci) {
  if (currentLibMaterial_ != nullptr) return currentLibMaterial_->UnApply(rci);
  TGLStateCache& states = StatesOf(rci);

  if (blendingMode_ == bmAlphaTest50 || blendingMode_ == bmAlphaTest100)
    glAlphaFunc(GL_GREATER, 0.0f);
  // Whichever material's Apply switched a state off, the last matching UnApply switches it
  // on again.
  if (materialOptions_.Contains(moNoLighting) && rci.LightingDisabledCount > 0) {
    // Lighting returns only when the count drops to 0: from 2 it falls to 1 and stays off, from 1
    // it falls to 0 and comes on. The test above keeps the count from going negative.
    if (--rci.LightingDisabledCount == 0) states.EnableState(gsLighting);
  }
  if (materialOptions_.Contains(moIgnoreFog) && rci.FogDisabledCount > 0) {
    if (--rci.FogDisabledCount == 0) states.EnableState(gsFog);
  }
  // The texture is undone only if it is enabled; for a disabled one, Apply merely switched
  // texturing off.
  if (texture_ && !texture_->Disabled()) texture_->UnApply(rci);
  // A material's own settings need a single pass. A request for another can only come from the
  // linked library material above.
  return false;
}

}  // namespace WaterBasin
