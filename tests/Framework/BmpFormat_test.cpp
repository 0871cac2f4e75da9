// The BMP reader and writer: the formats read (indexed, 24-bit, 32-bit plain and with masks,
// top-down, padded rows, OS/2 header), corrupt and truncated files, and several BMPs in one
// stream. Run under the sanitizer build, the corrupt cases show that nothing is over-read.
#include "Framework/BmpFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Framework/Bitmaps.h"
#include "CaseNames.h"
#include "PictureTestFiles.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using ::testing::HasSubstr;

// Lays the colours out in the file's order of blue, green, red: Palette({clRed}, 1) gives 0, 0,
// 255, 0. Entries without a colour stay zero and so are black. There must be no more colours than
// entries, as the writes are not checked. An entry size of 3 leaves out the fourth byte, as the
// OS/2 header's palette does.
TBytes Palette(std::initializer_list<TColor> colors, std::size_t entries, std::size_t entrySize = 4) {
  TBytes out(entries * entrySize, 0);
  std::size_t i = 0;
  for (TColor c : colors) {
    out[i * entrySize + 0] = GetBValue(c);
    out[i * entrySize + 1] = GetGValue(c);
    out[i * entrySize + 2] = GetRValue(c);
    ++i;
  }
  return out;
}

// Reads the bytes through a string stream, as a file would be read. An EInvalidGraphic from the
// load passes on to the caller, and the half-used bitmap is freed on the way.
std::unique_ptr<TBitmap> Load(const TBytes& bytes) {
  auto bitmap = std::make_unique<TBitmap>();
  std::istringstream stream(std::string(bytes.begin(), bytes.end()));
  bitmap->LoadFromStream(stream);
  return bitmap;
}

// One well-formed file and the picture it must decode to. The layout is a function, so each test
// builds its own copy of the bytes. `format` is the bitmap's format after loading, not the file's:
// indexed files come out as pf24bit.
struct TReadCase {
  const char* name;
  std::function<TBmpLayout()> layout;
  TPixelFormat format;
  int width;
  int height;
  std::vector<TColor> colors;        // rows from the top
  std::vector<std::uint8_t> alphas;  // pf32bit only, rows from the top
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of a dump
// of the struct.
void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.name; }

constexpr TColor Grey = RGB(128, 128, 128);

