// Reading and writing the BMP file format.
//
// The reader checks every header field that decides how much is read or allocated before it
// allocates anything, and never reads past the bytes the file header claims or the stream
// holds: a truncated, corrupt or unsupported file raises EInvalidGraphic with a message that
// says what is wrong. Read are: the info header (40 bytes) and its longer versions (52,
// 56, 108, 124 bytes) and the OS/2 core header (12 bytes); 1, 4 and 8 bits per pixel with a
// palette, 24 bits, and 32 bits uncompressed or with bit-field masks; bottom-up and top-down
// rows. Not read: RLE, 16-bit and embedded JPEG/PNG pixels (reported as unsupported). Fields
// that do not change the pixels (image size, resolution, important colours) are not checked.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

namespace WaterBasin {

// The largest bitmap the framework makes: sides up to 32768 pixels and at most 2^26 pixels
// in all (256 MB at 32 bits), so that a header cannot ask for an absurd allocation.
constexpr int MaxBitmapSide = 32768;
constexpr std::int64_t MaxBitmapPixels = std::int64_t{1} << 26;

// Whether an image of this size is read from a file: both sides positive and the limits above
// holding also for the copy whose width is rounded up to a multiple of 4, which is what
// textures are made from. An image beyond that fails when its file is read, naming the file,
// rather than at its first use.
constexpr bool LoadableImageSize(std::int64_t width, std::int64_t height) {
  const std::int64_t paddedWidth = (width + 3) / 4 * 4;
  return width > 0 && height > 0 && paddedWidth <= MaxBitmapSide && height <= MaxBitmapSide &&
         paddedWidth * height <= MaxBitmapPixels;
}

// Pixels of a BMP image: rows from the top, tightly packed, B, G, R per pixel for
// BytesPerPixel 3 and B, G, R, A for 4. Indexed files are expanded to 3 bytes per pixel;
// 32-bit files keep 4 (uncompressed ones keep their fourth byte as it is stored, files with
// bit-field masks take alpha from the alpha mask, or 255 without one).
struct TBmpImage {
  int Width = 0;
  int Height = 0;
  int BytesPerPixel = 3;
  std::vector<std::uint8_t> Pixels;
};

// Decodes one complete BMP file held in memory (bytes after the size in its file header are
// ignored). Raises EInvalidGraphic.
TBmpImage DecodeBmp(std::span<const std::uint8_t> data);

// Reads one BMP from the stream's current position and leaves the stream after the number of
// bytes its file header gives as the file size, so that several BMPs can follow each other in
// a stream. Only the headers and the pixel data are read; the rest is sought over where the
// stream can seek. A file size field above MaxPictureFileBytes is refused before anything
// more is read. Raises EInvalidGraphic, also when the stream ends early.
TBmpImage ReadBmp(std::istream& stream);

// Writes an uncompressed bottom-up BMP with the 40-byte header from pixels laid out as in
// TBmpImage: 24 bits per pixel for bytesPerPixel 3, 32 bits for 4 (the fourth byte kept).
// An empty image raises EInvalidGraphic.
void WriteBmp(std::ostream& stream, int width, int height, int bytesPerPixel,
              std::span<const std::uint8_t> pixels);

}  // namespace WaterBasin
