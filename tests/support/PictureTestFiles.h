// Image files made in memory for the picture tests: BMP files with any header values
// (valid or not), JPEG files encoded with libjpeg, and a scratch folder for files on disk.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace WaterBasin::Testing {

using TBytes = std::vector<std::uint8_t>;

// The fields of a BMP file as written, so that a test can set any of them to a wrong value.
struct TBmpLayout {
  std::uint32_t headerSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  // Red, green, blue (and alpha) masks: after a 40-byte header, inside longer headers.
  std::vector<std::uint32_t> masks;
  TBytes palette;  // raw palette entries
  TBytes pixels;   // raw rows as stored in the file, padding included
  std::optional<std::uint32_t> fileSize;     // default: the real size
  std::optional<std::uint32_t> pixelOffset;  // default: right after the palette
};

TBytes BuildBmp(const TBmpLayout& layout);

// Encodes width x height pixels (rows from the top, `components` bytes per pixel in the
// given colour space) as a JPEG of quality 100 without chroma subsampling.
TBytes EncodeJpeg(int width, int height, int components, J_COLOR_SPACE colorSpace, const TBytes& pixels);
// A flat grey JPEG of any size, encoded row by row (no buffer of the whole image): as dense as
// real images get, about 85 pixels per byte.
TBytes EncodeFlatJpeg(int width, int height);
// The file with its frame header rewritten to declare width x height. Its scan data then covers
// only the first blocks and meets the end-of-image marker early: with a large declared size, a
// file of a few hundred bytes asking for hundreds of megabytes.
TBytes WithDeclaredSize(TBytes jpeg, int width, int height);

// A width x height JPEG with `components` components (grey or YCbCr) of a pattern that codes
// many coefficients, written in the scans given (libjpeg's scan script; progressive or a
// sequential file with one scan per component).
TBytes EncodeScannedJpeg(int width, int height, int components, const std::vector<jpeg_scan_info>& scans,
                         bool progressive);
// A legal progression of a grey image in `count` scans (64 to 127): the DC coefficient, then
// each AC coefficient on its own, the first count - 64 of them in two steps of precision.
std::vector<jpeg_scan_info> GreyProgression(int count);
// The file cut after its first `scans` scans and closed with an end-of-image marker.
TBytes CutAfterScans(const TBytes& jpeg, int scans);
// The file with comment segments of `bytes` bytes in all right after its start marker.
TBytes WithComments(const TBytes& jpeg, std::size_t bytes);

// A PNG file decoded by libpng into 8-bit RGBA (an RGB file gets alpha 255), rows from the
// top; nullopt when libpng rejects the bytes.
struct TDecodedPng {
  int Width = 0;
  int Height = 0;
  bool HasAlpha = false;  // the file itself stores alpha
  TBytes Rgba;
};
std::optional<TDecodedPng> DecodePng(const TBytes& file);

// A PNG file written by libpng from samples as they are stored: rows from the top, packed
// for the colour type and bit depth (samples below 8 bits from the high bits of each byte,
// 16-bit samples big-endian), without filter bytes. Colour types: 0 grey, 2 RGB, 3 palette,
// 4 grey and alpha, 6 RGBA.
struct TPngLayout {
  int width = 4;
  int height = 4;
  int colorType = 2;
  int bitDepth = 8;
  bool interlaced = false;
  TBytes samples{};
  TBytes palette{};                              // R, G, B per entry
  TBytes paletteAlpha{};                         // a transparency chunk for palette entries
  std::vector<std::uint16_t> transparentColour{};  // grey, or R, G, B: a transparency chunk
};
TBytes EncodePng(const TPngLayout& layout);
// The file with its first chunk of the given type replaced by one holding `data`, with the
// right checksum.
TBytes WithPngChunk(TBytes file, const char* type, const TBytes& data);
// The data of the first chunk of the given type; empty if there is none.
TBytes PngChunk(const TBytes& file, const char* type);

void WriteBytes(const std::filesystem::path& path, const TBytes& bytes);
TBytes ReadBytes(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TScratchFolder {
public:
  TScratchFolder();
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

}  // namespace WaterBasin::Testing
