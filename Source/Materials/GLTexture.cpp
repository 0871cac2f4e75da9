// The texture: its settings, the upload of its image and its application to a render pass.
#include "GLTexture.h"

#include "GLColor.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "../Framework/Diagnostics.h"
#include "../Core/GLState.h"
#include "../Framework/Pictures.h"
#include "../Base/VectorGeometry.h"
#include "../Base/XOpenGL.h"

namespace WaterBasin {

namespace {

// The library material's texture matrix when it has one other than the identity.
const TMatrix* LibTextureMatrix(const TGLLibMaterial* libMaterial) {
  // Null stands for both no library material and an identity matrix, so callers need a single test
  // to know whether there is a matrix to load and later to reset. The result points into the
  // library material and must not outlive it.
  if (libMaterial == nullptr || libMaterial->TextureMatrixIsIdentity()) return nullptr;
  return &libMaterial->TextureMatrix();
}

// As a generation plane this yields the x coordinate itself: 1*x + 0*y + 0*z + 0*w.
const TVector4f cDefaultPlane{1.0f, 0.0f, 0.0f, 0.0f};

// Loads M as the current matrix (M is stored row-vector style, in the order OpenGL takes).
void LoadTransposed(const TMatrix& m) {
  // Both branches load the transpose of M. For a pure rotation the transpose is the inverse, so
  // loading the view rotation this way gives a matrix that turns eye-space vectors back into world
  // space.
  if (GL_ARB_transpose_matrix && OpenGL1x::glLoadTransposeMatrixfARB != nullptr) {
    OpenGL1x::glLoadTransposeMatrixfARB(&m[0].X);
  } else {
    TMatrix t = m;
    MatTranspose(t);
    glLoadMatrixf(&t[0].X);
  }
}

// Multiplies on the right of the current matrix, so a texture coordinate goes through this
// transpose first and through the matrix loaded earlier second.
void MultiplyTransposed(const TMatrix& m) {
  TMatrix t = m;
  MatTranspose(t);
  glMultMatrixf(&t[0].X);
}

// The rotation of the camera's modelview, without its translation.
TMatrix ViewRotation(const TRenderContextInfo& rci) {
  // Without a modelview in the context the identity is used, which makes eye space and world space
  // the same. Orthonormalizing also takes out scaling, which the transpose-as-inverse trick of
  // LoadTransposed depends on.
  TMatrix v = rci.ModelViewMatrix != nullptr ? *rci.ModelViewMatrix : IdentityHmgMatrix;
  MatOrthonormalize(v);
  return v;
}

// R is needed only for cube maps, which are looked up by a three-component direction; 2D textures
// use S and T alone.
void SetTexGenMode(GLenum mode, bool withR) {
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
  if (withR) glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
}

void EnableTexGen(bool withR) {
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  if (withR) glEnable(GL_TEXTURE_GEN_R);
}

// Every change flag.
constexpr TGLTextureChanges cAllChanges{txImageChanged, txParamsChanged};

}  // namespace

// ---------------------------------------------------------------------------------------
// Enumerations to OpenGL

GLenum TextureModeToGL(TGLTextureMode mode) {
  switch (mode) {
    case tmDecal: return GL_DECAL;
    case tmModulate: return GL_MODULATE;
    case tmBlend: return GL_BLEND;
    case tmReplace: return GL_REPLACE;
  }
  // Reached only with a value outside the enumeration, since each enumerator returns above. A new
  // mode needs its own case.
  RaiseAssertion("Assertion failure");
}

GLenum MinFilterToGL(TGLMinFilter filter) {
  switch (filter) {
    case miNearest: return GL_NEAREST;
    case miLinear: return GL_LINEAR;
    case miNearestMipmapNearest: return GL_NEAREST_MIPMAP_NEAREST;
    case miLinearMipmapNearest: return GL_LINEAR_MIPMAP_NEAREST;
    case miNearestMipmapLinear: return GL_NEAREST_MIPMAP_LINEAR;
    case miLinearMipmapLinear: return GL_LINEAR_MIPMAP_LINEAR;
  }
  RaiseAssertion("Assertion failure");
}

// Magnification never reads mipmaps, so two OpenGL filters are enough here, unlike the six of
// MinFilterToGL.
GLenum MagFilterToGL(TGLMagFilter filter) { return filter == maNearest ? GL_NEAREST : GL_LINEAR; }

GLenum ClampModeToGL() {
  // GL_CLAMP with linear filtering blends the border colour into the edge texels, so it serves
  // only where edge clamping is not available.
  return (GL_VERSION_1_2 || GL_EXT_texture_edge_clamp) ? GL_CLAMP_TO_EDGE : GL_CLAMP;
}

// ---------------------------------------------------------------------------------------
// Construction

TGLTexture::TGLTexture(TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner),
      image_(MakeImage(&TGLPersistentImage::ClassInfo)),
      envColor_(std::make_unique<TGLColor>(this, TVector4f{0.0f, 0.0f, 0.0f, 0.0f})) {}

// The OpenGL name is deleted while the image still exists, and the image goes last. An exception
// that left a destructor would end the program, hence the catch around the deletion.
TGLTexture::~TGLTexture() {
  envColor_.reset();
  mapSCoordinates_.reset();
  mapTCoordinates_.reset();
  try {
    DestroyHandles();
  } catch (...) {
    // A destructor cannot report a failed deletion; the name goes with its context.
  }
  image_.reset();
}

// The handler reads onFileNeeded_ when the image asks, not when the image is made, so an event set
// later also reaches images that already exist. It captures this, so an image made here must not
// outlive the texture.
std::unique_ptr<TGLTextureImage> TGLTexture::MakeImage(TGLTextureImageClass imageClass) {
  std::unique_ptr<TGLTextureImage> image = imageClass->Create(this);
  image->SetOnFileNeeded([this](TObject* Sender, std::string& fileName) {
    if (onFileNeeded_) onFileNeeded_(Sender, fileName);
  });
  return image;
}

// The previous image is destroyed at once, so a pointer obtained earlier from Image() dangles
// after this.
void TGLTexture::ReplaceImage(std::unique_ptr<TGLTextureImage> image) { image_ = std::move(image); }

// ---------------------------------------------------------------------------------------
// The image

std::string TGLTexture::ImageClassName() const { return std::string(image_->ClassName()); }

void TGLTexture::SetImageClassName(const std::string& value) {
  if (value.empty() || value == image_->ClassName()) return;
  // The class is looked up first, so an unknown name leaves the current image in place.
  const TGLTextureImageClass imageClass = FindTextureImageClass(value);
  if (imageClass == nullptr) throw ETexture("Unknown texture image class: " + value);
  ReplaceImage(MakeImage(imageClass));
  NotifyImageChange();
}

void TGLTexture::SetImage(const TGLTextureImage* value) {
  if (value == nullptr) {
    ReplaceImage(MakeImage(&TGLPersistentImage::ClassInfo));
    return;
  }
  // Assigning the current image to itself is a no-op and neither replaces nor signals anything.
  if (value == image_.get()) return;
  // After this the two images have the same class, so the Assign below copies between images of
  // one kind.
  if (value->ImageClass() != image_->ImageClass()) ReplaceImage(MakeImage(value->ImageClass()));
  image_->Assign(value);
}

void TGLTexture::SetImageAlpha(TGLTextureImageAlpha value) {
  // The alpha, brightness and gamma settings rewrite pixels during UploadImage, so a change takes
  // effect only through a new upload; an equal value returns early to avoid one.
  if (value == imageAlpha_) return;
  imageAlpha_ = value;
  NotifyImageChange();
}

void TGLTexture::SetImageBrightness(float value) {
  if (value == imageBrightness_) return;
  imageBrightness_ = value;
  NotifyImageChange();
}

void TGLTexture::SetImageGamma(float value) {
  if (value == imageGamma_) return;
  imageGamma_ = value;
  NotifyImageChange();
}

// ---------------------------------------------------------------------------------------
// Sampling and environment

void TGLTexture::SetMagFilter(TGLMagFilter value) {
  if (value == magFilter_) return;
  magFilter_ = value;
  NotifyParamsChange();
}

void TGLTexture::SetMinFilter(TGLMinFilter value) {
  // The minification filter is used twice at the next Handle: as a sampling parameter and as an
  // argument of the pixel upload. Changing it therefore needs the image sent again, which Handle
  // does for either change flag.
  if (value == minFilter_) return;
  minFilter_ = value;
  NotifyParamsChange();
}

void TGLTexture::SetTextureMode(TGLTextureMode value) {
  if (value == textureMode_) return;
  textureMode_ = value;
  NotifyParamsChange();
}

void TGLTexture::SetTextureWrap(TGLTextureWrap value) {
  if (value == textureWrap_) return;
  textureWrap_ = value;
  NotifyParamsChange();
}

void TGLTexture::SetTextureFormat(TGLTextureFormat value) {
  // The format picks the internal format and, for tfNormalMap, the pixel conversion too. The
  // parameter flag is still sufficient, because Handle uploads the image whenever the set of flags
  // is not empty.
  if (value == textureFormat_) return;
  textureFormat_ = value;
  NotifyParamsChange();
}

void TGLTexture::SetCompression(TGLTextureCompression value) {
  if (value == compression_) return;
  compression_ = value;
  NotifyParamsChange();
}

void TGLTexture::SetFilteringQuality(TGLTextureFilteringQuality value) {
  if (value == filteringQuality_) return;
  filteringQuality_ = value;
  NotifyParamsChange();
}

void TGLTexture::SetEnvColor(const TGLColor* value) {
  // There is no equality test here, unlike in the neighbouring setters: assigning an equal colour
  // also sets the flag and signals.
  envColor_->Assign(value);
  NotifyParamsChange();
}

void TGLTexture::SetNormalMapScale(float value) {
  if (value == normalMapScale_) return;
  normalMapScale_ = value;
  // With another format the scale is just stored. Switching to tfNormalMap later sets a flag of
  // its own, and the upload that follows reads the scale stored here.
  if (textureFormat_ == tfNormalMap) NotifyImageChange();
}

// ---------------------------------------------------------------------------------------
// Coordinate generation and enabling

void TGLTexture::NotifyMappingOrSignal() {
  // An owner that listens is told in place of the signal, not in addition to it. No change flag is
  // set, so the OpenGL texture is not uploaded again.
  if (auto* receiver = ChangeReceiverOf(Owner()))
    receiver->OwnedMappingChanged(this);
  else
    SignalChange(this);
}

void TGLTexture::SetMappingMode(TGLTextureMappingMode value) {
  if (value == mappingMode_) return;
  const bool generatedBefore = mappingMode_ != tmmUser;
  mappingMode_ = value;
  // True only when the change crosses between tmmUser and a generated mode. From tmmUser to
  // tmmSphere it compares false with true and tells the owner; from tmmSphere to tmmEyeLinear both
  // sides are true and the texture signals. Neither way sets a change flag, since coordinate
  // generation is render state set by ApplyTexGen and not part of the texture object.
  if (generatedBefore != (value != tmmUser)) {
    // Only an owner that listens (a material) cares that generation started or stopped
    // (its users' display lists hold texture coordinates or not).
    if (auto* receiver = ChangeReceiverOf(Owner())) receiver->OwnedMappingChanged(this);
  } else {
    SignalChange(this);
  }
}

TGLCoordinates4* TGLTexture::MappingSCoordinates() {
  // Created on demand, so the result is never null; a texture that leaves coordinates to the user
  // need not carry the object. The const-free signature follows from this.
  if (!mapSCoordinates_) mapSCoordinates_ = std::make_unique<TGLCoordinates4>(this, cDefaultPlane, cstVector);
  return mapSCoordinates_.get();
}

TGLCoordinates4* TGLTexture::MappingTCoordinates() {
  // The same default as S, (1, 0, 0, 0).
  if (!mapTCoordinates_) mapTCoordinates_ = std::make_unique<TGLCoordinates4>(this, cDefaultPlane, cstVector);
  return mapTCoordinates_.get();
}

void TGLTexture::SetMappingSCoordinates(const TGLCoordinates4* value) {
  // Copying coordinates does not signal by itself; the plane changed, so the texture does.
  MappingSCoordinates()->Assign(value);
  SignalChange(this);
}

void TGLTexture::SetMappingTCoordinates(const TGLCoordinates4* value) {
  MappingTCoordinates()->Assign(value);
  SignalChange(this);
}

void TGLTexture::SetDisabled(bool value) {
  if (value == disabled_) return;
  disabled_ = value;
  NotifyMappingOrSignal();
}

// ---------------------------------------------------------------------------------------
// Change flags

void TGLTexture::NotifyImageChange() {
  // The flag goes in before the signal, so that a listener that looks at TextureChanges or calls
  // Handle in response already sees the pending change.
  changes_.Include(txImageChanged);
  SignalChange(this);
}

void TGLTexture::NotifyParamsChange() {
  changes_.Include(txParamsChanged);
  SignalChange(this);
}

// ---------------------------------------------------------------------------------------
// Assignment

void TGLTexture::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (Source == nullptr) {
    // Only the enabled state and the image are reset; filters, wrap, format and the other settings
    // keep their values.
    disabled_ = true;
    ReplaceImage(MakeImage(&TGLPersistentImage::ClassInfo));
    changes_ = cAllChanges;
    return;
  }
  if (const auto* other = dynamic_cast<const TGLTexture*>(Source)) {
    imageAlpha_ = other->imageAlpha_;
    textureMode_ = other->textureMode_;
    textureWrap_ = other->textureWrap_;
    textureFormat_ = other->textureFormat_;
    compression_ = other->compression_;
    minFilter_ = other->minFilter_;
    magFilter_ = other->magFilter_;
    mappingMode_ = other->mappingMode_;
    // The planes are set without a signal. A source that never created its plane counts as having
    // the default one, and the test avoids creating it in the const source.
    MappingSCoordinates()->SetQuiet(other->mapSCoordinates_ ? other->mapSCoordinates_->AsVector() : cDefaultPlane);
    MappingTCoordinates()->SetQuiet(other->mapTCoordinates_ ? other->mapTCoordinates_->AsVector() : cDefaultPlane);
    disabled_ = other->disabled_;
    SetImage(other->image_.get());
    // Both flags are set last, whatever the copied settings were, so the next Handle sends
    // parameters and pixels again. The OpenGL name itself is not shared: each texture keeps its
    // own.
    changes_ = cAllChanges;
    return;
  }
  // A graphic or picture supplies pixels only, so the work goes to the image and the texture's own
  // settings stay as they are.
  if (dynamic_cast<const TGraphic*>(Source) != nullptr) {
    image_->Assign(Source);
    return;
  }
  if (const auto* picture = dynamic_cast<const TPicture*>(Source)) {
    image_->Assign(picture->Graphic());
    return;
  }
  TGLUpdateAbleObject::Assign(Source);
}

