// The texture of a material: one texture image that supplies the pixels, one OpenGL texture
// object, and the settings of the upload (format, alpha, brightness, gamma, mipmaps), of
// the sampling (filters, wrap), of the texture environment and of texture-coordinate
// generation. A texture whose image is a cube-map image becomes a cube-map texture whose
// texture matrix turns eye-space reflection or normal vectors into the right frame.
//
// Uploads are lazy: changes only set flags, and the next Handle (inside a render, with a
// current context) allocates the OpenGL name if needed, sends the parameters and uploads
// the whole image again.
#pragma once

#include <memory>
#include <string>

#include "GLColor.h"
#include "../Core/GLContext.h"
#include "../Core/GLMisc.h"
#include "../Core/GLRenderContextInfo.h"
#include "GLTextureImages.h"
#include "GLTextureTypes.h"
#include "../Base/OpenGL1x.h"

namespace WaterBasin {

class TGLLibMaterial;

// tfDefault stands for this format and tcDefault for this compression.
inline constexpr TGLTextureFormat DefaultTextureFormat = tfRGBA;
inline constexpr TGLTextureCompression DefaultTextureCompression = tcNone;

// GL enums of the settings.
GLenum TextureModeToGL(TGLTextureMode mode);
GLenum MinFilterToGL(TGLMinFilter filter);
GLenum MagFilterToGL(TGLMagFilter filter);
// The clamp mode: GL_CLAMP_TO_EDGE with OpenGL 1.2 or GL_EXT_texture_edge_clamp, else GL_CLAMP.
GLenum ClampModeToGL();

class TGLTexture : public TGLUpdateAbleObject {
public:
  // `AOwner` is normally a TGLMaterial, which hears of enabling and of coordinate
  // generation starting or stopping through its NotifyMappingChange. Starts disabled, with an empty persistent image
  // and both change flags set.
  explicit TGLTexture(TPersistent* AOwner);
  ~TGLTexture() override;

  // --- The image --------------------------------------------------------------------------
  // The class name of the image; a different registered name replaces the image by an
  // empty one of that class (an unknown name raises ETexture and keeps the image).
  std::string ImageClassName() const;
  void SetImageClassName(const std::string& value);
  TGLTextureImage* Image() const { return image_.get(); }
  // An image of another class than the current one replaces it by a new one of that class;
  // then the image is assigned from the value. Null: a new empty persistent image.
  void SetImage(const TGLTextureImage* value);

  TGLTextureImageAlpha ImageAlpha() const { return imageAlpha_; }
  void SetImageAlpha(TGLTextureImageAlpha value);
  float ImageBrightness() const { return imageBrightness_; }
  void SetImageBrightness(float value);
  float ImageGamma() const { return imageGamma_; }
  void SetImageGamma(float value);

  // --- Sampling and environment ----------------------------------------------------------
  TGLMagFilter MagFilter() const { return magFilter_; }
  void SetMagFilter(TGLMagFilter value);
  TGLMinFilter MinFilter() const { return minFilter_; }
  void SetMinFilter(TGLMinFilter value);
  TGLTextureMode TextureMode() const { return textureMode_; }
  void SetTextureMode(TGLTextureMode value);
  TGLTextureWrap TextureWrap() const { return textureWrap_; }
  void SetTextureWrap(TGLTextureWrap value);
  TGLTextureFormat TextureFormat() const { return textureFormat_; }
  void SetTextureFormat(TGLTextureFormat value);
  TGLTextureCompression Compression() const { return compression_; }
  void SetCompression(TGLTextureCompression value);
  TGLTextureFilteringQuality FilteringQuality() const { return filteringQuality_; }
  void SetFilteringQuality(TGLTextureFilteringQuality value);

  // --- Coordinate generation -------------------------------------------------------------
  TGLTextureMappingMode MappingMode() const { return mappingMode_; }
  // Moving between tmmUser and a generated mode tells the owning material
  // (NotifyMappingChange); other changes signal.
  void SetMappingMode(TGLTextureMappingMode value);
  // The S and T planes, (1, 0, 0, 0) both, created on first access.
  TGLCoordinates4* MappingSCoordinates();
  void SetMappingSCoordinates(const TGLCoordinates4* value);
  TGLCoordinates4* MappingTCoordinates();
  void SetMappingTCoordinates(const TGLCoordinates4* value);

  // GL_TEXTURE_ENV_COLOR, (0, 0, 0, 0).
  TGLColor* EnvColor() const { return envColor_.get(); }
  void SetEnvColor(const TGLColor* value);

  // True at creation. A change tells the owning material (NotifyMappingChange) or, without
  // one, signals.
  bool Disabled() const { return disabled_; }
  void SetDisabled(bool value);
  bool Enabled() const { return !disabled_; }

