// JPEG decoding with libjpeg, with every decoder error turned into an exception.
#include "JpegImage.h"

#include <algorithm>
#include <array>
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
  jpeg_progress_mgr progress;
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
// component, so a file holds at most 512 pixels per byte of entropy-coded data; twice that is
// allowed. Only scan data counts: comments and application segments can be as long as they
// like without holding a pixel. A file declaring more pixels than that is refused before
// anything is allocated: it can only be mostly missing data (a decompression bomb), or an
// arithmetic-coded flat image that large.
constexpr std::uint64_t MaxPixelsPerScanByte = 1024;

// Every scan of a progressive file is a pass over all blocks of its components, however few
// bits it holds: the number of scans bounds the work per pixel. Encoders write 6 to 12 scans
// and rarely more than 20; a legal progression may have several hundred.
constexpr int MaxScans = 64;

// What the markers of a file say about its scans, read before libjpeg allocates the image.
struct TScanSummary {
  std::uint64_t entropyBytes = 0;  // entropy-coded bytes of all scans, restart markers included
  int scans = 0;
  // Every coefficient of every component of the frame was coded to full precision.
  bool complete = false;
};

bool IsStartOfFrame(std::uint8_t marker) {
  // SOF0 to SOF15 except DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsProgressive(std::uint8_t marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

// Walks the markers the way libjpeg reads them, from SOI to EOI or the end of the data:
// segments by their length, stray bytes between markers skipped, and scan data up to the
// first marker that is neither a stuffed byte nor a restart marker.
TScanSummary SummarizeScans(std::span<const std::uint8_t> data) {
  TScanSummary summary;
  constexpr int MaxComponents = 4;  // libjpeg reads no more for 8-bit images
  std::array<std::uint8_t, MaxComponents> ids{};
  // Per component and coefficient: the lowest bit still missing (Al of the last scan), or -1
  // before the first scan that codes it.
  std::array<std::array<int, 64>, MaxComponents> precision{};
  int components = 0;
  bool progressive = false;
  const std::size_t n = data.size();
  std::size_t i = 2;  // after SOI, which libjpeg has checked
  while (i < n) {
    while (i < n && data[i] != 0xFF) ++i;
    while (i < n && data[i] == 0xFF) ++i;
    if (i >= n) break;
    const std::uint8_t marker = data[i++];
    if (marker == 0xD9) break;                                     // EOI
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
    if (n - i < 2) break;
    const std::size_t length = (std::size_t{data[i]} << 8) | data[i + 1];
    if (length < 2 || length > n - i) break;
    const std::span<const std::uint8_t> segment = data.subspan(i + 2, length - 2);
    i += length;
    if (IsStartOfFrame(marker) && segment.size() >= 6) {
      progressive = IsProgressive(marker);
      components = std::min<int>(segment[5], MaxComponents);
      for (int c = 0; c < components && std::size_t{6} + 3 * static_cast<std::size_t>(c) < segment.size(); ++c)
        ids[static_cast<std::size_t>(c)] = segment[6 + 3 * static_cast<std::size_t>(c)];
      for (auto& row : precision) row.fill(-1);
    } else if (marker == 0xDA && !segment.empty()) {  // SOS
      ++summary.scans;
      const std::size_t count = segment[0];
      if (segment.size() >= 1 + 2 * count + 3) {
        const int ss = segment[1 + 2 * count];
        const int se = std::min(segment[2 + 2 * count], std::uint8_t{63});
        const int al = segment[3 + 2 * count] & 0x0F;
        for (std::size_t k = 0; k < count; ++k)
          for (int c = 0; c < components; ++c) {
            if (ids[static_cast<std::size_t>(c)] != segment[1 + 2 * k]) continue;
            auto& row = precision[static_cast<std::size_t>(c)];
            // A sequential scan codes every coefficient in full, whatever its header says.
            if (!progressive) row.fill(0);
            for (int j = ss; progressive && j <= se; ++j) row[static_cast<std::size_t>(j)] = al;
          }
      }
      const std::size_t begin = i;
      while (i < n) {
        if (data[i] == 0xFF && i + 1 < n && data[i + 1] != 0x00 && !(data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7))
          break;
        i += data[i] == 0xFF && i + 1 < n ? 2 : 1;
      }
      summary.entropyBytes += i - begin;
    }
  }
  summary.complete = components > 0;
  for (int c = 0; c < components; ++c)
    for (int p : precision[static_cast<std::size_t>(c)]) summary.complete = summary.complete && p == 0;
  return summary;
}

// Stops decoding, as an error, once libjpeg has met more scans than the markers were counted
// to hold: the count before decoding and libjpeg's reading must agree.
void MonitorProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= MaxScans) return;
  auto* errors = reinterpret_cast<TJpegErrorManager*>(info->err);
  std::snprintf(errors->message, sizeof errors->message, "the file has more than %d scans", MaxScans);
  std::longjmp(errors->jump, 1);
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
  d.progress.progress_monitor = MonitorProgress;
  d.info.progress = &d.progress;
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
  Load(std::vector<std::uint8_t>(data.begin(), data.end()));
}

void TJPEGImage::Load(std::vector<std::uint8_t> data) {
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
  const TScanSummary scans = SummarizeScans(data);
  if (std::uint64_t{info.output_width} * info.output_height > MaxPixelsPerScanByte * scans.entropyBytes)
    RaiseJpeg(std::to_string(scans.entropyBytes) + " bytes of scan data cannot hold an image of " + size);
  if (scans.scans > MaxScans)
    RaiseJpeg("the file has " + std::to_string(scans.scans) + " scans, more than " + std::to_string(MaxScans));
  // libjpeg decodes the coefficients that no scan brought as zero, without a word.
  if (!scans.complete) RaiseJpeg("the scans end before every coefficient of the image is coded");

  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
  if (!Decompress(*decoder, bitmap->ScanLine(0), stride)) RaiseJpeg(decoder->errors.message);

  // Both taken over, not copied: the file's bytes and the decoded pixels exist once.
  data_ = std::move(data);
  bitmap_ = std::move(bitmap);
  Changed();
}

void TJPEGImage::LoadFromStream(std::istream& stream) {
  std::optional<std::vector<std::uint8_t>> data = ReadRestUpTo(stream, MaxPictureFileBytes);
  if (!data) RaiseJpeg("the file is larger than " + std::to_string(MaxPictureFileBytes) + " bytes");
  Load(std::move(*data));
}

void TJPEGImage::SaveToStream(std::ostream& stream) const {
  if (data_.empty()) throw EInvalidGraphic("Cannot save an empty JPEG image");
  stream.write(reinterpret_cast<const char*>(data_.data()), static_cast<std::streamsize>(data_.size()));
}

void TJPEGImage::Draw(TBitmapCanvas& canvas, const TRect& rect) const { bitmap_->Draw(canvas, rect); }

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
  auto copy = std::make_unique<TJPEGImage>();
  copy->Assign(this);
  return copy;
}

void TJPEGImage::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    data_.clear();
    bitmap_->Assign(nullptr);
    Changed();
  } else if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Source)) {
    if (jpeg == this) return;
    data_ = jpeg->data_;
    bitmap_->Assign(jpeg->bitmap_.get());
    Changed();
  } else {
    TGraphic::Assign(Source);
  }
}

}  // namespace WaterBasin