// ---------------------------------------------------------------------------------------
// The OpenGL texture

GLuint TGLTexture::Handle() {
  // With a name and no pending flag this is a plain read, which is what lets Apply and ApplyOnUnit
  // call it on each use.
  if (handle_.Handle() == 0 || !changes_.Empty()) {
    if (handle_.Handle() == 0) {
      handle_.AllocateHandle();
      WB_ASSERT(handle_.Handle() != 0, "Assertion failure");
    }
    const GLenum target = image_->TextureTarget();
    // Without the extension a cube-map texture still gets a name and has its flags cleared, but is
    // neither bound nor uploaded, so the attempt is not repeated on each call.
    const bool supported = target != GL_TEXTURE_CUBE_MAP_ARB || GL_ARB_texture_cube_map;
    if (supported) {
      // Binds on whichever texture unit is active; ApplyOnUnit selects its unit before calling
      // Handle for this reason. The binding must come before the parameters and the upload,
      // because both act on the bound texture.
      glBindTexture(target, handle_.Handle());
      SetTextureParameters(target);
    }
    // Cleared before the upload: a failed upload is not retried until the next change.
    changes_ = {};
    if (supported) {
      if (target == GL_TEXTURE_2D) {
        UploadImage(GL_TEXTURE_2D);
      } else if (auto* cube = dynamic_cast<TGLCubeMapImage*>(image_.get())) {
        // Every face must be square and of face 0's size, or none is uploaded: OpenGL would
        // refuse the odd face and leave the cube map incomplete, which samples as white.
        // Faces not loaded (their load failed and said so) leave nothing to upload.
        bool loaded = true;
        for (int i = 0; i < TGLCubeMapImage::cFaceCount; ++i)
          loaded = loaded && cube->Pictures(i)->Width() > 0 && cube->Pictures(i)->Height() > 0;
        if (loaded) {
          // Throws before the first face is sent, so a bad set of faces does not leave some faces
          // new and others old.
          CheckCubeFaces(*cube);
          static constexpr GLenum cFaces[TGLCubeMapImage::cFaceCount] = {
              GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB,
              GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB,
              GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB};
          // UploadImage hands the face's target to the image, which picks the matching picture
          // from it.
          for (GLenum face : cFaces) UploadImage(face);
        }
      }
    }
  }
  return handle_.Handle();
}

