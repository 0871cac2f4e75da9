// Materials in descriptions: face properties, textures and their images, materials, the
// material library with its materials, and the user shader.
#include <array>
#include <string_view>

#include "../Materials/GLMaterial.h"
#include "../Materials/GLMaterialLibrary.h"
#include "../Materials/GLShader.h"
#include "../Materials/GLTexture.h"
#include "../Materials/GLTextureImages.h"
#include "../Materials/GLUserShader.h"
#include "PropertyBuilder.h"

namespace WaterBasin {

namespace {

// Registers the material side of descriptions: face properties, textures with their images,
// materials, the library with its items, and the user shader. Most values are bound directly to
// getters and setters, while nested objects are filled in place. Two special properties are built
// by hand first: names that are checked at once but set after loading, and the library's
// collection of materials. On saving, nested images and library items are compared with freshly
// made defaults. The name lists map identifiers to enum numbers or set bits by position.
constexpr std::array<std::string_view, 3> kPolygonMode{"pmFill", "pmLines", "pmPoints"};
constexpr std::array<std::string_view, 5> kBlending{"bmOpaque", "bmTransparency", "bmAdditive", "bmAlphaTest50",
                                                   "bmAlphaTest100"};
// A set, unlike its neighbours: moIgnoreFog is bit 0 and moNoLighting bit 1, so both together are
// 3.
constexpr std::array<std::string_view, 2> kMaterialOption{"moIgnoreFog", "moNoLighting"};
constexpr std::array<std::string_view, 3> kFaceCulling{"fcBufferDefault", "fcCull", "fcNoCull"};
constexpr std::array<std::string_view, 9> kImageAlpha{"tiaDefault",
                                                     "tiaAlphaFromIntensity",
                                                     "tiaSuperBlackTransparent",
                                                     "tiaLuminance",
                                                     "tiaLuminanceSqrt",
                                                     "tiaOpaque",
                                                     "tiaTopLeftPointColorTransparent",
                                                     "tiaInverseLuminance",
                                                     "tiaInverseLuminanceSqrt"};
constexpr std::array<std::string_view, 2> kMagFilter{"maNearest", "maLinear"};
constexpr std::array<std::string_view, 6> kMinFilter{"miNearest",
                                                    "miLinear",
                                                    "miNearestMipmapNearest",
                                                    "miLinearMipmapNearest",
                                                    "miNearestMipmapLinear",
                                                    "miLinearMipmapLinear"};
constexpr std::array<std::string_view, 4> kTextureMode{"tmDecal", "tmModulate", "tmBlend", "tmReplace"};
constexpr std::array<std::string_view, 4> kTextureWrap{"twBoth", "twNone", "twVertical", "twHorizontal"};
constexpr std::array<std::string_view, 10> kTextureFormat{"tfDefault", "tfRGB",       "tfRGBA",
                                                         "tfRGB16",   "tfRGBA16",    "tfAlpha",
                                                         "tfLuminance", "tfLuminanceAlpha", "tfIntensity",
                                                         "tfNormalMap"};
constexpr std::array<std::string_view, 5> kCompression{"tcDefault", "tcNone", "tcStandard", "tcHighQuality",
                                                      "tcHighSpeed"};
// The tf prefix also occurs in kTextureFormat, but each property searches just its own list, so
// tfDefault is not accepted as a filtering quality.
constexpr std::array<std::string_view, 2> kFiltering{"tfIsotropic", "tfAnisotropic"};
constexpr std::array<std::string_view, 8> kMapping{"tmmUser",
                                                  "tmmObjectLinear",
                                                  "tmmEyeLinear",
                                                  "tmmSphere",
                                                  "tmmCubeMapReflection",
                                                  "tmmCubeMapNormal",
                                                  "tmmCubeMapLight0",
                                                  "tmmCubeMapCamera"};
constexpr std::array<std::string_view, 3> kShaderStyle{"ssHighLevel", "ssLowLevel", "ssReplace"};

// A name that only means something once every component and library material exists: read
// now, set after the whole description.
template <class C, class G, class S>
TPropertyInfo DeferredName(std::string Name, G get, S set) {
  // C is the class that owns the property, and get and set are its member functions. Both lambdas
  // cast the target down to C without a check, so the property may only be added to a class whose
  // objects are of type C.
  TPropertyInfo property;
  property.Name = std::move(Name);
  property.Load = [set](TObject& target, const TDescValue& value, TLoadContext& context) {
    C& object = static_cast<C&>(target);
    // A value of the wrong kind fails right here; only the setter call waits. The text is copied
    // because the deferred call may run when the parsed value is no longer at hand.
    std::string name = ReadString(value, context);
    const TTextPosition at = value.Position;
    // The name and position are captured by value, but the object and the context by reference.
    // Both must stay alive and in place until the deferred calls have run.
    context.Defer([&object, set, name, at, &context]() {
      try {
        std::invoke(set, object, name);
      } catch (const ESceneFile&) {
        // A scene file error passes through unchanged, keeping its own message and position. This
        // handler has to stay ahead of the general one, which would otherwise wrap the error again
        // if it is a std::exception.
        throw;
      } catch (const std::exception& error) {
        // A setter knows nothing of the description, so its error is reported again with the
        // position remembered from loading.
        context.Fail(at, std::string("expected a name the property accepts: ") + error.what());
      }
    });
  };
  property.Save = [get](const TObject& target, const TSaveContext&) -> std::optional<TDescValue> {
    const std::string name = std::invoke(get, static_cast<const C&>(target));
    // An empty name means there is nothing to refer to, so no value is produced and loading never
    // calls the setter with it.
    if (name.empty()) return std::nullopt;
    return StringValue(name);
  };
  return property;
}

// The materials of a library: items of TGLLibMaterial, each with its stored values.
TPropertyInfo LibraryMaterials() {
  // Written by hand because the items are created while loading, rather than being existing
  // objects to fill in.
  TPropertyInfo property;
  property.Name = "Materials";
  property.Load = [](TObject& target, const TDescValue& value, TLoadContext& context) {
    auto& library = static_cast<TGLMaterialLibrary&>(target);
    if (value.Kind != TDescValue::TKind::Collection) context.Fail(value.Position, "expected a collection < item ... >");
    for (const TDescItem& item : value.Items) {
      // The class name of an item is optional; when given, it must be this one. Saving leaves it
      // empty, which this test accepts.
      if (!item.ClassName.empty() && item.ClassName != "TGLLibMaterial")
        context.Fail(item.Position, "expected an item of class TGLLibMaterial, found " + item.ClassName);
      // Add appends, so materials already in the library stay and the items keep the order of the
      // description. Deferred names inside an item hold a reference to it, so later additions must
      // not move it in memory.
      context.ApplyProperties(*library.Materials()->Add(), item.Properties);
    }
  };
  property.Save = [](const TObject& target, const TSaveContext& context) -> std::optional<TDescValue> {
    const auto& library = static_cast<const TGLMaterialLibrary&>(target);
    if (library.Materials()->Count() == 0) return std::nullopt;
    // A temporary library without an owner supplies one untouched material as the baseline for
    // comparison. It must outlive the loop, because defaults points to an item it holds.
    TGLMaterialLibrary scratch(nullptr);
    const TGLLibMaterial* defaults = scratch.Materials()->Add();
    TDescValue value;
    value.Kind = TDescValue::TKind::Collection;
    for (int i = 0; i < library.Materials()->Count(); ++i) {
      TDescItem item;
      // Each item is compared with the same baseline, not with the item before it, so its stored
      // values do not depend on its neighbours.
      context.SaveProperties(*library.Materials()->Items(i), *defaults, item.Properties);
      value.Items.push_back(std::move(item));
    }
    return value;
  };
  return property;
}

}  // namespace

void RegisterMaterialClasses(TClassRegistry& Registry) {
  // The same registration serves front and back faces, since TGLMaterial exposes both as nested
  // objects of this class. The four colours take a single accessor and no setter, so they are
  // changed through the object that it returns.
  TPropertyBuilder<TGLFaceProperties>(Registry.Add<TGLFaceProperties>("TGLFaceProperties", ""))
      .GLColor("Ambient", &TGLFaceProperties::Ambient)
      .GLColor("Diffuse", &TGLFaceProperties::Diffuse)
      .GLColor("Emission", &TGLFaceProperties::Emission)
      .GLColor("Specular", &TGLFaceProperties::Specular)
      .Int("Shininess", &TGLFaceProperties::Shininess, &TGLFaceProperties::SetShininess)
      .Enum("PolygonMode", kPolygonMode, &TGLFaceProperties::PolygonMode, &TGLFaceProperties::SetPolygonMode);

  // Has no properties of its own and serves as the parent name for the image classes below. None
  // of these gets a factory: an image belongs to a texture, which selects it by class name.
  Registry.Add<TGLTextureImage>("TGLTextureImage", "");
  TPropertyBuilder<TGLBlankImage>(Registry.Add<TGLBlankImage>("TGLBlankImage", "TGLTextureImage"))
      .Int("Width", &TGLBlankImage::Width, &TGLBlankImage::SetWidth)
      .Int("Height", &TGLBlankImage::Height, &TGLBlankImage::SetHeight);
  Registry.Add<TGLPictureImage>("TGLPictureImage", "TGLTextureImage");
  Registry.Add<TGLPersistentImage>("TGLPersistentImage", "TGLPictureImage");
  TPropertyBuilder<TGLPicFileImage>(Registry.Add<TGLPicFileImage>("TGLPicFileImage", "TGLPictureImage"))
      .String("PictureFileName", &TGLPicFileImage::PictureFileName, &TGLPicFileImage::SetPictureFileName);
  Registry.Add<TGLCubeMapImage>("TGLCubeMapImage", "TGLTextureImage");

  TPropertyInfo image;
  image.Name = "Image";
  // The flag is ignored because the texture's current image is handed out in either case.
  image.Nested = [](TObject& target, bool) -> TObject* { return static_cast<TGLTexture&>(target).Image(); };
  // A new texture starts with its own choice of image class, which may differ from the one being
  // saved. Switching it to the actual class first means that, for a TGLBlankImage, Width and
  // Height are compared with those of another TGLBlankImage.
  image.NestedDefault = [](const TObject& actual) -> std::shared_ptr<TObject> {
    auto texture = std::make_shared<TGLTexture>(nullptr);
    texture->SetImageClassName(actual.ClassName());
    // This shared pointer owns the texture but points to its image. Returning the bare image would
    // let the texture be destroyed at the end of this function, or make two owners delete the same
    // image.
    return std::shared_ptr<TObject>(texture, texture->Image());
  };
  // ImageClassName stands before Image because the class decides which object Image returns, and
  // so which nested properties can be applied. Keep that order when adding entries.
  TPropertyBuilder<TGLTexture>(Registry.Add<TGLTexture>("TGLTexture", ""))
      .String("ImageClassName", &TGLTexture::ImageClassName, &TGLTexture::SetImageClassName)
      .Custom(std::move(image))
      .Enum("ImageAlpha", kImageAlpha, &TGLTexture::ImageAlpha, &TGLTexture::SetImageAlpha)
      .Float("ImageBrightness", &TGLTexture::ImageBrightness, &TGLTexture::SetImageBrightness)
      .Float("ImageGamma", &TGLTexture::ImageGamma, &TGLTexture::SetImageGamma)
      .Enum("MagFilter", kMagFilter, &TGLTexture::MagFilter, &TGLTexture::SetMagFilter)
      .Enum("MinFilter", kMinFilter, &TGLTexture::MinFilter, &TGLTexture::SetMinFilter)
      .Enum("TextureMode", kTextureMode, &TGLTexture::TextureMode, &TGLTexture::SetTextureMode)
      .Enum("TextureWrap", kTextureWrap, &TGLTexture::TextureWrap, &TGLTexture::SetTextureWrap)
      .Enum("TextureFormat", kTextureFormat, &TGLTexture::TextureFormat, &TGLTexture::SetTextureFormat)
      .Enum("Compression", kCompression, &TGLTexture::Compression, &TGLTexture::SetCompression)
      .Enum("FilteringQuality", kFiltering, &TGLTexture::FilteringQuality, &TGLTexture::SetFilteringQuality)
      .Enum("MappingMode", kMapping, &TGLTexture::MappingMode, &TGLTexture::SetMappingMode)
      .Coordinates("MappingSCoordinates", &TGLTexture::MappingSCoordinates)
      .Coordinates("MappingTCoordinates", &TGLTexture::MappingTCoordinates)
      .GLColor("EnvColor", &TGLTexture::EnvColor)
      .Boolean("Disabled", &TGLTexture::Disabled, &TGLTexture::SetDisabled)
      .Float("NormalMapScale", &TGLTexture::NormalMapScale, &TGLTexture::SetNormalMapScale);

  TPropertyBuilder<TGLMaterial>(Registry.Add<TGLMaterial>("TGLMaterial", ""))
      .Nested("FrontProperties", [](TGLMaterial& m, bool) -> TObject* { return m.FrontProperties(); })
      .Nested("BackProperties",
              [](TGLMaterial& m, bool create) -> TObject* {
                // With create false, a material without back properties yields null, so merely
                // looking at it does not call the accessor. With create true, the accessor is
                // called to supply the object to fill.
                return create || m.HasBackProperties() ? m.BackProperties() : nullptr;
              })
      .Enum("BlendingMode", kBlending, &TGLMaterial::BlendingMode, &TGLMaterial::SetBlendingMode)
      .Set("MaterialOptions", kMaterialOption, &TGLMaterial::MaterialOptions, &TGLMaterial::SetMaterialOptions)
      .Enum("FaceCulling", kFaceCulling, &TGLMaterial::FaceCulling, &TGLMaterial::SetFaceCulling)
      .Nested("Texture",
              [](TGLMaterial& m, bool create) -> TObject* {
                // Works like BackProperties: a material that has no texture is left without one
                // unless the caller asks for creation.
                return create || m.HasTexture() ? m.Texture() : nullptr;
              })
      .Reference<TGLMaterialLibrary>("MaterialLibrary", "TGLMaterialLibrary", &TGLMaterial::MaterialLibrary,
                                     &TGLMaterial::SetMaterialLibrary)
      .Custom(DeferredName<TGLMaterial>("LibMaterialName", &TGLMaterial::LibMaterialName,
                                        &TGLMaterial::SetLibMaterialName));

  // Texture2Name is deferred because it may name a material that comes later in the same
  // collection: the first item can refer to the third, which does not exist yet when the first is
  // read. Name itself is set at once, so it is in place when the deferred names are looked up.
  TPropertyBuilder<TGLLibMaterial>(Registry.Add<TGLLibMaterial>("TGLLibMaterial", ""))
      .String("Name", &TGLLibMaterial::Name, &TGLLibMaterial::SetName)
      .Int("Tag", &TGLLibMaterial::Tag, &TGLLibMaterial::SetTag)
      .Nested("Material", [](TGLLibMaterial& m, bool) -> TObject* { return m.Material(); })
      .Coordinates("TextureOffset", &TGLLibMaterial::TextureOffset)
      .Coordinates("TextureScale", &TGLLibMaterial::TextureScale)
      .Custom(DeferredName<TGLLibMaterial>("Texture2Name", &TGLLibMaterial::Texture2Name,
                                           &TGLLibMaterial::SetTexture2Name))
      .Reference<TGLShader>("Shader", "TGLShader", &TGLLibMaterial::Shader, &TGLLibMaterial::SetShader);

  // TGLLibMaterial has no factory, as its objects come from the library's own Add. The library
  // does have one, since it is a component with an owner.
  TClassInfo& library = Registry.Add<TGLMaterialLibrary>("TGLMaterialLibrary", "");
  library.Create = [](TComponent* owner) -> TComponent* { return new TGLMaterialLibrary(owner); };
  TPropertyBuilder<TGLMaterialLibrary>(library)
      .Custom(LibraryMaterials())
      .String("TexturePaths", &TGLMaterialLibrary::TexturePaths, &TGLMaterialLibrary::SetTexturePaths)
      .Int("Tag", &TGLMaterialLibrary::Tag, &TGLMaterialLibrary::SetTag);

  // The two events are bound with their own handler types, so a handler for OnDoApply is not
  // interchangeable with one for OnDoUnApply unless those types are the same.
  TClassInfo& shader = Registry.Add<TGLUserShader>("TGLUserShader", "");
  shader.Create = [](TComponent* owner) -> TComponent* { return new TGLUserShader(owner); };
  TPropertyBuilder<TGLUserShader>(shader)
      .Boolean("Enabled", &TGLUserShader::Enabled, &TGLUserShader::SetEnabled)
      .Enum("ShaderStyle", kShaderStyle, &TGLUserShader::ShaderStyle, &TGLUserShader::SetShaderStyle)
      .Int("Tag", &TGLUserShader::Tag, &TGLUserShader::SetTag)
      .Event<TOnDoApplyEvent>("OnDoApply", &TGLUserShader::OnDoApply, &TGLUserShader::SetOnDoApply)
      .Event<TOnDoUnApplyEvent>("OnDoUnApply", &TGLUserShader::OnDoUnApply, &TGLUserShader::SetOnDoUnApply);
}

}  // namespace WaterBasin
