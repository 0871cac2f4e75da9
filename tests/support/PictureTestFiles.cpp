/*
 * Builds, decodes and edits BMP, PNG and JPEG files as byte vectors, including files whose headers
 * disagree with their contents. BMP fields are laid down one by one, while PNG and JPEG data come
 * from libpng and libjpeg and can then be altered by functions that walk the chunks or segments.
 * Those that look for a chunk, frame header or scan to change throw when it is missing. Only the
 * last functions and the scratch folder touch the file system.
 */
#include "PictureTestFiles.h"

#include <png.h>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace WaterBasin::Testing {

namespace {

// Little-endian, as BMP fields are; bits above the low 16 are dropped.
void Put16(TBytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(TBytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Overwrites four bytes that must already be there, lowest first: 0x01020304 becomes 04 03 02 01.
void Set32(TBytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// Writes the 14-byte file header, the info header, masks, palette and pixels in that order, and
// fills in the two fields that depend on sizes once these are known. Nothing is checked against
// anything else, so the layout may describe an inconsistent file.
TBytes BuildBmp(const TBmpLayout& s) {
  TBytes out{'B', 'M'};
  Put32(out, 0);  // file size, set below
  Put32(out, 0);
  Put32(out, 0);  // pixel offset, set below
  Put32(out, s.headerSize);
  // The 12-byte header stores width and height in 16 bits and ends after the bit count, so
  // compression, colour count and masks from the layout are not written for it.
  if (s.headerSize == 12) {
    Put16(out, static_cast<std::uint32_t>(s.width));
    Put16(out, static_cast<std::uint32_t>(s.height));
    Put16(out, s.planes);
    Put16(out, s.bitCount);
  } else {
    Put32(out, static_cast<std::uint32_t>(s.width));
    Put32(out, static_cast<std::uint32_t>(s.height));
    Put16(out, s.planes);
    Put16(out, s.bitCount);
    Put32(out, s.compression);
    Put32(out, 0);  // image size
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, s.colorsUsed);
    Put32(out, 0);
    // With a 40-byte header the masks follow the header and push the palette back; with a longer
    // one they are part of it and count towards its size.
    if (s.headerSize > 40 || !s.masks.empty()) {
      for (std::uint32_t mask : s.masks) Put32(out, mask);
    }
    // Longer headers: the rest is zero (colour space fields).
    while (out.size() < 14 + static_cast<std::size_t>(s.headerSize)) out.push_back(0);
  }
  out.insert(out.end(), s.palette.begin(), s.palette.end());
  // Must run before the pixels are appended, because the current size is then where they start: 14
  // + 40 = 54 for a 40-byte header without masks or palette. A pixelOffset in the layout replaces
  // the computed value.
  Set32(out, 10, s.pixelOffset.value_or(static_cast<std::uint32_t>(out.size())));
  out.insert(out.end(), s.pixels.begin(), s.pixels.end());
  Set32(out, 2, s.fileSize.value_or(static_cast<std::uint32_t>(out.size())));
  return out;
}

std::optional<TDecodedPng> DecodePng(const TBytes& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return std::nullopt;
  TDecodedPng decoded;
  decoded.Width = static_cast<int>(image.width);
  decoded.Height = static_cast<int>(image.height);
  // Read before the format is replaced below, since it describes the file and not the RGBA output.
  decoded.HasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  // The size macro uses the format just set, so this is width * height * 4 bytes. The row stride
  // of 0 passed below means tightly packed rows.
  decoded.Rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.Rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return decoded;
}

namespace {

// The vector is the pointer that EncodePng handed to png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<TBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given explicitly because libpng's default flush would treat the vector pointer as a FILE*.
void NoFlush(png_structp) {}

// libpng's errors jump back here: nothing with a destructor lives in this frame.
bool WritePng(png_structp png, png_infop info, const TPngLayout& layout, std::vector<png_color>& palette,
              png_bytepp rows) {
  // A libpng error in any call below returns here a second time and yields false; the caller owns
  // png, info and the vectors, and so cleans up on both paths.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
               layout.bitDepth, layout.colorType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!layout.paletteAlpha.empty())
    png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
  if (!layout.transparentColour.empty()) {
    png_color_16 colour{};
    // One value is a grey level; otherwise at least three are needed, read as red, green and blue.
    if (layout.transparentColour.size() == 1) {
      colour.gray = layout.transparentColour[0];
    } else {
      colour.red = layout.transparentColour[0];
      colour.green = layout.transparentColour[1];
      colour.blue = layout.transparentColour[2];
    }
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

std::uint32_t Big32(const TBytes& file, std::size_t at) {
  return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 |
         file[at + 3];
}

// Offset of the first chunk of `type` (at its length field), or nullopt.
std::optional<std::size_t> FindPngChunk(const TBytes& file, const char* type) {
  // Starts after the 8-byte signature. A chunk takes 12 bytes (length, type, CRC) plus its data,
  // so an IHDR with 13 data bytes at offset 8 puts the next chunk at 33.
  for (std::size_t at = 8; at + 12 <= file.size(); at += 12 + Big32(file, at))
    if (std::memcmp(file.data() + at + 4, type, 4) == 0) return at;
  return std::nullopt;
}

}  // namespace

// The samples are rows already packed to the bit depth, each starting on a byte boundary, and
// their total must match the image exactly.
TBytes EncodePng(const TPngLayout& layout) {
  const int channels = layout.colorType == 2 ? 3 : layout.colorType == 4 ? 2 : layout.colorType == 6 ? 4 : 1;
  // Rounded up to whole bytes: three 4-bit palette pixels are 12 bits, and (12 + 7) / 8 gives 2.
  const std::size_t rowBytes = (static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(channels * layout.bitDepth) + 7) / 8;
  if (layout.samples.size() != rowBytes * static_cast<std::size_t>(layout.height))
    throw std::invalid_argument("EncodePng: the samples do not fill the image");
  std::vector<png_bytep> rows;
  for (int y = 0; y < layout.height; ++y)
    rows.push_back(const_cast<png_bytep>(layout.samples.data()) + static_cast<std::size_t>(y) * rowBytes);
  std::vector<png_color> palette;
  // Palette bytes come in threes; a trailing incomplete entry is ignored.
  for (std::size_t i = 0; i + 2 < layout.palette.size(); i += 3)
    palette.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  TBytes out;
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  const bool written = WritePng(png, info, layout, palette, rows.data());
  // Freed before the result is tested, so the throw below does not leak the writer.
  png_destroy_write_struct(&png, &info);
  if (!written) throw std::invalid_argument("EncodePng: libpng refused the layout");
  return out;
}

// Replaces the first chunk of the type with one carrying `data`, with a matching length and CRC;
// later chunks of the same type stay as they are.
TBytes WithPngChunk(TBytes file, const char* type, const TBytes& data) {
  const std::optional<std::size_t> at = FindPngChunk(file, type);
  if (!at) throw std::invalid_argument(std::string("WithPngChunk: no chunk ") + type);
  const std::size_t length = Big32(file, *at);
  TBytes chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(data.size() >> shift));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length field, hence the 4 bytes skipped.
  const auto crc = static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4)));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(*at),
             file.begin() + static_cast<std::ptrdiff_t>(*at + 12 + length));
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(*at), chunk.begin(), chunk.end());
  return file;
}