void TGLTexture::CheckCubeFaces(TGLCubeMapImage& cube) {
  // In the order of the Pictures index; a different order would make the message blame the wrong
  // face.
  static constexpr const char* cNames[TGLCubeMapImage::cFaceCount] = {"PicturePX", "PictureNX", "PicturePY", "PictureNY", "PicturePZ", "PictureNZ"};
  const auto sizeOf = [&cube](int face) {
    return std::to_string(cube.Pictures(face)->Width()) + " x " + std::to_string(cube.Pictures(face)->Height());
  };
  // The width of face 0 is the reference for both dimensions of every face. If PicturePX is 256 x
  // 256 and PictureNY is 128 x 128, the loop stops at index 3 and reports PictureNY with 256 x 256
  // as the size wanted. If PicturePX is 256 x 128, index 0 fails on its height and the message
  // asks only for square faces.
  const int side = cube.PicturePX()->Width();
  for (int i = 0; i < TGLCubeMapImage::cFaceCount; ++i) {
    const TPicture& face = *cube.Pictures(i);
    if (face.Width() == side && face.Height() == side) continue;
    std::string message = "Cube map face " + std::string(cNames[i]) + " is " + sizeOf(i) + "; ";
    message += i == 0 ? "faces must be square" : "every face must be square and of PicturePX's size, " + sizeOf(0);
    throw ETexture(message);
  }
}

