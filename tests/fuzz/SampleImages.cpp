/*
 * Builds complete BMP, JPEG and PNG files in memory from layout structs, with all pixel data drawn
 * from one arithmetic pattern, so equal layouts give equal pictures. BMP files are assembled byte
 * by byte, while JPEG and PNG go through libjpeg and libpng. The JPEG result may then be edited as
 * bytes, first cut after some scans and then given comments. BMP and PNG take the pattern as raw
 * row bytes, padding and packed samples included; JPEG takes it as whole pixels. The functions
 * share no state, and each returns a buffer the caller owns.
 */
#include "SampleImages.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include <stdexcept>

#include <vector>

namespace WaterBasin::Testing {

// Dimensions must not be negative, since they are converted to size_t before the allocation. Each
// byte is a weighted sum of its position and the variant, kept to its low 8 bits: x = 1, y = 2, c
// = 0 with variant 3 gives 37 + 22 + 159 = 218.
TBytes PatternPixels(int width, int height, int channels, unsigned variant) {
  TBytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                static_cast<std::size_t>(channels));
  std::size_t i = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        pixels[i++] = static_cast<std::uint8_t>((x * 37 + y * 11 + c * 71 + static_cast<int>(variant) * 53) & 0xFF);
  return pixels;
}

namespace {

// Low byte first, as BMP stores numbers, with bits above 16 dropped: 0x1234 becomes 34 12.
void Put16(TBytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(TBytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFFu);
  Put16(out, v >> 16);
}

// The file cut before its scan number `scans` + 1 and closed with an end-of-image marker.
TBytes CutAfterScans(const TBytes& jpeg, int scans) {
  // Skips the two-byte start marker, which has no length field; the walk then goes from segment to
  // segment.
  std::size_t at = 2;
  int seen = 0;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9) {
    const std::uint8_t marker = jpeg[at + 1];
    // The count is compared before it is raised, so with scans = 1 the first scan passes and the
    // loop stops on the second scan's marker. Tables placed between the two are kept.
    if (marker == 0xDA && seen++ == scans) break;
    // The length is stored high byte first and counts its own two bytes but not the marker, hence
    // the extra 2.
    at += 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    // Scan data runs to the first marker that is not a stuffed byte or a restart marker.
    while (marker == 0xDA && at + 1 < jpeg.size() &&
           !(jpeg[at] == 0xFF && jpeg[at + 1] != 0x00 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)))
      ++at;
  }
  // The clamp covers a segment whose declared length runs past the end. If the file has no more
  // scans than asked for, the walk stops at its end marker, and appending that marker again gives
  // back the same file.
  TBytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(at, jpeg.size())));
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

