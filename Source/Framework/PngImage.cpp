// PNG decoding with libpng, with every decoder error turned into an exception.
#include "PngImage.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "BmpFormat.h"
#include "Streams.h"

namespace WaterBasin {

namespace {

// libpng reports errors through an error function that must not return. It is C code, so an
// exception must not pass through its frames; instead the error function jumps back
// (png_longjmp) into the small functions below, which call libpng right after their setjmp
// and hold no object with a destructor. They answer false, and the C++ caller raises EPNG.
struct TPngDecoder {
  png_structp png;
  png_infop info;
  const png_byte* data;
  std::size_t size;
  std::size_t position;
  char message[256];
};

[[noreturn]] void ErrorExit(png_structp png, png_const_charp message) {
  auto* decoder = static_cast<TPngDecoder*>(png_get_error_ptr(png));
  std::snprintf(decoder->message, sizeof decoder->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings lose no pixel (an ancillary chunk with a bad checksum is dropped, for instance):
// they are not printed.
void IgnoreWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, std::size_t length) {
  auto* decoder = static_cast<TPngDecoder*>(png_get_io_ptr(png));
  if (length > decoder->size - decoder->position) png_error(png, "the file ends early");
  std::memcpy(out, decoder->data + decoder->position, length);
  decoder->position += length;
}

// Deflate, which holds a PNG's pixel data, expands one byte into at most 1032: a file holds
// at most that many bytes of (filtered) rows per byte of its own.
constexpr std::uint64_t MaxInflatedBytesPerFileByte = 1032;
// The most memory one ancillary chunk (text, colour profile) may take once inflated.
constexpr png_alloc_size_t MaxChunkBytes = 8u << 20;

struct THeader {
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int channels;  // as stored
  bool alpha;    // an alpha channel or a transparency chunk
  std::size_t outputRowBytes;
};

// Reads the chunks up to the pixel data and asks for B, G, R (and A) bytes of 8 bits.
bool ReadHeader(TPngDecoder& d, THeader& h) {
  if (setjmp(png_jmpbuf(d.png)) != 0) return false;
  png_read_info(d.png, d.info);
  h.width = png_get_image_width(d.png, d.info);
  h.height = png_get_image_height(d.png, d.info);
  h.bitDepth = png_get_bit_depth(d.png, d.info);
  h.channels = png_get_channels(d.png, d.info);
  const int colourType = png_get_color_type(d.png, d.info);
  h.alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(d.png, d.info, PNG_INFO_tRNS) != 0;
  png_set_expand(d.png);  // palette to RGB, grey below 8 bits to 8, transparency to alpha
  png_set_scale_16(d.png);
  png_set_gray_to_rgb(d.png);
  png_set_bgr(d.png);
  png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  h.outputRowBytes = png_get_rowbytes(d.png, d.info);
  return true;
}

// Decodes into the given rows and reads the chunks after the pixel data up to the end.
bool ReadPixels(TPngDecoder& d, png_bytepp rows) {
  if (setjmp(png_jmpbuf(d.png)) != 0) return false;
  png_read_image(d.png, rows);
  png_read_end(d.png, nullptr);
  return true;
}

// Frees libpng's memory however decoding ended.
struct TDecoderGuard {
  TPngDecoder& decoder;
  ~TDecoderGuard() {
    if (decoder.png != nullptr)
      png_destroy_read_struct(&decoder.png, decoder.info != nullptr ? &decoder.info : nullptr, nullptr);
  }
};

[[noreturn]] void RaisePng(const std::string& message) { throw EPNG("PNG error: " + message); }

}  // namespace

void TPngImage::LoadFromBytes(std::span<const std::uint8_t> data) {
  TPngDecoder decoder{};
  decoder.data = data.data();
  decoder.size = data.size();
  const TDecoderGuard guard{decoder};
  decoder.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decoder, ErrorExit, IgnoreWarning);
  if (decoder.png == nullptr) RaisePng("the decoder cannot be made");
  decoder.info = png_create_info_struct(decoder.png);
  if (decoder.info == nullptr) RaisePng("the decoder cannot be made");
  png_set_read_fn(decoder.png, &decoder, ReadBytes);
  png_set_chunk_malloc_max(decoder.png, MaxChunkBytes);

  THeader header{};
  if (!ReadHeader(decoder, header)) RaisePng(decoder.message);
  const std::string size = std::to_string(header.width) + " x " + std::to_string(header.height);
  if (!LoadableImageSize(header.width, header.height)) RaisePng("image size " + size + " is out of range");
  const std::uint64_t storedRowBytes =
      1 + (std::uint64_t{header.width} * static_cast<unsigned>(header.channels * header.bitDepth) + 7) / 8;
  if (storedRowBytes * header.height > MaxInflatedBytesPerFileByte * data.size())
    RaisePng("a file of " + std::to_string(data.size()) + " bytes cannot hold an image of " + size);
  const int bytesPerPixel = header.alpha ? 4 : 3;
  if (header.outputRowBytes != std::size_t{header.width} * static_cast<unsigned>(bytesPerPixel))
    RaisePng("unexpected decoded row of " + std::to_string(header.outputRowBytes) + " bytes");

  TBitmap bitmap;
  bitmap.SetPixelFormat(header.alpha ? pf32bit : pf24bit);
  bitmap.SetSize(static_cast<int>(header.width), static_cast<int>(header.height));
  std::vector<png_bytep> rows(header.height);
  for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = bitmap.ScanLine(static_cast<int>(y));
  if (!ReadPixels(decoder, rows.data())) RaisePng(decoder.message);

  data_.assign(data.begin(), data.end());
  bitmap_.Assign(&bitmap);
  Changed();
}

void TPngImage::LoadFromStream(std::istream& stream) {
  const std::optional<std::vector<std::uint8_t>> data = ReadRestUpTo(stream, MaxPictureFileBytes);
  if (!data) RaisePng("the file is larger than " + std::to_string(MaxPictureFileBytes) + " bytes");
  LoadFromBytes(*data);
}

void TPngImage::SaveToStream(std::ostream& stream) const {
  if (data_.empty()) throw EInvalidGraphic("Cannot save an empty PNG image");
  stream.write(reinterpret_cast<const char*>(data_.data()), static_cast<std::streamsize>(data_.size()));
}

void TPngImage::Draw(TBitmapCanvas& canvas, const TRect& rect) const { bitmap_.Draw(canvas, rect); }

std::unique_ptr<TGraphic> TPngImage::Clone() const {
  auto copy = std::make_unique<TPngImage>();
  copy->Assign(this);
  return copy;
}

void TPngImage::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    data_.clear();
    bitmap_.Assign(nullptr);
    Changed();
  } else if (const auto* png = dynamic_cast<const TPngImage*>(Source)) {
    if (png == this) return;
    data_ = png->data_;
    bitmap_.Assign(&png->bitmap_);
    Changed();
  } else {
    TGraphic::Assign(Source);
  }
}

}  // namespace WaterBasin