const TReadCase ReadCases[] = {
    {"Indexed8BottomUpWithShortPalette",
     [] {
       TBmpLayout s;
       s.width = 3;
       s.height = 2;
       s.bitCount = 8;
       s.colorsUsed = 3;
       s.palette = Palette({clRed, clLime, clBlue}, 3);
       // Bottom row first; index 7 lies beyond the three colours and reads as black.
       s.pixels = {2, 1, 0, 0xEE, 0, 1, 7, 0xEE};
       return s;
     },
     pf24bit, 3, 2, {clRed, clLime, clBlack, clBlue, clLime, clRed}, {}},
    {"Indexed1WithRowPadding",
     [] {
       TBmpLayout s;
       s.width = 10;
       s.bitCount = 1;
       s.palette = Palette({clBlack, clWhite}, 2);
       // Ten 1-bit pixels take two bytes, highest bit first: 1011 0000 and then 01 give the ten
       // colours expected below. The other six bits and the two 0xFF bytes are padding up to a
       // multiple of four bytes; taken for pixels, the 0xFF bytes would show as white.
       s.pixels = {0b10110000, 0b01000000, 0xFF, 0xFF};
       return s;
     },
     pf24bit, 10, 1, {clWhite, clBlack, clWhite, clWhite, clBlack, clBlack, clBlack, clBlack, clBlack, clWhite}, {}},
    {"Indexed4FullPalette",
     [] {
       TBmpLayout s;
       s.width = 3;
       s.bitCount = 4;
       TBytes palette = Palette({}, 16);
       const TBytes red = Palette({clRed}, 1), green = Palette({clLime}, 1), white = Palette({clWhite}, 1);
       // Entries are four bytes long, so offsets 4, 8 and 60 are entries 1, 2 and 15. The rest of
       // the sixteen stay black.
       std::copy(red.begin(), red.end(), palette.begin() + 4);
       std::copy(green.begin(), green.end(), palette.begin() + 8);
       std::copy(white.begin(), white.end(), palette.begin() + 60);
       s.palette = palette;
       // The high half of a byte is the left pixel: 0x1F is entry 1 and then 15, and 0x20 is entry
       // 2 followed by an unused half.
       s.pixels = {0x1F, 0x20, 0, 0};
       return s;
     },
     pf24bit, 3, 1, {clRed, clWhite, clLime}, {}},
    {"Rgb24TopDownPadded",
     [] {
       TBmpLayout s;
       s.width = 3;
       // A negative height means that the rows are stored from the top, so here the first stored
       // row is also the first expected one. Each row has 9 bytes of colour and 3 of padding,
       // filled with 0xEE so that a reader that takes them for pixels gives wrong colours.
       s.height = -2;
       s.pixels = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0xEE, 0xEE, 0xEE,
                   255, 255, 255, 0, 0, 0, 128, 128, 128, 0xEE, 0xEE, 0xEE};
       return s;
     },
     pf24bit, 3, 2, {clRed, clLime, clBlue, clWhite, clBlack, Grey}, {}},
    {"Rgb32KeepsFourthByte",
     [] {
       TBmpLayout s;
       s.width = 2;
       s.height = 2;
       s.bitCount = 32;
       // The bottom row is stored first: blue and lime with 0x11 and 0x22. The expected lists
       // start with the top row, hence with 0x33 and 0x44.
       s.pixels = {255, 0, 0, 0x11, 0, 255, 0, 0x22, 0, 0, 255, 0x33, 128, 128, 128, 0x44};
       return s;
     },
     pf32bit, 2, 2, {clRed, Grey, clBlue, clLime}, {0x33, 0x44, 0x11, 0x22}},
    {"BitFieldsInV5HeaderWithAlpha",
     [] {
       TBmpLayout s;
       s.headerSize = 124;
       s.width = 2;
       s.bitCount = 32;
       s.compression = 3;
       // In the order red, green, blue, alpha. For 0x10203040 they pick out 0x10, 0x20, 0x30 and
       // the alpha 0x40.
       s.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
       // Pixel values 0x10203040 and 0xFF0000FF, little-endian.
       s.pixels = {0x40, 0x30, 0x20, 0x10, 0xFF, 0x00, 0x00, 0xFF};
       return s;
     },
     pf32bit, 2, 1, {RGB(0x10, 0x20, 0x30), clRed}, {0x40, 0xFF}},
    {"FiveBitFieldsAfterInfoHeader",
     [] {
       TBmpLayout s;
       s.width = 2;
       s.bitCount = 32;
       s.compression = 3;
       // Five bits for each colour and no alpha mask, so every alpha must read as 255. A field is
       // scaled to the full byte range: 31 becomes 255, and 16 becomes 16 * 255 / 31 = 131,
       // rounded down.
       s.masks = {0x7C00, 0x03E0, 0x001F};
       // (31, 16, 0) and (0, 0, 31).
       s.pixels = {0x00, 0x7E, 0, 0, 0x1F, 0, 0, 0};
       return s;
     },
     pf32bit, 2, 1, {RGB(255, 131, 0), clBlue}, {255, 255}},
    {"Os2CoreHeaderIndexed8",
     [] {
       TBmpLayout s;
       s.headerSize = 12;
       s.width = 2;
       s.bitCount = 8;
       // This header's palette has three bytes to an entry and all 256 entries; only the first two
       // are given a colour.
       s.palette = Palette({RGB(3, 2, 1), RGB(6, 5, 4)}, 256, 3);
       // Two pixels, entries 1 and 0, and two bytes of padding.
       s.pixels = {1, 0, 0, 0};
       return s;
     },
     pf24bit, 2, 1, {RGB(6, 5, 4), RGB(3, 2, 1)}, {}},
};

class BmpRead : public ::testing::TestWithParam<TReadCase> {};