TBytes WithComments(const TBytes& jpeg, std::size_t bytes) {
  TBytes out(jpeg.begin(), jpeg.begin() + 2);
  while (bytes > 0) {
    // The 16-bit length field includes its own two bytes, so 65535 - 2 is the most one segment can
    // hold; 70000 bytes become segments of 65533 and 4467.
    const std::size_t length = std::min<std::size_t>(bytes, 65533);
    // JPEG lengths go high byte first, so Put16 does not fit here: 300 bytes give a length of 302,
    // written 01 2E.
    out.insert(out.end(), {0xFF, 0xFE, static_cast<std::uint8_t>((length + 2) >> 8), static_cast<std::uint8_t>(length + 2)});
    out.insert(out.end(), length, 'c');
    bytes -= length;
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace

TBytes BuildBmp(const TBmpLayout& layout) {
  const bool core = layout.headerSize == 12;
  const bool indexed = layout.bitCount <= 8;
  // Only depths up to 8 have a palette. A nonzero colorsUsed is taken as it is, even if smaller
  // than the pixel values need.
  const std::uint32_t paletteCount =
      indexed ? (layout.colorsUsed != 0 ? layout.colorsUsed : 1u << layout.bitCount) : 0;
  const std::uint32_t entrySize = core ? 3 : 4;
  // A 40-byte header with bit fields is followed by the three colour masks.
  const std::uint32_t maskBytes = (layout.compression == 3 && layout.headerSize == 40) ? 12 : 0;
  // The 14 is the BMP file header. A 4-bit image with a full palette starts its pixels at 14 + 40
  // + 16 * 4 = 118.
  const std::uint32_t pixelOffset = 14 + layout.headerSize + maskBytes + paletteCount * entrySize;
  const int rows = layout.height < 0 ? -layout.height : layout.height;
  // Rounds the row up to whole 32-bit words, dividing before multiplying: 11 pixels of 1 bit give
  // 42 / 32 = 1 word, or 4 bytes.
  const std::uint32_t stride = static_cast<std::uint32_t>((layout.width * layout.bitCount + 31) / 32 * 4);
  const std::uint32_t fileSize = pixelOffset + stride * static_cast<std::uint32_t>(rows);

  TBytes out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, layout.fileSizeField != 0 ? layout.fileSizeField : fileSize);
  Put32(out, 0);
  Put32(out, pixelOffset);
  Put32(out, layout.headerSize);
  // The 12-byte header keeps the sizes in 16 bits and has no compression or palette count field.
  if (core) {
    Put16(out, static_cast<std::uint32_t>(layout.width));
    Put16(out, static_cast<std::uint32_t>(layout.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(layout.bitCount));
  } else {
    Put32(out, static_cast<std::uint32_t>(layout.width));
    // A negative height is written in two's complement, so -3 becomes 0xFFFFFFFD, which marks a
    // top-down image.
    Put32(out, static_cast<std::uint32_t>(layout.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(layout.bitCount));
    Put32(out, layout.compression);
    Put32(out, stride * static_cast<std::uint32_t>(rows));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, layout.colorsUsed);
    Put32(out, 0);
    // The longer headers hold the masks (red, green, blue, alpha) and then zeroes.
    std::uint32_t written = 40;
    // The header size decides how many masks fit: none at 40, three at 52, four from 56 on. They
    // are written whatever the compression is.
    for (int m = 0; m < 4 && written < layout.headerSize; ++m, written += 4) Put32(out, layout.masks[m]);
    for (; written < layout.headerSize; ++written) out.push_back(0);
  }
  if (maskBytes != 0)
    for (int m = 0; m < 3; ++m) Put32(out, layout.masks[m]);
  // Entries are stored blue, green, red, plus a zero byte except in the core format. The casts
  // wrap, so entry 20 has green 255 - 260, which is 251.
  for (std::uint32_t i = 0; i < paletteCount; ++i) {
    out.push_back(static_cast<std::uint8_t>(i * 17 + layout.variant));
    out.push_back(static_cast<std::uint8_t>(255 - i * 13));
    out.push_back(static_cast<std::uint8_t>(i * 29));
    if (!core) out.push_back(0);
  }
  // Asking for stride bytes per row fills the row padding with pattern bytes too, not zeroes.
  const TBytes data = PatternPixels(static_cast<int>(stride), rows, 1, layout.variant);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TBytes EncodeJpeg(const TJpegLayout& layout) {
  const int components = layout.grey ? 1 : 3;
  const TBytes pixels = PatternPixels(layout.width, layout.height, components, layout.variant);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The parameters are fixed and valid; libjpeg's own handler may end the process.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // With a null buffer and zero size, jpeg_mem_dest allocates the memory itself and leaves it to
  // the caller to free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(layout.width);
  info.image_height = static_cast<JDIMENSION>(layout.height);
  info.input_components = components;
  info.in_color_space = layout.grey ? JCS_GRAYSCALE : JCS_RGB;
  // Needs the input colour space set beforehand, and resets the other parameters, so quality,
  // progression and scans have to come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, layout.quality, TRUE);
  if (layout.progressive) jpeg_simple_progression(&info);
  std::vector<jpeg_scan_info> scans;
  if (layout.componentScans)
    for (int c = 0; c < components; ++c) scans.push_back({1, {c, 0, 0, 0}, 0, 63, 0, 0});
  // One DC scan covers all components, then each AC coefficient gets its own scan, as progressive
  // AC scans may hold only one component: 64 scans for grey, 1 + 3 * 63 = 190 for colour.
  if (layout.coefficientScans) {
    scans.push_back({components, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int c = 0; c < components; ++c)
      for (int k = 1; k < 64; ++k) scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
    info.progressive_mode = TRUE;
  }
  if (!scans.empty()) {
    // libjpeg keeps this pointer, so the vector must not grow or go away before compression is
    // done.
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  info.restart_in_rows = static_cast<int>(layout.restartRows);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + info.next_scanline * stride;
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the last bytes and stores the final buffer and size; both are unreliable before this
  // call.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  TBytes out(buffer, buffer + size);
  std::free(buffer);
  if (layout.keepScans > 0) out = CutAfterScans(out, layout.keepScans);
  if (layout.commentBytes > 0) out = WithComments(out, layout.commentBytes);
  return out;
}

namespace {

void AppendBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<TBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// There is nothing to flush, but a null callback would make libpng use its default, which treats
// the vector's address as a FILE.
void NoFlush(png_structp) {}

// libpng's errors jump back here: nothing with a destructor lives in this frame.
bool WritePng(png_structp png, png_infop info, const TPngLayout& layout, const std::vector<png_color>& palette,
              const TBytes& alphas, png_color_16* transparent, png_bytepp rows) {
  // Has to precede every libpng call that can fail: an error returns here a second time with a
  // nonzero value.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
               layout.bitDepth, layout.colorType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // Must follow the palette. Palette images pass one alpha per entry, other types a single colour
  // with a count of zero.
  if (!alphas.empty() || transparent != nullptr)
    png_set_tRNS(png, info, alphas.empty() ? nullptr : alphas.data(), static_cast<int>(alphas.size()), transparent);
  png_write_info(png, info);
  // Takes full-size rows even for interlaced images, as libpng picks out the pixels of each pass
  // itself.
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

TBytes EncodePng(const TPngLayout& layout) {
  const int channels = layout.colorType == 2 ? 3 : layout.colorType == 4 ? 2 : layout.colorType == 6 ? 4 : 1;
  // Rounds up to whole bytes for packed depths: 9 pixels of 1 bit give 16 / 8 = 2. Width and
  // height must be at least 1, because samples[0] is read further down.
  const int rowBytes = (layout.width * channels * layout.bitDepth + 7) / 8;
  const TBytes samples = PatternPixels(rowBytes, layout.height, 1, layout.variant);
  // The pointers lead into samples, which must keep its storage until the image is written.
  std::vector<png_bytep> rows;
  for (int y = 0; y < layout.height; ++y)
    rows.push_back(const_cast<png_bytep>(samples.data()) + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes));
  std::vector<png_color> palette;
  TBytes alphas;
  if (layout.colorType == 3) {
    const int entries = 1 << layout.bitDepth;
    for (int i = 0; i < entries; ++i) {
      palette.push_back({static_cast<png_byte>(i * 17 + static_cast<int>(layout.variant)),
                         static_cast<png_byte>(255 - i * 13), static_cast<png_byte>(i * 29)});
      if (layout.transparency) alphas.push_back(static_cast<png_byte>(i * 41));
    }
  }
  png_color_16 colour{};
  const int levels = 1 << layout.bitDepth;  // a transparent value must fit the depth
  colour.gray = colour.red = static_cast<png_uint_16>(samples[0] % levels);
  colour.green = colour.blue = static_cast<png_uint_16>(samples[samples.size() / 2] % levels);
  png_color_16* transparent = layout.transparency && layout.colorType != 3 ? &colour : nullptr;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  TBytes out;
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  const bool written = WritePng(png, info, layout, palette, alphas, transparent, rows.data());
  // Runs before the throw so that a refused layout frees libpng's structures too.
  png_destroy_write_struct(&png, &info);
  if (!written) throw std::invalid_argument("EncodePng: libpng refused the layout");
  return out;
}

}  // namespace WaterBasin::Testing
