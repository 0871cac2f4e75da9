// A tightly packed RGBA image in memory, the form in which texture images hand their pixels
// to the texture: made from a platform picture, post-processed (alpha generation,
// brightness, gamma, normal map) and uploaded with power-of-two sizing and mipmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Framework/Classes.h"
#include "GLTextureTypes.h"
#include "../Base/OpenGL1x.h"

namespace WaterBasin {

class TBitmap;

// One pixel of a TGLBitmap32, in memory order.
struct TGLPixel32 {
  std::uint8_t R, G, B, A;
};

// B, G, R (3 bytes a pixel) to R, G, B, 255.
void Bgr24RowToRgba(const std::uint8_t* source, TGLPixel32* dest, int pixelCount);
// B, G, R, A to R, G, B, A.
void Bgra32RowToRgba(const std::uint8_t* source, TGLPixel32* dest, int pixelCount);

class TGLBitmap32 : public TPersistent {
public:
  TGLBitmap32() = default;

  // Row order after a conversion from a picture: by default memory row i holds picture row
  // Height-1-i (the bottom row first: OpenGL's t = 0 at the picture's bottom); with
  // VerticalReverseOnAssign memory row i holds picture row i (cube faces are made so).
  bool VerticalReverseOnAssign() const { return verticalReverseOnAssign_; }
  void SetVerticalReverseOnAssign(bool value) { verticalReverseOnAssign_ = value; }

  // Width*Height pixels of R, G, B, A, rows of Width pixels back to back, memory row 0
  // first; null when there is no data.
  std::uint8_t* Data() { return data_.empty() ? nullptr : data_.data(); }
  const std::uint8_t* Data() const { return data_.empty() ? nullptr : data_.data(); }
  TGLPixel32* Pixels() { return reinterpret_cast<TGLPixel32*>(Data()); }
  const TGLPixel32* Pixels() const { return reinterpret_cast<const TGLPixel32*>(Data()); }
  int DataSize() const { return static_cast<int>(data_.size()); }
  // The pixel at (x, y) of memory row y.
  const TGLPixel32& Pixel(int x, int y) const { return Pixels()[static_cast<std::size_t>(y) * width_ + x]; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // A width that is not a multiple of 4 is rounded up to the next one (OpenGL's default
  // row alignment and the converters expect it); the data is resized to the new size
  // without rearranging the bytes. A negative size, or one of more than MaxBitmapPixels
  // pixels at the rounded width (the most an image read from a file may have), is an
  // assertion failure that leaves the bitmap as it was.
  void SetWidth(int value);
  void SetHeight(int value);
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }

  // From nullptr: empty. From a TGLBitmap32: size and a copy of the data (the row-order flag
  // stays). From a platform bitmap whose width is a multiple of 4: converted directly. From
  // any other graphic: drawn onto a 24-bit bitmap of the graphic's height and of its width
  // rounded up to a multiple of 4 (stretched when the width had to grow), then converted.
  // Anything else raises EConvertError.
  void Assign(const TPersistent* Source) override;
  // The bitmap must be pf24bit (resp. pf32bit) with a width that is a multiple of 4.
  void AssignFrom24BitBitmap(const TBitmap& bitmap);
  void AssignFrom32BitBitmap(const TBitmap& bitmap);
  // A new pf32bit bitmap whose row r holds memory row Height-1-r.
  std::unique_ptr<TBitmap> To32BitBitmap() const;

  // Alpha and colour operations, over every pixel; nothing without data.
  void SetAlphaFromIntensity();                         // A := (R+G+B) div 3
  void SetAlphaTransparentForColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);  // A := 0 on that colour, else 255
  void SetAlphaToValue(std::uint8_t value);
  void InvertAlpha();                                   // A := 255 - A
  void SqrtAlphaFromIntensity();                        // A := sqrt(intensity/255)*255
  // R, G, B := min(255, round(value*factor)); a negative factor is an assertion failure.
  void BrightnessCorrection(float factor);
  // R, G, B := round(255*(value/255)^(1/gamma)) (exponent 10 below gamma 0.1); a gamma that
  // is not positive is an assertion failure.
  void GammaCorrection(float gamma);
  // Replaces the image by the normal map of its green channel read as heights; wrapAcross
  // and wrapAlong take the neighbours across the edges (meant for power-of-two sizes).
  void HeightToNormalMap(float scale, bool wrapAcross, bool wrapAlong);

  // Uploads level 0 (and the mipmaps a mipmapped minFilter needs) to `target` of the bound
  // texture, at the power-of-two size at or above the bitmap's (limited to
  // GL_MAX_TEXTURE_SIZE), scaled with gluScaleImage when the size differs. Gives the
  // uploaded size in texWidth and texHeight; nothing without data.
  void UploadToGL(GLenum target, TGLMinFilter minFilter, GLenum internalFormat, int& texWidth,
                  int& texHeight) const;

private:
  void Resize();
  // Raises an assertion failure for a size beyond the limits.
  static void CheckSize(std::int64_t width, std::int64_t height);
  void ConvertRows(const TBitmap& bitmap, bool thirtyTwoBit);

  std::vector<std::uint8_t> data_;
  int width_ = 0;
  int height_ = 0;
  bool verticalReverseOnAssign_ = false;
};

}  // namespace WaterBasin
