// Texture images: where a texture's pixels come from. A blank image has only a size, a
// persistent image holds a picture, a picture-file image names a file read whenever the
// pixels are needed, a cube-map image holds six face pictures. Each hands its pixels over,
// per OpenGL target, as a TGLBitmap32 that it owns until ReleaseBitmap32.
//
// The classes are registered by name in a small table, so that a texture can switch the
// class of its image by name (TGLTexture::SetImageClassName).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "GLBitmap32.h"
#include "../Core/GLMisc.h"
#include "GLTextureTypes.h"
#include "../Base/OpenGL1x.h"
#include "../Framework/Pictures.h"

namespace WaterBasin {

class TGLTexture;
class TGLTextureImage;

// A texture error, such as a file that cannot be opened.
class ETexture : public Exception {
public:
  using Exception::Exception;
};

// A registered image class: its name, what it is, its OpenGL target and how to make one.
struct TGLTextureImageClassInfo {
  std::string_view ClassName;
  std::string_view ImageKindName;
  std::string_view ImageKindDescription;
  GLenum TextureTarget;
  std::unique_ptr<TGLTextureImage> (*Create)(TGLTexture* owner);
};
using TGLTextureImageClass = const TGLTextureImageClassInfo*;

// Appends a class to the registry (which starts with TGLBlankImage, TGLPersistentImage,
// TGLPicFileImage and TGLCubeMapImage, in this order).
void RegisterTextureImageClass(TGLTextureImageClass imageClass);
// The first registered class whose name equals className exactly, or null.
TGLTextureImageClass FindTextureImageClass(std::string_view className);

class TGLTextureImage : public TGLUpdateAbleObject {
public:
  explicit TGLTextureImage(TGLTexture* AOwner);
  ~TGLTextureImage() override;

  TGLTexture* OwnerTexture() const { return ownerTexture_; }

  // The registered class of this image and what it says about it.
  virtual TGLTextureImageClass ImageClass() const = 0;
  std::string_view ClassName() const { return ImageClass()->ClassName; }
  std::string_view ImageKindName() const { return ImageClass()->ImageKindName; }
  std::string_view ImageKindDescription() const { return ImageClass()->ImageKindDescription; }
  GLenum TextureTarget() const { return ImageClass()->TextureTarget; }

  // Marks the owner texture's image as changed and signals the texture.
  void SignalChange(TObject* Sender) override;

  virtual int Width() const = 0;
  virtual int Height() const = 0;

  // The pixels for one OpenGL target, owned by the image, or null.
  virtual TGLBitmap32* AcquireBitmap32(GLenum target) = 0;
  // Frees the bitmap of AcquireBitmap32 (base: nothing).
  virtual void ReleaseBitmap32();

  // Base: only gives the file-name hook a copy of the name.
  virtual void LoadFromFile(const std::string& fileName);
  virtual void SaveToFile(const std::string& fileName) = 0;

  // Drops the converted pixels and tells the texture that its image changed.
  virtual void Invalidate();

  // Called with a file name before the image opens a file; may change the name. The owner
  // texture installs one that forwards to its own OnFileNeeded.
  const TTextureNeededEvent& OnFileNeeded() const { return onFileNeeded_; }
  void SetOnFileNeeded(TTextureNeededEvent value) { onFileNeeded_ = std::move(value); }

protected:
  // Runs the hook on `fileName` (when set).
  void DoFileNeeded(std::string& fileName);

  // The image's pictures tell it of their changes (Invalidate) through PictureChanged;
  // while a TMutePictures is in scope those notices are dropped, so that the image can
  // read, convert or empty its pictures on its own behalf without invalidating itself.
  void PictureChanged();
  class TMutePictures {
  public:
    explicit TMutePictures(TGLTextureImage& image) : image_(image) { ++image_.picturesMuted_; }
    ~TMutePictures() { --image_.picturesMuted_; }
    TMutePictures(const TMutePictures&) = delete;
    TMutePictures& operator=(const TMutePictures&) = delete;

  private:
    TGLTextureImage& image_;
  };

private:
  TGLTexture* ownerTexture_;
  TTextureNeededEvent onFileNeeded_;
  int picturesMuted_ = 0;
};

// No pixels, only a size; its bitmap's contents are whatever the memory holds.
class TGLBlankImage : public TGLTextureImage {
public:
  static const TGLTextureImageClassInfo ClassInfo;

  explicit TGLBlankImage(TGLTexture* AOwner);
  ~TGLBlankImage() override;
  TGLTextureImageClass ImageClass() const override { return &ClassInfo; }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // A changed value is stored (at least 1) and the image invalidated.
  void SetWidth(int value);
  void SetHeight(int value);

  TGLBitmap32* AcquireBitmap32(GLenum target) override;
  void ReleaseBitmap32() override;
  // "[BlankImage]" with Width= and Height= lines (CR LF, no final line end).
  void SaveToFile(const std::string& fileName) override;
  // Reads Width and Height back as they stand; a missing file is an assertion failure
  // "Could not open file: <name>".
  void LoadFromFile(const std::string& fileName) override;
  // From a blank image: its size; other sources raise EConvertError.
  void Assign(const TPersistent* Source) override;

private:
  std::unique_ptr<TGLBitmap32> bitmap_;
  int width_ = 256;
  int height_ = 256;
};

// An image whose pixels come from one platform picture.
class TGLPictureImage : public TGLTextureImage {
public:
  explicit TGLPictureImage(TGLTexture* AOwner);
  ~TGLPictureImage() override;