TEST_P(BmpRead, DecodesPixelsTopRowFirst) {
  const TReadCase& c = GetParam();
  const auto bitmap = Load(BuildBmp(c.layout()));
  // The sizes are asserted because the loops below read pixels by the expected width and height,
  // which must not reach outside the bitmap.
  ASSERT_EQ(bitmap->Width(), c.width);
  ASSERT_EQ(bitmap->Height(), c.height);
  EXPECT_EQ(bitmap->PixelFormat(), c.format);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      // The expected lists are row after row from the top: in a picture 3 wide, pixel (0, 1) is
      // item 3.
      const std::size_t i = static_cast<std::size_t>(y * c.width + x);
      EXPECT_EQ(bitmap->Canvas()->Pixels(x, y), c.colors[i]) << "pixel " << x << ", " << y;
      if (!c.alphas.empty()) {
        // A pf32bit pixel has four bytes with the alpha last, so pixel x has its alpha at x * 4 +
        // 3.
        EXPECT_EQ(bitmap->ScanLine(y)[x * 4 + 3], c.alphas[i]) << "alpha " << x << ", " << y;
      }
    }
}

// Every strict prefix of a valid file is a truncated file.
TEST_P(BmpRead, EveryTruncationIsRejected) {
  const TBytes bytes = BuildBmp(GetParam().layout());
  // Runs from the empty file to one byte short of the whole. In several cases the last bytes are
  // only row padding, and a file that lacks them must be refused as well.
  for (std::size_t length = 0; length < bytes.size(); ++length)
    EXPECT_THROW(Load(TBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length))), EInvalidGraphic)
        << "length " << length;
}

INSTANTIATE_TEST_SUITE_P(Formats, BmpRead, ::testing::ValuesIn(ReadCases), PrintedCaseName());

// A valid 2 x 2 24-bit file to break one field at a time.
TBmpLayout Valid24() {
  TBmpLayout s;
  s.width = 2;
  s.height = 2;
  // Two rows of 6 colour bytes, each padded to 8. With 54 bytes of headers the file is 70 bytes
  // long, the number quoted in FileSizeBeyondData. 0x80 in every byte makes each pixel Grey.
  s.pixels = TBytes(16, 0x80);
  return s;
}

// Applies one change to the layout before the bytes are built. Fields the change leaves alone keep
// the values of Valid24, so the error raised can be put down to the change.
TBytes With(const std::function<void(TBmpLayout&)>& change) {
  TBmpLayout s = Valid24();
  change(s);
  return BuildBmp(s);
}

// A file that must be refused; `message` is a part of the error text, not the whole of it.
struct TCorruptCase {
  const char* name;
  TBytes bytes;
  const char* message;
};

