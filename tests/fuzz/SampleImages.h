// Small images made in code: the fuzzers' seed files and the pictures they load over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace WaterBasin::Testing {

using TBytes = std::vector<std::uint8_t>;

// A pattern of width x height pixels, rows from the top, `channels` bytes per pixel; the
// variant shifts the pattern so that different images differ.
TBytes PatternPixels(int width, int height, int channels, unsigned variant);

// A BMP file, described by its header fields. Rows are written in file order (bottom-up
// for a positive height); every row is padded to four bytes.
struct TBmpLayout {
  std::uint32_t headerSize = 40;  // 12 (OS/2 core), 40, 52, 56, 108 or 124
  int width = 8;
  int height = 8;  // negative: top-down
  int bitCount = 24;
  std::uint32_t compression = 0;  // 0 uncompressed, 3 bit-field masks
  std::uint32_t colorsUsed = 0;   // palette entries; 0 means all 2^bitCount
  std::uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};  // R, G, B, A
  unsigned variant = 0;
  std::uint32_t fileSizeField = 0;  // the file size the header declares; 0: the real size
};
TBytes BuildBmp(const TBmpLayout& layout);

// A JPEG file of a pattern image encoded with libjpeg.
struct TJpegLayout {
  int width = 16;
  int height = 16;
  bool grey = false;
  bool progressive = false;
  int quality = 75;
  unsigned restartRows = 0;  // restart markers every so many MCU rows; 0 none
  unsigned variant = 0;
  bool componentScans = false;    // sequential, one scan per component
  bool coefficientScans = false;  // progressive, every AC coefficient in a scan of its own
  int keepScans = 0;              // > 0: cut after so many scans and closed with end-of-image
  std::size_t commentBytes = 0;   // comment segments of that many bytes after the start marker
};
TBytes EncodeJpeg(const TJpegLayout& layout);

// A PNG file of pattern samples written by libpng. Colour types: 0 grey, 2 RGB, 3 palette
// (every index of the bit depth has an entry), 4 grey and alpha, 6 RGBA.
struct TPngLayout {
  int width = 8;
  int height = 8;
  int colorType = 2;
  int bitDepth = 8;
  bool interlaced = false;
  bool transparency = false;  // a transparency chunk: palette alphas, or a transparent colour
  unsigned variant = 0;
};
TBytes EncodePng(const TPngLayout& layout);

}  // namespace WaterBasin::Testing
