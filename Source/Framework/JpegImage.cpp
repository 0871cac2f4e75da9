// JPEG decoding with libjpeg, with every decoder error turned into an exception.
#include "JpegImage.h"

#include <csetjmp>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// jerror.h after jpeglib.h: the message codes (JWRN_JPEG_EOF).
#include <jerror.h>

#include "BmpFormat.h"
#include "Streams.h"

namespace WaterBasin {

namespace {

// libjpeg reports errors through error_exit, which must not return. It is C code, so an
// exception must not pass through its frames; instead error_exit jumps back (longjmp) into
// the small functions below, which call libjpeg right after their setjmp and hold no
// object with a destructor. They answer false, and the C++ caller raises EJPEG.
struct TJpegErrorManager {
  jpeg_error_mgr pub;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

struct TJpegDecoder {
  jpeg_decompress_struct info;
  TJpegErrorManager errors;
  bool created;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<TJpegErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// libjpeg decodes corrupt data (a file or scan that ends early, a bad code, a lost restart
// marker, a broken progression) as grey fill with only a warning, after allocating the whole
// declared image; every such warning is an error here. Tolerated are only the warnings that
// lose no pixel: stray bytes between markers and an unknown JFIF revision.
void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  const int code = info->err->msg_code;
  if (code != JWRN_EXTRANEOUS_DATA && code != JWRN_JFIF_MAJOR) ErrorExit(info);
  ++info->err->num_warnings;
}

// Huffman-coded scan data spends at least one bit on every 8 x 8 block of every coded
// component, so a file holds at most 512 pixels per byte; twice that is allowed. A file
// declaring more pixels than that is refused before anything is allocated: it can only be
// mostly missing data (a decompression bomb), or an arithmetic-coded flat image that large.
constexpr std::uint64_t MaxPixelsPerFileByte = 1024;

enum class THeaderResult { Ok, Failed, Cmyk };

// Reads the header and chooses the output: B, G, R bytes for grey and colour images.
THeaderResult ReadHeader(TJpegDecoder& d, const unsigned char* data, unsigned long size) {
  d.info.err = jpeg_std_error(&d.errors.pub);
  d.errors.pub.error_exit = ErrorExit;
  d.errors.pub.emit_message = EmitMessage;
  if (setjmp(d.errors.jump) != 0) return THeaderResult::Failed;
  jpeg_create_decompress(&d.info);
  d.created = true;
  jpeg_mem_src(&d.info, data, size);
  jpeg_read_header(&d.info, TRUE);
  if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK) return THeaderResult::Cmyk;
  d.info.out_color_space = JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&d.info);
  return THeaderResult::Ok;
}

// Decodes into rows of `stride` bytes from the top.
bool Decompress(TJpegDecoder& d, unsigned char* pixels, std::size_t stride) {
  if (setjmp(d.errors.jump) != 0) return false;
  jpeg_start_decompress(&d.info);
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = pixels + d.info.output_scanline * stride;
    if (jpeg_read_scanlines(&d.info, &row, 1) != 1) ERREXIT(&d.info, JERR_INPUT_EOF);
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

// Frees libjpeg's memory however decoding ended.
struct TDecoderGuard {
  TJpegDecoder& decoder;
  ~TDecoderGuard() {
    if (decoder.created) jpeg_destroy_decompress(&decoder.info);
  }
};

[[noreturn]] void RaiseJpeg(const std::string& message) { throw EJPEG("JPEG error: " + message); }

}  // namespace

void TJPEGImage::LoadFromBytes(std::span<const std::uint8_t> data) {
  auto decoder = std::make_unique<TJpegDecoder>();
  decoder->created = false;
  const TDecoderGuard guard{*decoder};
  switch (ReadHeader(*decoder, data.data(), static_cast<unsigned long>(data.size()))) {
    case THeaderResult::Failed:
      RaiseJpeg(decoder->errors.message);
    case THeaderResult::Cmyk:
      RaiseJpeg("CMYK images are not supported");
    case THeaderResult::Ok:
      break;
  }
  const jpeg_decompress_struct& info = decoder->info;
  const std::string size = std::to_string(info.output_width) + " x " + std::to_string(info.output_height);
  if (info.output_components != 3 || !LoadableImageSize(info.output_width, info.output_height))
    RaiseJpeg("image size " + size + " is out of range");
  if (std::uint64_t{info.output_width} * info.output_height > MaxPixelsPerFileByte * data.size())
    RaiseJpeg("a file of " + std::to_string(data.size()) + " bytes cannot hold an image of " + size);

  TBitmap bitmap;
  bitmap.SetSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
  if (!Decompress(*decoder, bitmap.ScanLine(0), stride)) RaiseJpeg(decoder->errors.message);

  data_.assign(data.begin(), data.end());
  bitmap_.Assign(&bitmap);
  Changed();
}

void TJPEGImage::LoadFromStream(std::istream& stream) {
  const std::optional<std::vector<std::uint8_t>> data = ReadRestUpTo(stream, MaxPictureFileBytes);
  if (!data) RaiseJpeg("the file is larger than " + std::to_string(MaxPictureFileBytes) + " bytes");
  LoadFromBytes(*data);
}

void TJPEGImage::SaveToStream(std::ostream& stream) const {
  if (data_.empty()) throw EInvalidGraphic("Cannot save an empty JPEG image");
  stream.write(reinterpret_cast<const char*>(data_.data()), static_cast<std::streamsize>(data_.size()));
}

void TJPEGImage::Draw(TBitmapCanvas& canvas, const TRect& rect) const { bitmap_.Draw(canvas, rect); }

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
  auto copy = std::make_unique<TJPEGImage>();
  copy->Assign(this);
  return copy;
}

void TJPEGImage::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    data_.clear();
    bitmap_.Assign(nullptr);
    Changed();
  } else if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Source)) {
    if (jpeg == this) return;
    data_ = jpeg->data_;
    bitmap_.Assign(&jpeg->bitmap_);
    Changed();
  } else {
    TGraphic::Assign(Source);
  }
}

}  // namespace WaterBasin
