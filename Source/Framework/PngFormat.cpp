// Saving bitmaps as PNG files with libpng.
#include "PngFormat.h"

#include <png.h>

#include <ostream>
#include <vector>

#include "Bitmaps.h"
#include "Streams.h"

namespace WaterBasin {

namespace {

// The encoded file in memory: libpng's simplified writer reports its errors by return value,
// so no error crosses its C frames as an exception.
std::vector<png_byte> EncodePng(const TBitmap& bitmap) {
  if (bitmap.Empty()) throw EInvalidGraphic("Cannot save an empty bitmap as PNG");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bitmap.Width());
  image.height = static_cast<png_uint_32>(bitmap.Height());
  image.format = bitmap.PixelFormat() == pf32bit ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  // Rows are read at the bitmap's own distance between scan lines.
  const png_int_32 stride =
      bitmap.Height() > 1
          ? static_cast<png_int_32>(bitmap.ScanLine(1) - bitmap.ScanLine(0))
          : static_cast<png_int_32>(bitmap.Width() * bitmap.BytesPerPixel());
  // One pass into a buffer of the largest size the image can take.
  std::vector<png_byte> encoded(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = encoded.size();
  if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, bitmap.ScanLine(0), stride,
                                 nullptr)) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw EInvalidGraphic("Cannot encode the bitmap as PNG: " + reason);
  }
  encoded.resize(size);
  return encoded;
}

}  // namespace

void SaveBitmapAsPng(const TBitmap& bitmap, std::ostream& stream) {
  const std::vector<png_byte> encoded = EncodePng(bitmap);
  stream.write(reinterpret_cast<const char*>(encoded.data()),
               static_cast<std::streamsize>(encoded.size()));
  CheckWritten(stream);
}

void SaveBitmapAsPngFile(const TBitmap& bitmap, const std::string& fileName) {
  const std::vector<png_byte> encoded = EncodePng(bitmap);
  std::ofstream stream = CreateFileForWriting(fileName);
  stream.write(reinterpret_cast<const char*>(encoded.data()),
               static_cast<std::streamsize>(encoded.size()));
  stream.flush();
  CheckWritten(stream);
}

}  // namespace WaterBasin
