// PNG images, decoded with libpng when they are loaded.
//
// The image keeps the file's bytes (saving writes them back unchanged) and the decoded
// pixels as a bitmap, which is what drawing and assigning to a bitmap use: pf24bit (B, G, R)
// for an image without transparency, pf32bit (B, G, R, A) for one with an alpha channel or a
// transparency chunk. Every colour type and bit depth is read: grey, grey with alpha,
// palette, RGB and RGBA, 1 to 16 bits per sample, interlaced or not. Samples are taken as
// stored (16 bits scaled to 8, grey copied to R, G and B); no gamma or colour-space chunk
// changes them.
//
// The size in the header is checked before anything is allocated: both sides within what
// LoadableImageSize allows, and no more pixel data than the file's bytes can inflate to. A
// truncated, corrupt or unsupported file, a bad checksum on a critical chunk and a file
// larger than MaxPictureFileBytes raise EPNG; libpng's own handlers, which would print or end
// the process, are never used.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Bitmaps.h"
#include "Pictures.h"

namespace WaterBasin {

// A PNG file that cannot be decoded: "PNG error: <what is wrong>".
class EPNG : public EInvalidGraphic {
public:
  using EInvalidGraphic::EInvalidGraphic;
};

class TPngImage : public TGraphic {
public:
  TPngImage() = default;

  int Width() const override { return bitmap_.Width(); }
  int Height() const override { return bitmap_.Height(); }

  // The decoded pixels.
  const TBitmap& Bitmap() const { return bitmap_; }

  // Decodes PNG bytes; on error raises EPNG and keeps the image as it was.
  void LoadFromBytes(std::span<const std::uint8_t> data);
  // Reads the rest of the stream (at most MaxPictureFileBytes) as one PNG file.
  void LoadFromStream(std::istream& stream) override;
  // Writes the bytes the image was loaded from; an empty image raises EInvalidGraphic.
  void SaveToStream(std::ostream& stream) const override;

  void Draw(TBitmapCanvas& canvas, const TRect& rect) const override;
  std::unique_ptr<TGraphic> Clone() const override;

  // From another PNG image: a copy; nullptr empties the image.
  void Assign(const TPersistent* Source) override;

private:
  std::vector<std::uint8_t> data_;
  TBitmap bitmap_;
};

}  // namespace WaterBasin
