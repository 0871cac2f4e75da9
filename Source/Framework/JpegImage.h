// JPEG images, decoded with libjpeg(-turbo) when they are loaded.
//
// The image keeps the file's bytes (saving writes them back unchanged) and the decoded
// pixels as a pf24bit bitmap (grey images as grey RGB), which is what drawing and assigning
// to a bitmap use. Every decoder error, corrupt scan data (which libjpeg itself only warns
// about), scans that stop before every coefficient is coded (a multi-scan file cut short), a
// declared size that the file's scan data cannot encode, more scans than a bounded decoding
// work allows and a file larger than MaxPictureFileBytes raise EJPEG; libjpeg's own handler,
// which would end the process, is never used.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Bitmaps.h"
#include "Pictures.h"

namespace WaterBasin {

// A JPEG file that cannot be decoded: "JPEG error: <decoder's message>".
class EJPEG : public EInvalidGraphic {
public:
  using EInvalidGraphic::EInvalidGraphic;
};

class TJPEGImage : public TGraphic {
public:
  TJPEGImage() = default;

  int Width() const override { return bitmap_->Width(); }
  int Height() const override { return bitmap_->Height(); }

  // The decoded pixels.
  const TBitmap& Bitmap() const { return *bitmap_; }

  // Decodes JPEG bytes; on error raises EJPEG and keeps the image as it was. Grey and colour
  // (YCbCr, RGB) images are read; CMYK images are not.
  void LoadFromBytes(std::span<const std::uint8_t> data);
  // Reads the rest of the stream (at most MaxPictureFileBytes) as one JPEG file.
  void LoadFromStream(std::istream& stream) override;
  // Writes the bytes the image was loaded from; an empty image raises EInvalidGraphic.
  void SaveToStream(std::ostream& stream) const override;

  void Draw(TBitmapCanvas& canvas, const TRect& rect) const override;
  std::unique_ptr<TGraphic> Clone() const override;

  // From another JPEG image: a copy; nullptr empties the image.
  void Assign(const TPersistent* Source) override;

private:
  // Decodes the file's bytes and keeps them.
  void Load(std::vector<std::uint8_t> data);

  std::vector<std::uint8_t> data_;
  std::unique_ptr<TBitmap> bitmap_ = std::make_unique<TBitmap>();
};

}  // namespace WaterBasin
