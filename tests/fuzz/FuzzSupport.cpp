/*
 * Reduces a graphic to plain values that compare with ==, so a snapshot taken before a load can be
 * checked against one taken after; a broken property ends the process.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "Framework/Bitmaps.h"
#include "Framework/JpegImage.h"
#include "Framework/PngImage.h"

namespace WaterBasin::Testing {

void FuzzFailure(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what.c_str());
  std::abort();
}

std::vector<std::uint8_t> BitmapPixels(const TBitmap& bitmap) {
  std::vector<std::uint8_t> pixels;
  // Widened before multiplying, so the product is not computed in int: 5 x 3 pixels at 3 bytes
  // give 15 per row, 45 in all.
  const auto rowBytes = static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.BytesPerPixel());
  pixels.reserve(rowBytes * static_cast<std::size_t>(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) pixels.insert(pixels.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + rowBytes);
  return pixels;
}

TGraphicSnapshot Snapshot(const TGraphic* graphic) {
  TGraphicSnapshot s;
  // The JPEG and PNG branches repoint this at the image's inner bitmap, so the code at the end
  // reads size and pixels for all three classes.
  const TBitmap* bitmap = dynamic_cast<const TBitmap*>(graphic);
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic)) {
    s.kind = "jpeg";
    bitmap = &jpeg->Bitmap();
    // An empty image is never asked to save; its saved bytes stay empty.
    if (!jpeg->Empty()) {
      std::ostringstream out;
      jpeg->SaveToStream(out);
      const std::string bytes = out.str();
      s.saved.assign(bytes.begin(), bytes.end());
    }
  } else if (const auto* png = dynamic_cast<const TPngImage*>(graphic)) {
    s.kind = "png";
    bitmap = &png->Bitmap();
    if (!png->Empty()) {
      std::ostringstream out;
      png->SaveToStream(out);
      const std::string bytes = out.str();
      s.saved.assign(bytes.begin(), bytes.end());
    }
  } else if (bitmap != nullptr) {
    s.kind = "bitmap";
  } else {
    // Null passes and yields "none" with zero sizes; any other class aborts rather than compare
    // equal by its kind alone.
    WB_FUZZ_CHECK(graphic == nullptr, "a graphic of an unexpected class");
    s.kind = "none";
    return s;
  }
  s.width = bitmap->Width();
  s.height = bitmap->Height();
  s.bytesPerPixel = bitmap->BytesPerPixel();
  s.pixels = BitmapPixels(*bitmap);
  return s;
}

}  // namespace WaterBasin::Testing