std::vector<TCorruptCase> CorruptCases() {
  TBytes wrongSignature = BuildBmp(Valid24());
  wrongSignature[1] = 'A';
  const TBytes valid = BuildBmp(Valid24());
  // The size cases sit close to the limit on purpose. 2049 x 32752 is 67,108,848 pixels, but
  // padded to a width of 2052 it is 67,207,104. 2048 x 32768 is 67,108,864 and passes the size
  // check, so that load fails later, for want of pixel data. RowPaddingMissing keeps 12 bytes,
  // which is both rows' colours without their padding.
  return {
      {"Empty", {}, "truncated"},
      {"ShortFileHeader", TBytes(valid.begin(), valid.begin() + 10), "truncated"},
      {"WrongSignature", wrongSignature, "\"BM\""},
      {"FileSizeBelowHeaders", With([](TBmpLayout& s) { s.fileSize = 20; }), "file size field (20) is too small"},
      {"FileSizeBeyondData", With([](TBmpLayout& s) { s.fileSize = 1000; }), "truncated (70 of 1000 bytes)"},
      {"UnknownHeaderSize", With([](TBmpLayout& s) { s.headerSize = 20; }), "header size 20"},
      {"HeaderBeyondFile", With([](TBmpLayout& s) { s.headerSize = 124; s.pixels.clear(); s.fileSize = 60; }),
       "truncated"},
      {"ZeroWidth", With([](TBmpLayout& s) { s.width = 0; }), "size 0 x 2"},
      {"NegativeWidth", With([](TBmpLayout& s) { s.width = -2; }), "size -2 x 2"},
      {"ZeroHeight", With([](TBmpLayout& s) { s.height = 0; }), "size 2 x 0"},
      {"MostNegativeHeight", With([](TBmpLayout& s) { s.height = INT_MIN; }), "out of range"},
      {"SideTooLong", With([](TBmpLayout& s) { s.width = 40000; }), "size 40000 x 2"},
      {"TooManyPixels", With([](TBmpLayout& s) { s.width = 20000; s.height = 20000; }), "size 20000 x 20000"},
      // Within the limits, but not once its width is padded to a multiple of 4 for a texture.
      {"TooManyPixelsWhenPadded", With([](TBmpLayout& s) { s.width = 2049; s.height = 32752; }),
       "size 2049 x 32752 is out of range"},
      {"LargestSizeIsAccepted", With([](TBmpLayout& s) { s.width = 2048; s.height = 32768; }),
       "pixel data is truncated"},
      {"TwoPlanes", With([](TBmpLayout& s) { s.planes = 2; }), "planes is 2"},
      {"BitCount7", With([](TBmpLayout& s) { s.bitCount = 7; }), "bit count 7"},
      {"BitCount16", With([](TBmpLayout& s) { s.bitCount = 16; }), "Unsupported bitmap format: 16 bits"},
      {"Rle8", With([](TBmpLayout& s) { s.bitCount = 8; s.compression = 1; s.palette = TBytes(1024); }),
       "Unsupported bitmap format: RLE"},
      {"EmbeddedJpeg", With([](TBmpLayout& s) { s.compression = 4; }), "compression 4"},
      {"BitFieldsWith24Bits", With([](TBmpLayout& s) { s.compression = 3; s.masks = {0xFF0000, 0xFF00, 0xFF}; }),
       "bit-field masks with 24 bits"},
      {"BitFieldsMissingMasks", With([](TBmpLayout& s) { s.bitCount = 32; s.compression = 3; s.pixelOffset = 54; }),
       "offset points into the headers"},
      {"EmptyRedMask", With([](TBmpLayout& s) { s.bitCount = 32; s.compression = 3; s.masks = {0, 0xFF00, 0xFF}; }),
       "red mask is empty"},
      {"GappedGreenMask",
       With([](TBmpLayout& s) { s.bitCount = 32; s.compression = 3; s.masks = {0xFF0000, 0xF0F0, 0x0F}; }),
       "green mask is not contiguous"},
      {"OverlappingMasks",
       With([](TBmpLayout& s) { s.bitCount = 32; s.compression = 3; s.masks = {0xFF0000, 0xFFFF, 0xFF}; }),
       "masks overlap"},
      {"PaletteLargerThanBitCount",
       With([](TBmpLayout& s) { s.bitCount = 8; s.colorsUsed = 300; s.palette = TBytes(1200); }),
       "300 palette colours for 8 bits"},
      {"PaletteMissing", With([](TBmpLayout& s) { s.bitCount = 8; }), "offset points into the headers"},
      {"OffsetBeyondFile", With([](TBmpLayout& s) { s.pixelOffset = 5000; }), "pixel data is truncated"},
      {"PixelsOneByteShort", With([](TBmpLayout& s) { s.pixels.pop_back(); }), "pixel data is truncated"},
      {"RowPaddingMissing", With([](TBmpLayout& s) { s.pixels.resize(12); }), "pixel data is truncated"},
  };
}

TEST(BmpCorrupt, EachBrokenFieldRaisesAClearError) {
  for (const TCorruptCase& c : CorruptCases()) {
    SCOPED_TRACE(c.name);
    try {
      // Only EInvalidGraphic is caught below: an exception of another type fails the test, as does
      // a load that succeeds.
      Load(c.bytes);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_THAT(e.Message(), HasSubstr(c.message));
    }
  }
}