void TGLTexture::DestroyHandles() {
  handle_.DestroyHandle();
  // With the name gone, the next Handle has to send everything again to a new one, and the size
  // read back from the old texture no longer applies.
  changes_ = cAllChanges;
  requiredMemorySize_ = -1;
}

void TGLTexture::SetTextureParameters(GLenum target) {
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  // Pixel-store state is global to the context. A row length or skip left by other code would make
  // the upload read the wrong memory, so it is reset here, just before UploadImage; a row length
  // of 0 means rows as long as the image is wide.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);

  const auto clamp = static_cast<GLint>(ClampModeToGL());
  // Each axis is decided separately: twHorizontal repeats S and clamps T, twVertical does the
  // reverse, and a value that is none of the three named here clamps both.
  const bool repeatS = textureWrap_ == twBoth || textureWrap_ == twHorizontal;
  const bool repeatT = textureWrap_ == twBoth || textureWrap_ == twVertical;
  glTexParameteri(target, GL_TEXTURE_WRAP_S, repeatS ? GL_REPEAT : clamp);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, repeatT ? GL_REPEAT : clamp);

  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(MinFilterToGL(minFilter_)));
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(MagFilterToGL(magFilter_)));

  // An anisotropy of 1 is ordinary isotropic filtering. It is sent explicitly so that going back
  // from a higher quality takes effect on an existing texture.
  if (GL_EXT_texture_filter_anisotropic)
    glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, filteringQuality_ == tfIsotropic ? 1 : 2);
}

