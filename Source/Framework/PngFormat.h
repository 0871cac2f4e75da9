// Writing bitmaps as PNG files (libpng): pf24bit bitmaps become 8-bit RGB images, pf32bit
// bitmaps 8-bit RGBA images with their alpha; rows from the top, no gamma or colour-space
// chunk. PNG files are read by TPngImage (PngImage.h).
#pragma once

#include <iosfwd>
#include <string>

namespace WaterBasin {

class TBitmap;

// Writes the bitmap as one PNG image at the stream's position. An empty bitmap raises
// EInvalidGraphic, a failing stream EWriteError; nothing is written in either case.
void SaveBitmapAsPng(const TBitmap& bitmap, std::ostream& stream);
// The same into a file, created or truncated; one that cannot be created raises
// EFCreateError naming it. An empty bitmap is refused before the file is touched.
void SaveBitmapAsPngFile(const TBitmap& bitmap, const std::string& fileName);

}  // namespace WaterBasin