// Returns the data alone, without length, type and CRC. An absent chunk and one without data both
// give an empty result.
TBytes PngChunk(const TBytes& file, const char* type) {
  const std::optional<std::size_t> at = FindPngChunk(file, type);
  if (!at) return {};
  const auto begin = file.begin() + static_cast<std::ptrdiff_t>(*at + 8);
  return TBytes(begin, begin + Big32(file, *at));
}

namespace {

// How EncodeJpegRows codes the pixels: the quality, and a scan script of its own (none:
// libjpeg's default sequential scans), progressive or not.
struct TJpegCoding {
  int quality = 100;
  const std::vector<jpeg_scan_info>* scans = nullptr;
  bool progressive = false;
};

// Encodes width x height pixels whose rows `rowAt` hands out from the top.
template <class RowAt>
TBytes EncodeJpegRows(int width, int height, int components, J_COLOR_SPACE colorSpace,
                      const TJpegCoding& coding, RowAt rowAt) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = colorSpace;
  // Needs in_color_space to be set already, and resets quality, sampling and scans, so all of
  // these are chosen after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, coding.quality, TRUE);
  // Full resolution for each component; libjpeg's default would halve the chroma of a colour
  // picture in both directions.
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (coding.scans != nullptr) {
    info.scan_info = coding.scans->data();
    info.num_scans = static_cast<int>(coding.scans->size());
    info.progressive_mode = coding.progressive ? TRUE : FALSE;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The row need only stay valid until jpeg_write_scanlines returns, which lets callers hand out
    // one buffer again and again.
    JSAMPROW row = const_cast<JSAMPROW>(rowAt(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // libjpeg allocated the buffer with malloc and leaves it to the caller even after the destroy
  // call, so it is copied and then freed.
  TBytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace

TBytes EncodeJpeg(int width, int height, int components, J_COLOR_SPACE colorSpace, const TBytes& pixels) {
  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
  return EncodeJpegRows(width, height, components, colorSpace, {},
                        [&](JDIMENSION y) { return pixels.data() + static_cast<std::size_t>(y) * stride; });
}

TBytes EncodeFlatJpeg(int width, int height) {
  const TBytes row(static_cast<std::size_t>(width), 128);
  return EncodeJpegRows(width, height, 1, JCS_GRAYSCALE, {}, [&](JDIMENSION) { return row.data(); });
}

// Changes only the size in the frame header and leaves the coded data alone, so the declared size
// can differ from what was encoded. A width of 300 is stored as 01 2C.
TBytes WithDeclaredSize(TBytes jpeg, int width, int height) {
  // Segments after the start-of-image marker: FF, marker, 2-byte big-endian length.
  std::size_t at = 2;
  while (at + 9 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    if (marker >= 0xC0 && marker <= 0xC2) {
      // Frame header: length (2), precision (1), height (2), width (2).
      jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[at + 6] = static_cast<std::uint8_t>(height);
      jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[at + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
    // The segment length counts its own two bytes but not the marker, hence the extra 2.
    at += 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  throw std::runtime_error("test: no frame header in the JPEG");
}

TBytes EncodeScannedJpeg(int width, int height, int components, const std::vector<jpeg_scan_info>& scans,
                         bool progressive) {
  // Busy pixels, so that every scan has coefficients to code.
  TBytes row(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
  return EncodeJpegRows(width, height, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                        {.quality = 90, .scans = &scans, .progressive = progressive}, [&](JDIMENSION line) {
                          const auto y = static_cast<int>(line);
                          for (std::size_t i = 0; i < row.size(); ++i)
                            row[i] = static_cast<std::uint8_t>(
                                (static_cast<int>(i) * 37 + y * 11 + (static_cast<int>(i) ^ y) * 5) & 0xFF);
                          return row.data();
                        });
}

// Makes a progressive script of exactly `count` scans: one for the DC coefficient, one for each of
// the 63 AC coefficients, and one refinement for each of the first count - 64 of them. A count of
// 70 gives 1 + 63 + 6.
std::vector<jpeg_scan_info> GreyProgression(int count) {
  if (count < 64 || count > 127) throw std::runtime_error("test: a grey progression has 64 to 127 scans");
  const int stepped = count - 64;
  std::vector<jpeg_scan_info> scans;
  scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
  // The first `stepped` coefficients are sent without their lowest bit, which the loop below adds
  // in a second scan; that scan has to come after the first one.
  for (int k = 1; k < 64; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 0, k <= stepped ? 1 : 0});
  for (int k = 1; k <= stepped; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 1, 0});
  return scans;
}

// Keeps the first `scans` scans and ends the file properly after them. Tables standing between the
// last kept scan and the next one are kept too.
TBytes CutAfterScans(const TBytes& jpeg, int scans) {
  // Segments by their length; scan data runs to the next marker that is not a stuffed byte
  // or a restart marker.
  std::size_t at = 2;
  int seen = 0;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    // The counter still holds the number of earlier scans when compared, so with scans = 2 the cut
    // falls just before the third scan header.
    if (marker == 0xDA && seen++ == scans) {
      TBytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
      out.push_back(0xFF);
      out.push_back(0xD9);
      return out;
    }
    if (marker == 0xD9) break;
    at += 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    if (marker != 0xDA) continue;
    // Scan data has no length field. FF 00 is a coded FF byte and FF D0 to FF D7 are restart
    // markers, so neither ends the scan.
    while (at + 1 < jpeg.size() &&
           !(jpeg[at] == 0xFF && jpeg[at + 1] != 0x00 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)))
      ++at;
  }
  throw std::runtime_error("test: the JPEG has no more than " + std::to_string(scans) + " scans");
}

// Inserts comment segments right after the start-of-image marker. `bytes` counts only the filler,
// not the 4 header bytes that each segment adds.
TBytes WithComments(const TBytes& jpeg, std::size_t bytes) {
  TBytes out(jpeg.begin(), jpeg.begin() + 2);
  while (bytes > 0) {
    // The 16-bit length includes itself, so 65535 - 2 is the most one segment holds; 70000 bytes
    // become segments of 65533 and 4467.
    const std::size_t length = std::min<std::size_t>(bytes, 65533);
    out.insert(out.end(), {0xFF, 0xFE, static_cast<std::uint8_t>((length + 2) >> 8),
                           static_cast<std::uint8_t>(length + 2)});
    out.insert(out.end(), length, 'c');
    bytes -= length;
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

void WriteBytes(const std::filesystem::path& path, const TBytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also shows up here, since writing to an unopened stream leaves it in the failed
  // state.
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

// Does not throw for a file that cannot be opened: the result is then empty, just as for an empty
// file.
TBytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TScratchFolder::TScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "wbpictures-XXXXXX").string();
  // mkdtemp creates the folder and replaces the X characters in `pattern` itself, so path_ is
  // taken from it afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

TScratchFolder::~TScratchFolder() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace WaterBasin::Testing