GLenum TGLTexture::InternalFormat() {
  // Default is resolved in two steps: the setting falls back to the library constant, and a
  // constant that is itself tfDefault falls back to tfRGBA. The tfDefault cases in the switches
  // below are therefore never taken.
  TGLTextureFormat format = textureFormat_ == tfDefault ? DefaultTextureFormat : textureFormat_;
  if (format == tfDefault) format = tfRGBA;

  // Stays tcNone without the extension whatever the setting asks for, so the compressed enums are
  // returned only where OpenGL knows them.
  TGLTextureCompression compression = tcNone;
  if (GL_ARB_texture_compression) {
    compression = compression_ == tcDefault ? DefaultTextureCompression : compression_;
    if (compression == tcDefault) compression = tcNone;
  }

  if (compression == tcNone) {
    switch (format) {
      case tfRGB: return GL_RGB8;
      case tfRGBA: return GL_RGBA8;
      case tfRGB16: return GL_RGB5;
      case tfRGBA16: return GL_RGBA4;
      case tfAlpha: return GL_ALPHA8;
      case tfLuminance: return GL_LUMINANCE8;
      case tfLuminanceAlpha: return GL_LUMINANCE8_ALPHA8;
      case tfIntensity: return GL_INTENSITY8;
      // A normal needs three components, so no alpha is stored, and an alpha made by the
      // image-alpha setting is dropped with this format.
      case tfNormalMap: return GL_RGB8;
      case tfDefault: break;
    }
    RaiseAssertion("Assertion failure");
  }

  GLenum hint = GL_DONT_CARE;
  if (compression == tcHighQuality) hint = GL_NICEST;
  else if (compression == tcHighSpeed) hint = GL_FASTEST;
  // A side effect on the context: the hint guides the compression done by the next upload, which
  // is why UploadImage calls this function shortly before sending pixels.
  glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, hint);
  switch (format) {
    case tfRGB: return GL_COMPRESSED_RGB_ARB;
    case tfRGBA: return GL_COMPRESSED_RGBA_ARB;
    // The generic compressed formats have no 16-bit variants, so the 16-bit settings compress like
    // their full-depth counterparts.
    case tfRGB16: return GL_COMPRESSED_RGB_ARB;
    case tfRGBA16: return GL_COMPRESSED_RGBA_ARB;
    case tfAlpha: return GL_COMPRESSED_ALPHA_ARB;
    case tfLuminance: return GL_COMPRESSED_LUMINANCE_ARB;
    case tfLuminanceAlpha: return GL_COMPRESSED_LUMINANCE_ALPHA_ARB;
    case tfIntensity: return GL_COMPRESSED_INTENSITY_ARB;
    case tfNormalMap: return GL_COMPRESSED_RGB_ARB;
    case tfDefault: break;
  }
  RaiseAssertion("Assertion failure");
}