TEST(BmpCorrupt, FailedLoadKeepsTheBitmap) {
  const auto bitmap = Load(BuildBmp(Valid24()));
  TBytes broken = BuildBmp(Valid24());
  // One byte less at the end leaves the headers as they were, so the load fails on the length of
  // the data.
  broken.pop_back();
  std::istringstream stream(std::string(broken.begin(), broken.end()));
  int changes = 0;
  // Set after the first load, so that only notifications from the failing one are counted. A
  // reader that resized the bitmap before it had checked the file would show up here or in the
  // size and pixel below.
  bitmap->SetOnChange([&](TObject*) { ++changes; });
  EXPECT_THROW(bitmap->LoadFromStream(stream), EInvalidGraphic);
  EXPECT_EQ(bitmap->Width(), 2);
  EXPECT_EQ(bitmap->Canvas()->Pixels(1, 1), Grey);
  EXPECT_EQ(changes, 0);
}

TEST(BmpWrite, RoundTripOf24And32BitKeepsEveryByte) {
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    SCOPED_TRACE(format == pf24bit ? "24" : "32");
    TBitmap source;
    source.SetPixelFormat(format);
    source.SetSize(5, 3);  // 5 pixels of 3 bytes: rows padded to 16 bytes in the file
    // The values run 0 to 19, 40 to 59 and 80 to 99 at most, so no two bytes of the picture are
    // equal and a swapped row, pixel or channel cannot go unnoticed.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5 * source.BytesPerPixel(); ++x) source.ScanLine(y)[x] = static_cast<std::uint8_t>(y * 40 + x);
    std::ostringstream out;
    source.SaveToStream(out);
    const std::string file = out.str();
    // 54 bytes of headers and three rows: 15 bytes padded to 16 for 24-bit, and 20, which needs no
    // padding, for 32-bit.
    EXPECT_EQ(file.size(), format == pf24bit ? 54u + 16u * 3u : 54u + 20u * 3u);

    std::istringstream in(file);
    TBitmap copy;
    copy.LoadFromStream(in);
    // Format and size have to agree before the byte comparison, which walks the copy with the
    // source's dimensions.
    ASSERT_EQ(copy.PixelFormat(), format);
    ASSERT_EQ(copy.Width(), 5);
    ASSERT_EQ(copy.Height(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5 * source.BytesPerPixel(); ++x)
        EXPECT_EQ(copy.ScanLine(y)[x], source.ScanLine(y)[x]) << "row " << y << " byte " << x;
  }
}

TEST(BmpWrite, EmptyBitmapCannotBeSaved) {
  TBitmap empty;
  std::ostringstream out;
  // The bitmap was never given a size, so there are no pixels to write.
  EXPECT_THROW(empty.SaveToStream(out), EInvalidGraphic);
}

// A stream of several BMPs (as a cube map's six faces are stored) is read one file at a time.
TEST(BmpStream, ReadsConsecutiveFilesByTheirSizeField) {
  TBitmap first, second;
  first.SetSize(3, 1);
  first.Canvas()->SetPixels(0, 0, clRed);
  second.SetPixelFormat(pf32bit);
  second.SetSize(1, 2);
  second.Canvas()->SetPixels(0, 1, clBlue);
  std::stringstream stream;
  first.SaveToStream(stream);
  second.SaveToStream(stream);
  // Text behind the second file: it must still be unread after both loads, which shows that
  // neither took more than its own bytes.
  stream << "tail";

  TBitmap a, b;
  // The two files differ in format and size, so a second load that started at the wrong byte could
  // not give the values checked below.
  a.LoadFromStream(stream);
  b.LoadFromStream(stream);
  EXPECT_EQ(a.Width(), 3);
  EXPECT_EQ(a.Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(b.PixelFormat(), pf32bit);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Canvas()->Pixels(0, 1), clBlue);
  std::string rest;
  stream >> rest;
  EXPECT_EQ(rest, "tail");
}

