// Face properties and materials.
//
// A material bundles the lighting colours of the front and back faces, a blending mode,
// options, a face-culling mode and an optional texture, and applies them around an
// object's geometry through the render pass's state cache. Instead of its own settings a
// material can name a material of a material library; it then hands all of its work to
// that library material (which is how several objects share one look).
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "GLColor.h"
#include "GLMaterialProtocol.h"
#include "../Core/GLMisc.h"
#include "../Framework/Sets.h"

namespace WaterBasin {

class TGLLibMaterial;
class TGLTexture;
class TGLMaterialLibrary;

// Specular exponent, 0..128.
using TShininess = int;

enum TPolygonMode : std::uint8_t { pmFill, pmLines, pmPoints };

// The OpenGL polygon mode of a TPolygonMode (GL_FILL, GL_LINE, GL_POINT).
GLenum GLPolygonMode(TPolygonMode mode);

// Lighting colours, shininess and polygon mode of one face side.
class TGLFaceProperties : public TGLUpdateAbleObject {
public:
  // Ambient (0.2, 0.2, 0.2, 1), diffuse (0.8, 0.8, 0.8, 1), emission and specular
  // (0, 0, 0, 1), shininess 0, filled polygons. The colours report to these properties.
  explicit TGLFaceProperties(TPersistent* AOwner);
  ~TGLFaceProperties() override;

  // From other face properties: the four colour values (without per-colour signals),
  // shininess and polygon mode, then one signal. Any other source is ignored.
  void Assign(const TPersistent* Source) override;

  // Lit form: colours and shininess through the state cache's SetMaterialColors, then the
  // polygon mode; `face` is GL_FRONT or GL_BACK.
  void Apply(TRenderContextInfo& rci, GLenum face) const;
  // Unlit form: the diffuse colour (alpha included) as the vertex colour, then the
  // polygon mode.
  void ApplyNoLighting(TRenderContextInfo& rci, GLenum face) const;

  TGLColor* Ambient() const { return ambient_.get(); }
  TGLColor* Diffuse() const { return diffuse_.get(); }
  TGLColor* Emission() const { return emission_.get(); }
  TGLColor* Specular() const { return specular_.get(); }
  // Each assigns into the owned colour (which signals), then signals again.
  void SetAmbient(const TGLColor& value) { SetColor(*ambient_, value); }
  void SetDiffuse(const TGLColor& value) { SetColor(*diffuse_, value); }
  void SetEmission(const TGLColor& value) { SetColor(*emission_, value); }
  void SetSpecular(const TGLColor& value) { SetColor(*specular_, value); }

  TShininess Shininess() const { return shininess_; }
  // Stores and signals when changed; a value outside 0..128 raises EAssertionFailed and
  // keeps the old one (OpenGL would reject it at every draw).
  void SetShininess(TShininess value);
  TPolygonMode PolygonMode() const { return polygonMode_; }
  void SetPolygonMode(TPolygonMode value);

private:
  void SetColor(TGLColor& target, const TGLColor& value);