void TGLTexture::UploadImage(GLenum target) {
  TGLBitmap32* bitmap = image_->AcquireBitmap32(target);
  // The converted pixels are post-processed in place, so they are released whatever happens:
  // a second upload must start again from the picture.
  struct TRelease {
    TGLTextureImage& image;
    ~TRelease() { image.ReleaseBitmap32(); }
  } release{*image_};
  // Nothing is sent for an empty picture, and the sizes of the last upload stay as they were. The
  // guard above still releases the bitmap.
  if (bitmap == nullptr || bitmap->IsEmpty()) return;

  const GLenum internal = InternalFormat();
  // The conversion comes first, so the alpha, brightness and gamma steps below work on the normals
  // and not on the heights. The two wrap flags follow the same rule as S and T in
  // SetTextureParameters.
  if (textureFormat_ == tfNormalMap)
    bitmap->HeightToNormalMap(normalMapScale_, textureWrap_ == twBoth || textureWrap_ == twHorizontal,
                              textureWrap_ == twBoth || textureWrap_ == twVertical);

  // Alpha is derived before brightness and gamma are applied, so transparency follows the
  // picture's own colours and not the corrected ones.
  switch (imageAlpha_) {
    case tiaDefault: break;
    case tiaAlphaFromIntensity: bitmap->SetAlphaFromIntensity(); break;
    case tiaSuperBlackTransparent: bitmap->SetAlphaTransparentForColor(0, 0, 0); break;
    case tiaLuminance: bitmap->SetAlphaFromIntensity(); break;
    case tiaLuminanceSqrt:
      bitmap->SetAlphaFromIntensity();
      bitmap->SqrtAlphaFromIntensity();
      break;
    case tiaOpaque: bitmap->SetAlphaToValue(255); break;
    case tiaTopLeftPointColorTransparent: {
      // The first pixel of the buffer: the picture's lower-left one (upper-left for faces).
      const TGLPixel32 first = bitmap->Pixels()[0];
      bitmap->SetAlphaTransparentForColor(first.R, first.G, first.B);
      break;
    }
    // The order of the steps in the inverse cases matters. For an intensity of 0.25, taking the
    // root and then inverting gives 1 - 0.5 = 0.5, while inverting first and then taking the root
    // would give about 0.87.
    case tiaInverseLuminance:
      bitmap->SetAlphaFromIntensity();
      bitmap->InvertAlpha();
      break;
    case tiaInverseLuminanceSqrt:
      bitmap->SetAlphaFromIntensity();
      bitmap->SqrtAlphaFromIntensity();
      bitmap->InvertAlpha();
      break;
  }
  // A factor of 1 changes nothing, so the pass over the pixels is skipped.
  if (imageBrightness_ != 1.0f) bitmap->BrightnessCorrection(imageBrightness_);
  if (imageGamma_ != 1.0f) bitmap->GammaCorrection(imageGamma_);

  // Errors left by earlier calls are dealt with here, so that they are not taken for a failure of
  // the upload or of the size query below.
  CheckGLError();
  bitmap->UploadToGL(target, minFilter_, internal, texWidth_, texHeight_);

  GLint size = 0;
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
  // OpenGL refuses this query for an uncompressed image, so an error here is an ordinary outcome
  // and is recorded as -1. For a cube map each face overwrites the value, which leaves that of the
  // last face.
  requiredMemorySize_ = glGetError() != GL_NO_ERROR ? -1 : static_cast<int>(size);
  ClearGLErrors();
}

// ---------------------------------------------------------------------------------------
// Applying