  // Created on first access; its changes invalidate the image.
  TPicture* Picture();
  bool HasPicture() const { return picture_ != nullptr; }

  int Width() const override;
  int Height() const override;

  // The picture's pixels, converted on first call and kept until ReleaseBitmap32.
  TGLBitmap32* AcquireBitmap32(GLenum target) override;
  void ReleaseBitmap32() override;

  // From a persistent image: its picture. From a platform graphic or picture: that image.
  // From a TGLBitmap32: its pixels as a 32-bit platform bitmap. Anything else raises
  // EConvertError.
  void Assign(const TPersistent* Source) override;

protected:
  // Converts the picture without letting the conversion signal a change.
  TGLBitmap32* ConvertPicture();
  void ClearPictureQuietly();

private:
  std::unique_ptr<TPicture> picture_;
  std::unique_ptr<TGLBitmap32> bitmap_;
};

// A picture stored with the scene.
class TGLPersistentImage : public TGLPictureImage {
public:
  static const TGLTextureImageClassInfo ClassInfo;

  using TGLPictureImage::TGLPictureImage;
  TGLTextureImageClass ImageClass() const override { return &ClassInfo; }

  // The owned picture is assigned from the value.
  void SetPicture(const TPicture* value);

  // Loads the picture (decoder by extension) after the file-name hook; a missing file
  // empties the picture and raises ETexture "Could not open file: <fileName>".
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) override;
};

// A picture file read each time the pixels are needed.
class TGLPicFileImage : public TGLPictureImage {
public:
  static const TGLTextureImageClassInfo ClassInfo;

  using TGLPictureImage::TGLPictureImage;
  TGLTextureImageClass ImageClass() const override { return &ClassInfo; }

  const std::string& PictureFileName() const { return pictureFileName_; }
  // A changed name is stored, re-arms the missing-file warning and invalidates the image.
  void SetPictureFileName(const std::string& value);
  bool AlreadyWarned() const { return alreadyWarned_; }

  // Reads the file (after the file-name hook) into the picture, converts it and empties the
  // picture again. A missing file gives no pixels and, once per name, an assertion failure
  // "Could not open file: <PictureFileName>".
  TGLBitmap32* AcquireBitmap32(GLenum target) override;
  // Empties the picture, then drops the pixels and signals.
  void Invalidate() override;
  // Writes PictureFileName as the file's whole content.
  void SaveToFile(const std::string& fileName) override;
  // A small text file (under 512 bytes, no NUL) names the picture file; any other file (or
  // one that cannot be read as such) is the picture file itself.
  void LoadFromFile(const std::string& fileName) override;
  // From a picture-file image: only the file name; other sources as TGLPictureImage.
  void Assign(const TPersistent* Source) override;

private:
  std::string pictureFileName_;
  bool alreadyWarned_ = false;
};

// Six face pictures of a cube map, indexed 0 to 5: +X, -X, +Y, -Y, +Z, -Z.
class TGLCubeMapImage : public TGLTextureImage {
public:
  static const TGLTextureImageClassInfo ClassInfo;
  static constexpr int cFaceCount = 6;

  explicit TGLCubeMapImage(TGLTexture* AOwner);
  ~TGLCubeMapImage() override;
  TGLTextureImageClass ImageClass() const override { return &ClassInfo; }

  // Face 0's size.
  int Width() const override;
  int Height() const override;

  TPicture* Pictures(int face) const { return pictures_.at(static_cast<std::size_t>(face)).get(); }
  TPicture* PicturePX() const { return Pictures(0); }
  TPicture* PictureNX() const { return Pictures(1); }
  TPicture* PicturePY() const { return Pictures(2); }
  TPicture* PictureNY() const { return Pictures(3); }
  TPicture* PicturePZ() const { return Pictures(4); }
  TPicture* PictureNZ() const { return Pictures(5); }
  // Each assigns the value into the face picture.
  void SetPictures(int face, const TPicture* value);
  void SetPicturePX(const TPicture* value) { SetPictures(0, value); }
  void SetPictureNX(const TPicture* value) { SetPictures(1, value); }
  void SetPicturePY(const TPicture* value) { SetPictures(2, value); }
  void SetPictureNY(const TPicture* value) { SetPictures(3, value); }
  void SetPicturePZ(const TPicture* value) { SetPictures(4, value); }
  void SetPictureNZ(const TPicture* value) { SetPictures(5, value); }

  // The face of a GL_TEXTURE_CUBE_MAP_*_ARB target (face 0 for any other value).
  static int FaceOfTarget(GLenum target);

  // A fresh bitmap of the target's face, top row first, replacing the previous one.
  TGLBitmap32* AcquireBitmap32(GLenum target) override;
  void ReleaseBitmap32() override;
  // The version number 256 (2 bytes, little-endian), then the six faces as BMP streams.
  void SaveToFile(const std::string& fileName) override;
  // Reads what SaveToFile writes; another version is an assertion failure.
  void LoadFromFile(const std::string& fileName) override;
  // From a cube-map image: the six faces; other sources raise EConvertError.
  void Assign(const TPersistent* Source) override;

private:
  std::array<std::unique_ptr<TPicture>, cFaceCount> pictures_;
  std::unique_ptr<TGLBitmap32> bitmap_;
};

}  // namespace WaterBasin