  std::unique_ptr<TGLColor> ambient_;
  std::unique_ptr<TGLColor> diffuse_;
  std::unique_ptr<TGLColor> emission_;
  std::unique_ptr<TGLColor> specular_;
  TShininess shininess_ = 0;
  TPolygonMode polygonMode_ = pmFill;
};

enum TBlendingMode : std::uint8_t {
  bmOpaque,
  bmTransparency,  // source alpha over the destination
  bmAdditive,      // source alpha added to the destination
  bmAlphaTest50,   // no blending, fragments with alpha < 0.5 dropped
  bmAlphaTest100,  // no blending, fragments with alpha < 1 dropped
};

enum TMaterialOption : std::uint8_t { moIgnoreFog, moNoLighting };
using TMaterialOptions = TSet<TMaterialOption>;

enum TFaceCulling : std::uint8_t {
  fcBufferDefault,  // follow the scene buffer's culling setting
  fcCull,
  fcNoCull,
};

// The material of a scene object or of a library material.
//
// Change signals go to the owner through its change interface (IGLChangeReceiver): a scene
// object repaints, a library material passes the change to every material linked to it.
// Mapping changes (the link, the texture's enabling and coordinate generation) make a
// scene-object owner recompile its display list.
class TGLMaterial : public TGLUpdateAbleObject,
                    public TGLMaterialProtocol,
                    public IGLChangeReceiver {
public:
  // Front properties are created now; back properties and texture on first access.
  explicit TGLMaterial(TPersistent* AOwner);
  // Leaves its library material and library, then frees properties and texture.
  ~TGLMaterial() override;

  // From another material: back properties (or none), front properties, blending mode,
  // options, texture (or none), face culling, the library reference, then the library
  // material name (resolved against that library), then one signal. Any other source
  // raises EConvertError.
  void Assign(const TPersistent* Source) override;
  // Passes the change to the owner (see the class comment); no OnChanged.
  void SignalChange(TObject* Sender) override;
  // The link or the texture mapping changed: a scene-object owner recompiles its display
  // list, a library-material owner tells its users.
  void NotifyMappingChange();
  // Its texture's coordinate generation started or stopped: passed on as a mapping change.
  void OwnedMappingChanged(TObject* Sender) override;

  // Linked: the library material's work. Otherwise lighting option, front colours, face
  // culling (with back colours when back faces stay visible), blending, fog option and
  // the texture, all switches through rci.States.
  void Apply(TRenderContextInfo& rci) override;
  // Restores what Apply switched off (alpha function, lighting, fog, texture); True asks
  // for another pass of the geometry (only a library material's shader does).
  bool UnApply(TRenderContextInfo& rci) override;
  // Linked: the library material's; else True for bmTransparency and bmAdditive.
  bool Blended() const override;
  // Releases the texture's OpenGL object, when there is a texture.
  void DestroyHandles();

  TGLFaceProperties* FrontProperties() const { return frontProperties_.get(); }
  // Assigns into the owned front properties, then signals.
  void SetFrontProperties(const TGLFaceProperties& value);
  // Created with defaults on first access (which changes what Apply sends).
  TGLFaceProperties* BackProperties();
  bool HasBackProperties() const { return backProperties_ != nullptr; }
  void SetBackProperties(const TGLFaceProperties& value);

  TBlendingMode BlendingMode() const { return blendingMode_; }
  void SetBlendingMode(TBlendingMode value);
  TMaterialOptions MaterialOptions() const { return materialOptions_; }
  void SetMaterialOptions(TMaterialOptions value);
  TFaceCulling FaceCulling() const { return faceCulling_; }
  void SetFaceCulling(TFaceCulling value);

  // Created (disabled) on first access; an existing texture is always applied.
  TGLTexture* Texture();
  bool HasTexture() const { return texture_ != nullptr; }
  // Null frees the texture; otherwise the texture (created if needed) is assigned from it.
  void SetTexture(const TGLTexture* value);

  TGLMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  // Stores the library, then sets LibMaterialName again so that the link is made anew.
  // Freeing the library clears this reference.
  void SetMaterialLibrary(TGLMaterialLibrary* value);
  const std::string& LibMaterialName() const { return libMaterialName_; }
  // Looks the name up in MaterialLibrary (case-sensitive) and links to what it finds
  // (none: the material uses its own properties). A chain of 16 or more library materials,
  // or one that leads back to this material, raises EAssertionFailed "Error: Cyclic
  // material reference detected!" and changes nothing.
  void SetLibMaterialName(const std::string& value);
  // The library material this material is linked to, or null.
  TGLLibMaterial* CurrentLibMaterial() const { return currentLibMaterial_; }
  // Whether the material's own properties (back and front properties, blending mode,
  // texture) are stored: only while it is not linked.
  bool StoreMaterialProps() const { return currentLibMaterial_ == nullptr; }

private:
  friend class TGLLibMaterial;
  friend class TGLMaterialLibrary;
  // The library material is going away: forget it, the library and the name, silently.
  void DetachFromLibMaterial();
  // The library is going away: forget the reference, silently.
  void DetachFromLibrary();
  void SetLibraryReference(TGLMaterialLibrary* value);

  std::unique_ptr<TGLFaceProperties> frontProperties_;
  std::unique_ptr<TGLFaceProperties> backProperties_;
  std::unique_ptr<TGLTexture> texture_;
  TBlendingMode blendingMode_ = bmOpaque;
  TMaterialOptions materialOptions_;
  TFaceCulling faceCulling_ = fcBufferDefault;
  TGLMaterialLibrary* materialLibrary_ = nullptr;
  std::string libMaterialName_;
  TGLLibMaterial* currentLibMaterial_ = nullptr;
};

}  // namespace WaterBasin