void TGLTexture::LoadCubeMapMatrix(const TRenderContextInfo& rci) {
  // Expects GL_TEXTURE to be the current matrix mode, which Apply selects. The generated vectors
  // are in eye space, and the inverse view rotation brings them into world space, where the cube
  // map's faces are fixed.
  switch (mappingMode_) {
    case tmmCubeMapReflection:
    case tmmCubeMapNormal:
      LoadTransposed(ViewRotation(rci));
      break;
    case tmmCubeMapLight0: {
      // The light of slot 0, if there is one; otherwise the texture matrix stays as it is.
      if (rci.Light0WorldMatrix != nullptr) {
        TMatrix m = *rci.Light0WorldMatrix;
        MatOrthonormalize(m);
        // The light's inverse rotation is loaded first and the inverse view rotation multiplied
        // after it, so a vector goes from eye to world space and then from world space into the
        // light's frame.
        LoadTransposed(m);
        MultiplyTransposed(ViewRotation(rci));
      }
      break;
    }
    case tmmCubeMapCamera: {
      TMatrix c;
      const TVector4f side = Vec3Cross(rci.CameraUp, rci.CameraDirection);
      // Loaded transposed, these rows become the rows of the OpenGL matrix, so each output
      // component is a dot product with one row. With unit, perpendicular camera vectors, a world
      // vector along the camera direction comes out as (0, -1, 0), and one along the camera's up
      // vector as (0, 0, 1).
      c[0] = TVector4f{side.X, side.Y, side.Z, 0.0f};
      c[1] = TVector4f{-rci.CameraDirection.X, -rci.CameraDirection.Y, -rci.CameraDirection.Z,
                       -rci.CameraDirection.W};
      c[2] = rci.CameraUp;
      c[3] = TVector4f{0.0f, 0.0f, 0.0f, 1.0f};
      LoadTransposed(c);
      MultiplyTransposed(ViewRotation(rci));
      break;
    }
    default:
      break;
  }
}

void TGLTexture::Apply(TRenderContextInfo& rci) {
  TGLStateCache& states = *rci.States;
  if (disabled_) {
    if (image_->Width() > 0)
      ReportDiagnostic("texture-disabled",
                       "a texture has a picture but is disabled, so it is not drawn: call "
                       "Texture()->SetDisabled(false) on the material that holds it");
    states.DisableState(gsTexture2D);
    // Done for a disabled texture too, so that texture coordinates sent later are routed the same
    // way in both cases.
    MapTexCoordToMain();
    return;
  }
  const GLenum target = image_->TextureTarget();
  if (target == GL_TEXTURE_2D) {
    states.EnableState(gsTexture2D);
    // Handle may allocate and upload here, so the first use after a change costs more than later
    // ones and can raise ETexture for a cube map.
    states.BindTexture(0, GL_TEXTURE_2D, Handle());
  } else if (GL_ARB_texture_cube_map) {
    states.EnableState(gsTextureCubeMap);
    states.BindTexture(0, GL_TEXTURE_CUBE_MAP_ARB, Handle());
    // The texture matrix is changed only for cube maps, and the mode goes back to GL_MODELVIEW
    // because later transformations expect it.
    glMatrixMode(GL_TEXTURE);
    LoadCubeMapMatrix(rci);
    glMatrixMode(GL_MODELVIEW);
  }
  // The environment belongs to the texture unit and not to the texture object, so it is set at
  // each application even when nothing changed.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(TextureModeToGL(textureMode_)));
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, &envColor_->ColorVector().X);
  ApplyTexGen();
  MapTexCoordToMain();
}

void TGLTexture::UnApply(TRenderContextInfo& rci) {
  if (disabled_) return;
  TGLStateCache& states = *rci.States;
  // Goes by what the state cache says is enabled and not by the image's class. The identity is
  // loaded whether or not LoadCubeMapMatrix changed the matrix.
  if (states.States().Contains(gsTextureCubeMap)) {
    states.DisableState(gsTextureCubeMap);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  } else {
    states.DisableState(gsTexture2D);
  }
  UnApplyTexGen();
}

