#include "JpegImage.h"

#include <csetjmp>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// jerror.h after jpeglib.h: the message codes (JWRN_JPEG_EOF).
#include <jerror.h>

#include "BmpFormat.h"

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

// libjpeg decodes a file that ends early as grey fill with only a warning; such a file is
// an error here. Other warnings (stray bytes between markers and the like) are tolerated.
void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  if (info->err->msg_code == JWRN_JPEG_EOF) ErrorExit(info);
  ++info->err->num_warnings;
}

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
  if (info.output_components != 3 || info.output_width > static_cast<JDIMENSION>(MaxBitmapSide) ||
      info.output_height > static_cast<JDIMENSION>(MaxBitmapSide) ||
      std::int64_t{info.output_width} * info.output_height > MaxBitmapPixels)
    RaiseJpeg("image size " + std::to_string(info.output_width) + " x " + std::to_string(info.output_height) +
              " is out of range");

  TBitmap bitmap;
  bitmap.SetSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
  if (!Decompress(*decoder, bitmap.ScanLine(0), stride)) RaiseJpeg(decoder->errors.message);

  data_.assign(data.begin(), data.end());
  bitmap_.Assign(&bitmap);
  Changed();
}

void TJPEGImage::LoadFromStream(std::istream& stream) {
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  LoadFromBytes(data);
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
