// The settings of a texture as enumerations: how it combines with the fragment colour,
// how it wraps and filters, its internal format and compression, and how texture
// coordinates are generated. Shared by the texture, its images and the 32-bit bitmap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "../Framework/Classes.h"
#include "../Framework/Sets.h"

namespace WaterBasin {

// GL_TEXTURE_ENV_MODE: GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE.
enum TGLTextureMode : std::uint8_t { tmDecal, tmModulate, tmBlend, tmReplace };

// GL_TEXTURE_WRAP_S / _T: both repeat, both clamp, clamp S only, clamp T only.
enum TGLTextureWrap : std::uint8_t { twBoth, twNone, twVertical, twHorizontal };

enum TGLMinFilter : std::uint8_t {
  miNearest,
  miLinear,
  miNearestMipmapNearest,
  miLinearMipmapNearest,
  miNearestMipmapLinear,
  miLinearMipmapLinear,
};

enum TGLMagFilter : std::uint8_t { maNearest, maLinear };

// Internal format of the uploaded texture; tfDefault stands for DefaultTextureFormat.
enum TGLTextureFormat : std::uint8_t {
  tfDefault,
  tfRGB,
  tfRGBA,
  tfRGB16,
  tfRGBA16,
  tfAlpha,
  tfLuminance,
  tfLuminanceAlpha,
  tfIntensity,
  tfNormalMap,  // the green channel is a height field, uploaded as a normal map
};

// Compression asked of the driver; tcDefault stands for DefaultTextureCompression.
enum TGLTextureCompression : std::uint8_t {
  tcDefault,
  tcNone,
  tcStandard,
  tcHighQuality,
  tcHighSpeed,
};

// GL_TEXTURE_MAX_ANISOTROPY_EXT 1 or 2.
enum TGLTextureFilteringQuality : std::uint8_t { tfIsotropic, tfAnisotropic };

// How the alpha channel is made from the image before the upload.
enum TGLTextureImageAlpha : std::uint8_t {
  tiaDefault,
  tiaAlphaFromIntensity,
  tiaSuperBlackTransparent,
  tiaLuminance,
  tiaLuminanceSqrt,
  tiaOpaque,
  tiaTopLeftPointColorTransparent,
  tiaInverseLuminance,
  tiaInverseLuminanceSqrt,
};

// Texture-coordinate generation.
enum TGLTextureMappingMode : std::uint8_t {
  tmmUser,               // the geometry's own coordinates
  tmmObjectLinear,       // S, T from the object-space planes
  tmmEyeLinear,          // S, T from the eye-space planes
  tmmSphere,             // sphere map
  tmmCubeMapReflection,  // S, T, R reflection vector, texture matrix: the view rotation
  tmmCubeMapNormal,      // S, T, R normal, texture matrix: the view rotation
  tmmCubeMapLight0,      // normal, in the frame of the light of slot 0
  tmmCubeMapCamera,      // reflection, in the frame of the camera
};

// What must be redone at the next upload.
enum TGLTextureChange : std::uint8_t { txImageChanged, txParamsChanged };
using TGLTextureChanges = TSet<TGLTextureChange>;

// Lets the owner change a texture file name before an image opens it (the library
// material's texture search installs one).
using TTextureNeededEvent = std::function<void(TObject* Sender, std::string& textureFileName)>;

}  // namespace WaterBasin