// A file of `length` bytes that begins with `head` and holds zeros after it, none of them
// stored, as a sparse file on disk. It can seek, and counts the bytes it hands out.
class TSparseSource : public std::streambuf {
public:
  // The piece is 64 KiB and is refilled for each part of the file that is read, so a length of 4
  // GB costs no more memory than a short one.
  TSparseSource(TBytes head, std::uint64_t length) : head_(std::move(head)), length_(length), piece_(1 << 16) {}
  std::uint64_t Served() const { return served_; }

protected:
  // Called when the piece is used up. Fills it from the current place with bytes of `head_`, then
  // with zeros, and moves `position_` to the piece's end. Returns end of file once the place is at
  // or beyond `length_`.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    position_ = Position();
    if (position_ >= length_) return traits_type::eof();
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(piece_.size(), length_ - position_));
    for (std::size_t i = 0; i < count; ++i)
      piece_[i] = position_ + i < head_.size() ? static_cast<char>(head_[position_ + i]) : '\0';
    served_ += count;
    setg(piece_.data(), piece_.data(), piece_.data() + count);
    position_ += count;
    return traits_type::to_int_type(*gptr());
  }
  // Takes the place from the stated base and drops the piece, so the next read fills it again from
  // there. Even asking for the position comes through here and drops the piece, so the same bytes
  // may be served more than once. A place beyond the end is accepted; the next read then reports
  // end of file.
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override {
    // Position() depends on what is left in the piece, so it must be asked before setg empties it.
    const std::uint64_t base = direction == std::ios_base::beg ? 0 : direction == std::ios_base::cur ? Position() : length_;
    // A negative offset works through unsigned wrap-around: from 100, an offset of -20 gives 80.
    position_ = base + static_cast<std::uint64_t>(offset);
    setg(piece_.data(), piece_.data(), piece_.data());
    return pos_type(static_cast<off_type>(position_));
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
    return seekoff(off_type(position), std::ios_base::beg, mode);
  }

private:
  // `position_` is the file offset behind the piece, so the bytes not yet taken are subtracted:
  // with 65536 loaded and 54 taken, 65536 - 65482 = 54.
  std::uint64_t Position() const { return position_ - static_cast<std::uint64_t>(egptr() - gptr()); }

  TBytes head_;
  std::uint64_t length_;
  std::uint64_t position_ = 0;
  // Counts whole pieces as they are filled, whether or not the reader takes all of their bytes.
  std::uint64_t served_ = 0;
  std::vector<char> piece_;
};

// A size field far beyond the image: only headers and pixels are read, and a size beyond the
// picture read limit is refused before anything more is read.
TEST(BmpStream, ReadsNoMoreThanThePixelsAndCapsTheSizeField) {
  const struct {
    const char* name;
    std::uint32_t fileSize;
    const char* error;  // nullptr: loads
  } cases[] = {
      {"WithinTheLimit", 64u << 20, nullptr},
      {"AtTheLimit", static_cast<std::uint32_t>(MaxPictureFileBytes), nullptr},
      {"JustOverTheLimit", static_cast<std::uint32_t>(MaxPictureFileBytes) + 1,
       "the file size field (268435457) is above the limit of 268435456 bytes"},
      {"FourGigabytes", 0xFFFFFFFFu, "the file size field (4294967295) is above the limit of 268435456 bytes"},
  };
  TBmpLayout layout;
  layout.width = 16;
  layout.height = 16;
  layout.pixels = TBytes(16 * 16 * 3, 0x40);
  // Measured while the layout's size field is still unset. Rows of 48 bytes need no padding, so
  // this is 54 + 768 = 822 bytes.
  const std::size_t realSize = BuildBmp(layout).size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layout.fileSize = c.fileSize;
    // The source is as long as its size field claims, so a refusal can only come from the limit
    // and not from missing data.
    TSparseSource source(BuildBmp(layout), c.fileSize);
    std::istream stream(&source);
    if (c.error == nullptr) {
      const TBmpImage image = ReadBmp(stream);
      EXPECT_EQ(image.Width, 16);
      EXPECT_EQ(image.Pixels.size(), 16u * 16u * 3u);
      // Left where a following file would start.
      EXPECT_EQ(static_cast<std::uint64_t>(stream.tellg()), c.fileSize);
    } else {
      try {
        ReadBmp(stream);
        ADD_FAILURE() << "no error";
      } catch (const EInvalidGraphic& e) {
        EXPECT_THAT(e.Message(), HasSubstr(c.error));
      }
    }
    // A few pieces of headers and pixels (read again after the stream was measured).
    EXPECT_LE(source.Served(), 4 * std::max<std::uint64_t>(realSize, 1 << 16));
  }
}

}  // namespace