  // Height scale of the normal-map conversion; a change re-uploads only while the format
  // is tfNormalMap.
  float NormalMapScale() const { return normalMapScale_; }
  void SetNormalMapScale(float value);

  // Called with a file name before an image opens a file; may change the name.
  const TTextureNeededEvent& OnFileNeeded() const { return onFileNeeded_; }
  void SetOnFileNeeded(TTextureNeededEvent value) { onFileNeeded_ = std::move(value); }

  // --- Rendering ------------------------------------------------------------------------
  // Binds the texture on unit 0 (enabling 2D or cube-map texturing through the state cache),
  // loads the cube-map texture matrix, sets the environment and the coordinate generation
  // and routes texture coordinates to the main unit. A disabled texture only switches 2D
  // texturing off and routes the coordinates.
  void Apply(TRenderContextInfo& rci);
  // Switches texturing and coordinate generation off again (nothing when disabled).
  void UnApply(TRenderContextInfo& rci);
  // The same on texture unit N (1-based; 2 for a library material's second texture), with
  // the texture matrix of `libMaterial` (may be null) when it is not the identity. Need
  // GL_ARB_multitexture.
  void ApplyOnUnit(int N, TRenderContextInfo& rci, const TGLLibMaterial* libMaterial);
  void UnApplyOnUnit(int N, TRenderContextInfo& rci, const TGLLibMaterial* libMaterial);

  // The OpenGL name; allocates it and uploads the image when there is none yet or a change
  // is pending. Needs a current context.
  GLuint Handle();
  // Deletes the OpenGL texture; the next Handle makes and uploads it again.
  void DestroyHandles();
  // The internal format of the upload for TextureFormat and Compression.
  GLenum InternalFormat();

  void ApplyTexGen();
  void UnApplyTexGen();

  // From another texture: its settings (not brightness, gamma, environment colour,
  // filtering quality nor normal-map scale) and its image, without notification. From null:
  // disabled with an empty persistent image. From a graphic or picture: the image is
  // assigned from it. Other sources raise EConvertError.
  void Assign(const TPersistent* Source) override;

  // Add the flag, then signal.
  void NotifyImageChange();
  void NotifyParamsChange();

  // --- State ---------------------------------------------------------------------------
  TGLTextureChanges TextureChanges() const { return changes_; }
  // Size of the last uploaded level 0 (after the power-of-two adjustment).
  int TexWidth() const { return texWidth_; }
  int TexHeight() const { return texHeight_; }
  // GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB of the last upload, or -1.
  int RequiredMemorySize() const { return requiredMemorySize_; }
  const TGLTextureHandle& TextureHandle() const { return handle_; }
  // The OpenGL name without allocating (0 = none).
  GLuint HandleValue() const { return handle_.Handle(); }

private:
  void ReplaceImage(std::unique_ptr<TGLTextureImage> image);
  std::unique_ptr<TGLTextureImage> MakeImage(TGLTextureImageClass imageClass);
  void NotifyMappingOrSignal();
  void SetTextureParameters(GLenum target);
  void UploadImage(GLenum target);
  // Raises ETexture naming the first face that is not square or not of face 0's size.
  static void CheckCubeFaces(TGLCubeMapImage& cube);
  void LoadCubeMapMatrix(const TRenderContextInfo& rci);

  TGLTextureHandle handle_;
  std::unique_ptr<TGLTextureImage> image_;
  TGLTextureImageAlpha imageAlpha_ = tiaDefault;
  float imageBrightness_ = 1.0f;
  float imageGamma_ = 1.0f;
  TGLMagFilter magFilter_ = maLinear;
  TGLMinFilter minFilter_ = miLinearMipmapLinear;
  TGLTextureMode textureMode_ = tmDecal;
  TGLTextureWrap textureWrap_ = twBoth;
  TGLTextureFormat textureFormat_ = tfDefault;
  TGLTextureCompression compression_ = tcDefault;
  TGLTextureFilteringQuality filteringQuality_ = tfIsotropic;
  TGLTextureMappingMode mappingMode_ = tmmUser;
  std::unique_ptr<TGLCoordinates4> mapSCoordinates_;
  std::unique_ptr<TGLCoordinates4> mapTCoordinates_;
  std::unique_ptr<TGLColor> envColor_;
  bool disabled_ = true;
  float normalMapScale_ = 0.125f;
  TTextureNeededEvent onFileNeeded_;
  TGLTextureChanges changes_{txImageChanged, txParamsChanged};
  int texWidth_ = 0;
  int texHeight_ = 0;
  int requiredMemorySize_ = -1;
};

}  // namespace WaterBasin