void TGLTexture::ApplyOnUnit(int N, TRenderContextInfo& rci, const TGLLibMaterial* libMaterial) {
  if (disabled_) return;
  const TMatrix* libTextureMatrix = LibTextureMatrix(libMaterial);
  WB_ASSERT(OpenGL1x::glActiveTextureARB != nullptr, "Assertion failure");
  // N counts from 1 while OpenGL's units and the state cache's slots count from 0: N = 2 selects
  // GL_TEXTURE1_ARB and slot 1. Everything up to the return to unit 0 acts on this unit.
  OpenGL1x::glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + N - 1));
  const GLenum target = image_->TextureTarget();
  if (target == GL_TEXTURE_2D) {
    // Enabling is separate for each unit; it goes straight to OpenGL here, and UnApplyOnUnit's
    // glDisable is its counterpart.
    glEnable(GL_TEXTURE_2D);
    rci.States->BindTexture(N - 1, GL_TEXTURE_2D, Handle());
    if (libTextureMatrix != nullptr) {
      glMatrixMode(GL_TEXTURE);
      // Loaded as stored, without a transpose: the library matrix is to be applied itself, whereas
      // the view rotation below is wanted as its inverse.
      glLoadMatrixf(&(*libTextureMatrix)[0].X);
      glMatrixMode(GL_MODELVIEW);
    }
  } else if (GL_ARB_texture_cube_map) {
    glEnable(GL_TEXTURE_CUBE_MAP_ARB);
    rci.States->BindTexture(N - 1, GL_TEXTURE_CUBE_MAP_ARB, Handle());
    glMatrixMode(GL_TEXTURE);
    // On an extra unit the inverse view rotation is used for every mapping mode; the light and
    // camera frames of LoadCubeMapMatrix apply only to the main unit.
    LoadTransposed(ViewRotation(rci));
    glMatrixMode(GL_MODELVIEW);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(TextureModeToGL(textureMode_)));
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, &envColor_->ColorVector().X);
  ApplyTexGen();
  // Code that follows assumes unit 0 is active, so it is selected again before returning.
  OpenGL1x::glActiveTextureARB(GL_TEXTURE0_ARB);
}

void TGLTexture::UnApplyOnUnit(int N, TRenderContextInfo& rci, const TGLLibMaterial* libMaterial) {
  (void)rci;
  const TMatrix* libTextureMatrix = LibTextureMatrix(libMaterial);
  WB_ASSERT(OpenGL1x::glActiveTextureARB != nullptr, "Assertion failure");
  OpenGL1x::glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + N - 1));
  UnApplyTexGen();
  const GLenum target = image_->TextureTarget();
  // A 2D texture without a library matrix never touched the unit's texture matrix, so there is
  // nothing to reset. The library material passed here should match the one given to ApplyOnUnit,
  // or its matrix could stay loaded.
  if (target != GL_TEXTURE_2D || libTextureMatrix != nullptr) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  }
  glDisable(target);
  OpenGL1x::glActiveTextureARB(GL_TEXTURE0_ARB);
}

// Acts on the active texture unit, so Apply and ApplyOnUnit share it. The generation switches stay
// on until UnApplyTexGen runs on the same unit.
void TGLTexture::ApplyTexGen() {
  switch (mappingMode_) {
    case tmmUser:
      break;
    case tmmObjectLinear:
    case tmmEyeLinear: {
      const bool object = mappingMode_ == tmmObjectLinear;
      SetTexGenMode(object ? GL_OBJECT_LINEAR : GL_EYE_LINEAR, false);
      const GLenum plane = object ? GL_OBJECT_PLANE : GL_EYE_PLANE;
      // OpenGL multiplies an eye plane by the inverse of the modelview current at this call, so
      // the matrix in force now decides where eye-linear coordinates are anchored; an object plane
      // is taken as given. With the default planes S and T both equal x, so a usable 2D mapping
      // needs at least one of them set.
      glTexGenfv(GL_S, plane, &MappingSCoordinates()->AsVector().X);
      glTexGenfv(GL_T, plane, &MappingTCoordinates()->AsVector().X);
      EnableTexGen(false);
      break;
    }
    case tmmSphere:
      SetTexGenMode(GL_SPHERE_MAP, false);
      EnableTexGen(false);
      break;
    case tmmCubeMapReflection:
    case tmmCubeMapCamera:
    case tmmCubeMapNormal:
    case tmmCubeMapLight0:
      if (!GL_ARB_texture_cube_map) break;
      // Reflection and camera modes look the cube map up along the reflected view ray, the normal
      // and light modes along the surface normal. Both vectors are generated in eye space, which
      // is why LoadCubeMapMatrix has to turn them.
      SetTexGenMode((mappingMode_ == tmmCubeMapReflection || mappingMode_ == tmmCubeMapCamera)
                        ? GL_REFLECTION_MAP_ARB
                        : GL_NORMAL_MAP_ARB,
                    true);
      EnableTexGen(true);
      break;
  }
}

void TGLTexture::UnApplyTexGen() {
  // The mapping mode must not move to tmmUser between applying and unapplying, since this return
  // would then leave generation switched on.
  if (mappingMode_ == tmmUser) return;
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  // R is switched off for every generated mode, although only the cube-map modes switch it on;
  // disabling it when it is already off has no effect.
  glDisable(GL_TEXTURE_GEN_R);
}

}  // namespace WaterBasin
