// The BMP reader, which checks every header field before it allocates, and the BMP writer.
#include "BmpFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <istream>
#include <ostream>
#include <string>

#include "Pictures.h"

namespace WaterBasin {

namespace {

constexpr std::uint32_t FileHeaderSize = 14;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t CoreHeaderSize = 12;

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;

[[noreturn]] void Invalid(const std::string& reason) {
  throw EInvalidGraphic("Bitmap image is not valid: " + reason);
}

[[noreturn]] void Unsupported(const std::string& what) {
  throw EInvalidGraphic("Unsupported bitmap format: " + what);
}

// Little-endian fields of a byte range; every read is bounds-checked.
class TFields {
public:
  explicit TFields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint16_t U16(std::size_t at) const {
    Need(at, 2);
    return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  std::uint32_t U32(std::size_t at) const {
    Need(at, 4);
    return static_cast<std::uint32_t>(bytes_[at]) | (static_cast<std::uint32_t>(bytes_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes_[at + 3]) << 24);
  }
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }

private:
  void Need(std::size_t at, std::size_t count) const {
    if (at > bytes_.size() || count > bytes_.size() - at) Invalid("the file is truncated");
  }
  std::span<const std::uint8_t> bytes_;
};

// One colour channel of a 32-bit bit-field pixel.
struct TChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  static TChannel From(std::uint32_t mask, const char* name, bool required) {
    if (mask == 0) {
      if (required) Invalid(std::string("the ") + name + " mask is empty");
      return {};
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    // Contiguous: the mask shifted down is a run of ones.
    if (std::countr_one(mask >> shift) != bits) Invalid(std::string("the ") + name + " mask is not contiguous");
    return {mask, shift, bits};
  }
  // The channel scaled to 0..255; `absent` when there is no mask.
  std::uint8_t Read(std::uint32_t pixel, std::uint8_t absent) const {
    if (bits == 0) return absent;
    const std::uint32_t value = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
    return static_cast<std::uint8_t>(value * 255u / ((1u << bits) - 1u));
  }
};

struct TLayout {
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows, always positive
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = BI_RGB;
  std::size_t paletteOffset = 0;
  std::size_t paletteEntrySize = 4;
  std::size_t paletteCount = 0;
  std::array<TChannel, 4> channels;  // blue, green, red, alpha (bit fields only)
  std::size_t pixelOffset = 0;
  std::size_t stride = 0;
};

// Reads and checks the headers of a BMP of `fileSize` bytes (the size its file header gives)
// from `bytes`, which holds at least its headers and palette (a shorter span reads as a
// truncated file). The pixel data must lie within `fileSize`.
TLayout ReadLayout(std::span<const std::uint8_t> bytes, std::size_t fileSize) {
  const TFields f(bytes);
  TLayout l;
  const std::uint32_t headerSize = f.U32(FileHeaderSize);
  switch (headerSize) {
    case CoreHeaderSize:
    case InfoHeaderSize:
    case 52:
    case 56:
    case 108:
    case 124:
      break;
    default:
      Unsupported("header size " + std::to_string(headerSize));
  }
  if (FileHeaderSize + headerSize > fileSize) Invalid("the file is truncated in its header");

  int planes = 0;
  std::uint32_t colorsUsed = 0;
  if (headerSize == CoreHeaderSize) {
    l.width = f.U16(18);
    l.height = f.U16(20);
    planes = f.U16(22);
    l.bitCount = f.U16(24);
    l.paletteEntrySize = 3;
  } else {
    l.width = f.I32(18);
    l.height = f.I32(22);
    planes = f.U16(26);
    l.bitCount = f.U16(28);
    l.compression = f.U32(30);
    colorsUsed = f.U32(46);
  }
  if (planes != 1) Invalid("planes is " + std::to_string(planes) + ", not 1");
  if (l.height < 0) {
    l.topDown = true;
    l.height = -l.height;
  }
  if (!LoadableImageSize(l.width, l.height))
    Invalid("size " + std::to_string(l.width) + " x " + std::to_string(l.height) + " is out of range");

  switch (l.bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
      break;
    case 16:
      Unsupported("16 bits per pixel");
    default:
      Invalid("bit count " + std::to_string(l.bitCount));
  }
  if (l.compression == BI_RLE8 || l.compression == BI_RLE4) Unsupported("RLE compression");
  if (l.compression == BI_BITFIELDS && l.bitCount != 32)
    Invalid("bit-field masks with " + std::to_string(l.bitCount) + " bits per pixel");
  if (l.compression != BI_RGB && l.compression != BI_BITFIELDS)
    Unsupported("compression " + std::to_string(l.compression));

  // The 40-byte header is followed by three masks; the longer headers hold them (and the
  // alpha mask from 56 bytes on). The palette comes next.
  std::size_t afterHeader = FileHeaderSize + headerSize;
  if (l.compression == BI_BITFIELDS && headerSize == InfoHeaderSize) afterHeader += 12;
  if (l.bitCount <= 8) {
    const std::size_t most = std::size_t{1} << l.bitCount;
    if (colorsUsed > most)
      Invalid(std::to_string(colorsUsed) + " palette colours for " + std::to_string(l.bitCount) +
              " bits per pixel");
    l.paletteCount = colorsUsed == 0 ? most : colorsUsed;
    l.paletteOffset = afterHeader;
    afterHeader += l.paletteCount * l.paletteEntrySize;
  }
  l.pixelOffset = f.U32(10);
  if (l.pixelOffset < afterHeader) Invalid("the pixel data offset points into the headers");

  if (l.compression == BI_BITFIELDS) {
    const std::uint32_t alphaMask = headerSize >= 56 ? f.U32(66) : 0;
    l.channels = {TChannel::From(f.U32(62), "blue", true), TChannel::From(f.U32(58), "green", true),
                  TChannel::From(f.U32(54), "red", true), TChannel::From(alphaMask, "alpha", false)};
    std::uint32_t seen = 0;
    for (const TChannel& c : l.channels) {
      if ((seen & c.mask) != 0) Invalid("the colour masks overlap");
      seen |= c.mask;
    }
  }

  l.stride = static_cast<std::size_t>((l.width * l.bitCount + 31) / 32 * 4);
  const std::size_t dataSize = l.stride * static_cast<std::size_t>(l.height);
  if (l.pixelOffset > fileSize || dataSize > fileSize - l.pixelOffset) Invalid("the pixel data is truncated");
  return l;
}

void DecodeRow(const TLayout& l, std::span<const std::uint8_t> bytes, const std::uint8_t* in,
               std::uint8_t* out) {
  const auto width = static_cast<std::size_t>(l.width);
  if (l.bitCount == 24 || (l.bitCount == 32 && l.compression == BI_RGB)) {
    std::copy_n(in, width * static_cast<std::size_t>(l.bitCount / 8), out);
  } else if (l.bitCount == 32) {
    for (std::size_t x = 0; x < width; ++x, in += 4, out += 4) {
      const std::uint32_t p = static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
                              (static_cast<std::uint32_t>(in[2]) << 16) |
                              (static_cast<std::uint32_t>(in[3]) << 24);
      for (int c = 0; c < 4; ++c) out[c] = l.channels[static_cast<std::size_t>(c)].Read(p, 255);
    }
  } else {
    const int bits = l.bitCount;
    const unsigned perByte = 8u / static_cast<unsigned>(bits);
    const unsigned mask = (1u << bits) - 1u;
    for (std::size_t x = 0; x < width; ++x, out += 3) {
      const unsigned shift = static_cast<unsigned>(bits) * (perByte - 1u - static_cast<unsigned>(x % perByte));
      const std::size_t index = (in[x / perByte] >> shift) & mask;
      // An index beyond the palette reads as black.
      if (index >= l.paletteCount) {
        out[0] = out[1] = out[2] = 0;
        continue;
      }
      const std::uint8_t* entry = bytes.data() + l.paletteOffset + index * l.paletteEntrySize;
      std::copy_n(entry, 3, out);  // palette entries are B, G, R (, reserved)
    }
  }
}

// The file size field of a file header, checked.
std::uint32_t FileSizeField(std::span<const std::uint8_t> header) {
  if (header.size() < FileHeaderSize) Invalid("the file is truncated");
  if (header[0] != 'B' || header[1] != 'M') Invalid("the file does not start with \"BM\"");
  const std::uint32_t fileSize = TFields(header).U32(2);
  if (fileSize < FileHeaderSize + CoreHeaderSize)
    Invalid("the file size field (" + std::to_string(fileSize) + ") is too small");
  return fileSize;
}

// The pixels of a file whose headers `l` were read from `bytes`, which reaches at least to the
// end of the pixel data.
TBmpImage DecodePixels(const TLayout& l, std::span<const std::uint8_t> bytes) {
  TBmpImage image;
  image.Width = static_cast<int>(l.width);
  image.Height = static_cast<int>(l.height);
  image.BytesPerPixel = l.bitCount == 32 ? 4 : 3;
  const std::size_t rowBytes = static_cast<std::size_t>(l.width) * static_cast<std::size_t>(image.BytesPerPixel);
  image.Pixels.resize(rowBytes * static_cast<std::size_t>(l.height));
  for (std::int64_t fileRow = 0; fileRow < l.height; ++fileRow) {
    const std::int64_t y = l.topDown ? fileRow : l.height - 1 - fileRow;
    DecodeRow(l, bytes, bytes.data() + l.pixelOffset + static_cast<std::size_t>(fileRow) * l.stride,
              image.Pixels.data() + static_cast<std::size_t>(y) * rowBytes);
  }
  return image;
}

// Reads up to `count` more bytes onto the end of `bytes`; false when the stream ends first.
bool ReadMore(std::istream& stream, std::vector<std::uint8_t>& bytes, std::size_t count) {
  const std::size_t have = bytes.size();
  bytes.resize(have + count);
  stream.read(reinterpret_cast<char*>(bytes.data() + have), static_cast<std::streamsize>(count));
  bytes.resize(have + static_cast<std::size_t>(stream.gcount()));
  return bytes.size() == have + count;
}

// The most that headers, bit-field masks and a palette take: the longest info header and
// 256 colours of 4 bytes.
constexpr std::size_t MaxHeadersBytes = FileHeaderSize + 124 + 12 + 256 * 4;

}  // namespace

TBmpImage DecodeBmp(std::span<const std::uint8_t> data) {
  const std::uint32_t fileSize = FileSizeField(data);
  if (fileSize > data.size())
    Invalid("the file is truncated (" + std::to_string(data.size()) + " of " + std::to_string(fileSize) +
            " bytes)");
  const std::span<const std::uint8_t> bytes = data.first(fileSize);
  return DecodePixels(ReadLayout(bytes, fileSize), bytes);
}

TBmpImage ReadBmp(std::istream& stream) {
  // Read are the headers, then only as far as the pixel data goes: a size field that claims
  // more than the image needs costs no reading, and one beyond the picture read limit is
  // refused before anything else is read.
  std::vector<std::uint8_t> bytes;
  const std::istream::pos_type start = stream.tellg();
  if (!ReadMore(stream, bytes, FileHeaderSize)) Invalid("the file is truncated");
  const std::uint32_t fileSize = FileSizeField(bytes);
  if (fileSize > MaxPictureFileBytes)
    Invalid("the file size field (" + std::to_string(fileSize) + ") is above the limit of " +
            std::to_string(MaxPictureFileBytes) + " bytes");
  const auto truncated = [fileSize](std::uintmax_t have) {
    Invalid("the file is truncated (" + std::to_string(have) + " of " + std::to_string(fileSize) + " bytes)");
  };
  // A stream that can seek is measured, so that a short one is refused before its pixels
  // are read; another one is read in pieces until it ends.
  bool measured = false;
  if (start != std::istream::pos_type(-1)) {
    const std::istream::pos_type here = stream.tellg();
    if (here != std::istream::pos_type(-1) && stream.seekg(0, std::ios::end)) {
      const std::streamoff length = stream.tellg() - start;
      if (length >= 0 && static_cast<std::uintmax_t>(length) < fileSize) truncated(static_cast<std::uintmax_t>(length));
      measured = length >= 0 && stream.seekg(here);
    }
    stream.clear(stream.rdstate() & std::ios::eofbit);
    if (!measured && !stream.seekg(here)) Invalid("the stream cannot go back to the headers");
  }
  if (!ReadMore(stream, bytes, std::min<std::size_t>(fileSize, MaxHeadersBytes) - FileHeaderSize))
    truncated(bytes.size());
  const TLayout l = ReadLayout(bytes, fileSize);
  // The layout is checked: the pixel data ends within the file.
  const std::size_t pixelsEnd = l.pixelOffset + l.stride * static_cast<std::size_t>(l.height);
  if (pixelsEnd > bytes.size()) {
    constexpr std::size_t Piece = std::size_t{1} << 20;
    if (measured) bytes.reserve(pixelsEnd);
    while (bytes.size() < pixelsEnd)
      if (!ReadMore(stream, bytes, std::min(Piece, pixelsEnd - bytes.size()))) truncated(bytes.size());
  }
  // The rest of the file is passed over, so that a stream can hold several files.
  if (bytes.size() < fileSize) {
    if (measured) {
      stream.seekg(start + static_cast<std::streamoff>(fileSize));
    } else {
      const std::size_t rest = fileSize - bytes.size();
      stream.ignore(static_cast<std::streamsize>(rest));
      if (static_cast<std::size_t>(stream.gcount()) < rest)
        truncated(bytes.size() + static_cast<std::size_t>(stream.gcount()));
    }
  }
  return DecodePixels(l, bytes);
}

void WriteBmp(std::ostream& stream, int imageWidth, int imageHeight, int bytesPerPixel,
              std::span<const std::uint8_t> pixels) {
  if (imageWidth <= 0 || imageHeight <= 0) throw EInvalidGraphic("Cannot save an empty bitmap");
  WB_ASSERT(bytesPerPixel == 3 || bytesPerPixel == 4, "Bytes per pixel must be 3 or 4");
  WB_ASSERT(static_cast<std::int64_t>(imageWidth) * imageHeight <= MaxBitmapPixels &&
                pixels.size() == static_cast<std::size_t>(imageWidth) * static_cast<std::size_t>(imageHeight) *
                                     static_cast<std::size_t>(bytesPerPixel),
            "Pixel buffer does not match the size");
  const auto width = static_cast<std::uint32_t>(imageWidth);
  const auto height = static_cast<std::uint32_t>(imageHeight);
  const auto bpp = static_cast<std::uint32_t>(bytesPerPixel);
  const std::uint32_t rowBytes = width * bpp;
  const std::uint32_t stride = (rowBytes + 3u) & ~3u;
  const std::uint32_t headers = FileHeaderSize + InfoHeaderSize;
  const std::uint32_t dataSize = stride * height;

  std::vector<std::uint8_t> out;
  out.reserve(headers + dataSize);
  auto put16 = [&out](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&put16](std::uint32_t v) {
    put16(v & 0xFFFFu);
    put16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  put32(headers + dataSize);
  put32(0);
  put32(headers);
  put32(InfoHeaderSize);
  put32(width);
  put32(height);
  put16(1);
  put16(bpp * 8);
  put32(BI_RGB);
  put32(dataSize);
  put32(2835);  // 72 dots per inch
  put32(2835);
  put32(0);
  put32(0);
  for (std::uint32_t y = height; y-- > 0;) {
    const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * rowBytes;
    out.insert(out.end(), row, row + rowBytes);
    out.resize(out.size() + (stride - rowBytes), 0);
  }
  stream.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace WaterBasin
