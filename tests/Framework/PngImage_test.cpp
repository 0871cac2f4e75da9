// PNG images: every colour type and bit depth, with and without transparency, interlaced or
// not, decoded to B, G, R (and A) bytes as stored; and every decoder failure (truncated file,
// garbage, bad checksums, corrupt pixel data, sizes out of range or that the file cannot
// hold, a stream without end) raised as EPNG without touching the image.
#include "Framework/PngImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "PictureTestFiles.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using ::testing::HasSubstr;

// Channels are ints in R, G, B, A order, while the bitmaps store B, G, R, so both expected and
// decoded pixels are brought into this one form before they are compared.
struct TRgbaPixel {
  int R, G, B, A;
  bool operator==(const TRgbaPixel&) const = default;
};

// One good file: its layout and the pixel each position must decode to.
struct TGoodCase {
  const char* name;
  // The PNG colour type number: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with alpha.
  int colorType;
  int bitDepth;
  bool interlaced;
  bool transparency;  // a transparency chunk (palette alphas or a transparent colour)
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const TGoodCase& c, std::ostream* os) { *os << c.name; }

constexpr int kWidth = 7;  // odd sizes reach every interlace pass partly
constexpr int kHeight = 5;

// A level for channel `c` at (x, y), between 0 and `levels` - 1.
int Level(int x, int y, int c, int levels) { return (x * 3 + y * 5 + c * 7 + x * y) % levels; }

// Packs samples of `bits` bits into bytes as PNG stores them.
class TSampleWriter {
public:
  explicit TSampleWriter(int bits) : bits_(bits) {}
  // Fills each byte from its high bits down. With 2-bit samples, 3 and then 1 give 3 << 6 = 192,
  // then 192 | 1 << 4 = 208. A value must fit in `bits_` bits, or it would spill into the sample
  // before it. 16-bit samples go out high byte first and never touch `used_`.
  void Put(int value) {
    if (bits_ == 16) {
      bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
      bytes_.push_back(static_cast<std::uint8_t>(value));
      return;
    }
    if (used_ == 0) bytes_.push_back(0);
    used_ += bits_;
    bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | value << (8 - used_));
    if (used_ == 8) used_ = 0;
  }
  // PNG rows start on a byte boundary, so the next sample must open a new byte. Seven 2-bit
  // samples fill 14 bits, and the last 2 bits of the row's second byte stay zero.
  void EndRow() { used_ = 0; }
  TBytes Bytes() const { return bytes_; }

private:
  int bits_;
  // Bits already taken in the last byte; 0 means that the next sample appends a byte.
  int used_ = 0;
  TBytes bytes_;
};

// Builds the file of a case and the pixels it must give.
struct TGoodFile {
  TBytes file;
  std::vector<TRgbaPixel> expected;  // rows from the top
  // Whether the decoded bitmap must be pf32bit rather than pf24bit.
  bool alpha = false;
};

// Writes each sample and its expected pixel in the same step, from the same Level value, so the
// two cannot drift apart. Samples are laid out row by row for interlaced cases too; only the
// layout's flag tells EncodePng to interlace.
TGoodFile MakeGoodFile(const TGoodCase& c) {
  TPngLayout layout{.width = kWidth, .height = kHeight, .colorType = c.colorType, .bitDepth = c.bitDepth,
                    .interlaced = c.interlaced};
  TGoodFile good;
  // Bit 4 is set in colour types 4 and 6, the two that carry an alpha sample in every pixel.
  good.alpha = c.transparency || (c.colorType & 4) != 0;
  TSampleWriter writer(c.bitDepth);
  // An 8-bit level and the sample that stores it: 16-bit samples repeat the byte (so a
  // decoder that applied a gamma curve or dropped the wrong byte would show), lower depths
  // keep the top bits.
  const int levels = c.colorType == 3 ? (1 << std::min(c.bitDepth, 4)) : c.bitDepth >= 8 ? 256 : 1 << c.bitDepth;
  // Stretches low depths over the full range: with 2 bits there are 4 levels, and level 2 becomes
  // 2 * 255 / 3 = 170. The division is exact because 255 is a multiple of 1, 3 and 15.
  auto toByte = [&](int level) { return c.bitDepth >= 8 ? level : level * 255 / (levels - 1); };
  // Multiplying by 257 puts the same byte in both halves, as 0x12 becomes 0x1212.
  auto toSample = [&](int level) { return c.bitDepth == 16 ? level * 257 : level; };

  if (c.colorType == 3) {
    for (int i = 0; i < levels; ++i) {
      // The casts wrap large products, so entry 3 gets green 270 - 256 = 14. Blue falls by 7 per
      // entry without wrapping, which keeps all entries distinct.
      layout.palette.insert(layout.palette.end(), {static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(i * 90),
                                                   static_cast<std::uint8_t>(255 - i * 7)});
      // The last entry gets no alpha, as PNG allows a transparency chunk shorter than the palette.
      // A decoder must then treat that entry as opaque.
      if (c.transparency && i < levels - 1) layout.paletteAlpha.push_back(static_cast<std::uint8_t>(i * 23));
    }
  }
  // The transparent colour is the one at (0, 0).
  const int transparentGrey = Level(0, 0, 0, levels);
  // The transparent value is given in sample units, so at 16 bits it has to pass through toSample
  // just like the pixels do.
  if (c.transparency && c.colorType == 0) layout.transparentColour = {static_cast<std::uint16_t>(toSample(transparentGrey))};
  if (c.transparency && c.colorType == 2)
    for (int ch = 0; ch < 3; ++ch) layout.transparentColour.push_back(static_cast<std::uint16_t>(toSample(Level(0, 0, ch, levels))));

  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      TRgbaPixel pixel{0, 0, 0, 255};
      switch (c.colorType) {
        case 0:
        case 4: {
          const int grey = Level(x, y, 0, levels);
          writer.Put(toSample(grey));
          pixel = {toByte(grey), toByte(grey), toByte(grey), 255};
          if (c.colorType == 4) {
            const int alpha = Level(x, y, 3, levels);
            writer.Put(toSample(alpha));
            pixel.A = toByte(alpha);
          } else if (c.transparency && grey == transparentGrey) {
            // Both grey cases with a transparent value have 256 levels, and the largest sum in
            // Level is 18 + 20 + 24 = 62 at (6, 4). Nothing wraps, so only (0, 0) matches.
            pixel.A = 0;
          }
          break;
        }
        case 2:
        case 6: {
          int rgb[3];
          for (int ch = 0; ch < 3; ++ch) {
            rgb[ch] = Level(x, y, ch, levels);
            writer.Put(toSample(rgb[ch]));
          }
          pixel = {toByte(rgb[0]), toByte(rgb[1]), toByte(rgb[2]), 255};
          if (c.colorType == 6) {
            const int alpha = Level(x, y, 3, levels);
            writer.Put(toSample(alpha));
            pixel.A = toByte(alpha);
          } else if (c.transparency && rgb[0] == Level(0, 0, 0, levels) && rgb[1] == Level(0, 0, 1, levels) &&
                     rgb[2] == Level(0, 0, 2, levels)) {
            pixel.A = 0;
          }
          break;
        }
        case 3: {
          const int index = Level(x, y, 0, levels);
          // An index is written unscaled, since it selects an entry and is not a brightness.
          writer.Put(index);
          // Indices past the end of the alpha list are opaque; without transparency the list is
          // empty and that holds for every index.
          pixel = {layout.palette[index * 3], layout.palette[index * 3 + 1], layout.palette[index * 3 + 2],
                   index < static_cast<int>(layout.paletteAlpha.size()) ? layout.paletteAlpha[index] : 255};
          break;
        }
      }
      good.expected.push_back(pixel);
    }
    writer.EndRow();
  }
  layout.samples = writer.Bytes();
  good.file = EncodePng(layout);
  return good;
}

// Reads the stored B, G, R order back into R, G, B. A bitmap without a fourth byte counts as
// opaque, so both formats compare with the same expected pixels.
TRgbaPixel PixelOf(const TBitmap& bitmap, int x, int y) {
  const int bytes = bitmap.BytesPerPixel();
  const std::uint8_t* p = bitmap.ScanLine(y) + x * bytes;
  return {p[2], p[1], p[0], bytes == 4 ? p[3] : 255};
}

class PngGoodFiles : public ::testing::TestWithParam<TGoodCase> {};

TEST_P(PngGoodFiles, DecodeEveryPixelAsStored) {
  const TGoodFile good = MakeGoodFile(GetParam());
  TPngImage image;
  int changes = 0;
  // Attached before the load, so the count covers it: one successful load must notify exactly
  // once.
  image.SetOnChange([&](TObject*) { ++changes; });
  image.LoadFromBytes(good.file);
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(image.Width(), kWidth);
  ASSERT_EQ(image.Height(), kHeight);
  EXPECT_EQ(image.Bitmap().PixelFormat(), good.alpha ? pf32bit : pf24bit);
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const TRgbaPixel want = good.expected[static_cast<std::size_t>(y * kWidth + x)];
      const TRgbaPixel got = PixelOf(image.Bitmap(), x, y);
      // `wrong` grows only on a mismatch, because the comparison comes first. The first five
      // mismatches are printed and the rest only counted, which keeps a totally wrong image
      // readable in the log.
      if (got != want && wrong++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got.R << " " << got.G << " " << got.B << " "
                      << got.A << ", want " << want.R << " " << want.G << " " << want.B << " " << want.A;
    }
  EXPECT_EQ(wrong, 0);
}

// The values are colour type, bit depth, interlaced and transparency. GreyAlpha16 and
// Palette8Alpha are interlaced as well.
INSTANTIATE_TEST_SUITE_P(
    Files, PngGoodFiles,
    ::testing::Values(TGoodCase{"Grey1", 0, 1, false, false}, TGoodCase{"Grey2Interlaced", 0, 2, true, false},
                      TGoodCase{"Grey4", 0, 4, false, false}, TGoodCase{"Grey8", 0, 8, false, false},
                      TGoodCase{"Grey16Interlaced", 0, 16, true, false},
                      TGoodCase{"Grey8TransparentValue", 0, 8, false, true},
                      TGoodCase{"Grey16TransparentValue", 0, 16, false, true},
                      TGoodCase{"GreyAlpha8", 4, 8, false, false}, TGoodCase{"GreyAlpha16", 4, 16, true, false},
                      TGoodCase{"Rgb8", 2, 8, false, false}, TGoodCase{"Rgb8Interlaced", 2, 8, true, false},
                      TGoodCase{"Rgb16", 2, 16, false, false}, TGoodCase{"Rgb8TransparentColour", 2, 8, false, true},
                      TGoodCase{"Rgba8", 6, 8, false, false}, TGoodCase{"Rgba16Interlaced", 6, 16, true, false},
                      TGoodCase{"Palette1", 3, 1, false, false}, TGoodCase{"Palette2Interlaced", 3, 2, true, false},
                      TGoodCase{"Palette4Alpha", 3, 4, false, true}, TGoodCase{"Palette8", 3, 8, false, false},
                      TGoodCase{"Palette8Alpha", 3, 8, true, true}),
    PrintedCaseName());

// A small RGB file that the bad cases below are made from.
TBytes SmallRgb() { return MakeGoodFile({"Rgb8", 2, 8, false, false}).file; }

// Builds the 13 data bytes of a header chunk: width and height with the high byte first, so 8193
// becomes 0, 0, 32, 1, then depth, colour type, and zeros for compression, filter and interlace.
TBytes Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colorType) {
  TBytes data;
  for (const std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(v >> shift));
  data.insert(data.end(), {bitDepth, colorType, 0, 0, 0});
  return data;
}

TEST(PngImage, EveryDecoderFailureRaisesAndKeepsTheImage) {
  const TBytes good = SmallRgb();
  TBytes corruptPixels = PngChunk(good, "IDAT");
  // Starts at 2 to leave the two-byte zlib header intact, so the damage lies in the compressed
  // data behind it.
  for (std::size_t i = 2; i < corruptPixels.size(); ++i) corruptPixels[i] ^= 0x5A;
  TBytes badHeaderChecksum = good;
  // Signature 8, length 4, type 4 and data 13 make 29, so the checksum fills bytes 29 to 32.
  badHeaderChecksum[29] ^= 0xFF;  // the last byte of the IHDR checksum
  // The pixel data follows the 13-byte header chunk; its checksum follows the data.
  ASSERT_EQ(std::string(good.begin() + 37, good.begin() + 41), "IDAT");
  TBytes badPixelChecksum = good;
  badPixelChecksum[41 + PngChunk(good, "IDAT").size()] ^= 0xFF;
  // The end chunk has no data: length, type and checksum take 4 bytes each. All pixel data is
  // still there, yet the file must be refused.
  const TBytes withoutEnd(good.begin(), good.end() - 12);
  // Longer than the 8-byte signature, so it fails for its content and not for being short.
  const TBytes bmp{'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0};

  const struct {
    const char* name;
    TBytes file;
    // Compared as a prefix; the bare "PNG error: " accepts any wording of the reason.
    std::string message;
  } cases[] = {
      {"empty", {}, "PNG error: the file ends early"},
      {"not a PNG", bmp, "PNG error: Not a PNG file"},
      {"signature only", TBytes(good.begin(), good.begin() + 8), "PNG error: the file ends early"},
      {"header checksum", badHeaderChecksum, "PNG error: IHDR: CRC error"},
      {"corrupt pixel data", WithPngChunk(good, "IDAT", corruptPixels), "PNG error: "},
      {"pixel data checksum", badPixelChecksum, "PNG error: IDAT: CRC error"},
      {"no end chunk", withoutEnd, "PNG error: the file ends early"},
      {"width 0", WithPngChunk(good, "IHDR", Ihdr(0, 5, 8, 2)), "PNG error: "},
      {"RGB of 4 bits", WithPngChunk(good, "IHDR", Ihdr(7, 5, 4, 2)), "PNG error: "},
      {"too wide", WithPngChunk(good, "IHDR", Ihdr(40000, 1, 8, 2)), "PNG error: image size 40000 x 1 is out of range"},
      {"too many pixels", WithPngChunk(good, "IHDR", Ihdr(8193, 8192, 1, 0)),
       "PNG error: image size 8193 x 8192 is out of range"},
      {"more than the file holds", WithPngChunk(good, "IHDR", Ihdr(4000, 4000, 8, 2)),
       "PNG error: a file of " + std::to_string(good.size()) + " bytes cannot hold an image of 4000 x 4000"},
  };

  TPngImage image;
  // The starting picture differs from the RGB file behind the bad cases, so leaked pixels would
  // show. At (3, 2) the level is 25: the palette image uses entry 25 % 16 = 9, which is (104, 42,
  // 192), while the RGB file holds (25, 32, 39).
  image.LoadFromBytes(MakeGoodFile({"Palette8", 3, 8, false, false}).file);
  TBitmap before;
  before.Assign(&image.Bitmap());
  int changes = 0;
  // Set only after the good load, so the count must stay 0 through all failures.
  image.SetOnChange([&](TObject*) { ++changes; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      image.LoadFromBytes(c.file);
      ADD_FAILURE() << "loaded as " << image.Width() << " x " << image.Height();
    } catch (const EPNG& e) {
      EXPECT_THAT(e.Message(), ::testing::StartsWith(c.message));
    }
    ASSERT_EQ(image.Width(), kWidth);
    EXPECT_EQ(PixelOf(image.Bitmap(), 3, 2), PixelOf(before, 3, 2));
  }
  EXPECT_EQ(changes, 0);
}

TEST(PngImage, EveryTruncationIsRejected) {
  const TBytes good = MakeGoodFile({"Palette2Interlaced", 3, 2, true, false}).file;
  // Runs from 0 to one byte short of the whole file. A fresh image each time shows that a failed
  // load leaves nothing behind, even when early interlace passes were complete.
  for (std::size_t size = 0; size < good.size(); ++size) {
    TPngImage image;
    EXPECT_THROW(image.LoadFromBytes(std::span(good.data(), size)), EPNG) << size << " bytes";
    EXPECT_TRUE(image.Empty());
  }
}

TEST(PngImage, SavesTheBytesItWasLoadedFromDrawsAndAssignsCopies) {
  const TGoodFile good = MakeGoodFile({"Rgba8", 6, 8, false, false});
  TPngImage image;
  std::ostringstream nothing;
  EXPECT_THROW(image.SaveToStream(nothing), EInvalidGraphic);
  EXPECT_TRUE(nothing.str().empty());
  image.LoadFromBytes(good.file);
  std::ostringstream saved;
  image.SaveToStream(saved);
  // Byte equality means that the loaded file itself is written back; a new encoding could differ
  // even with equal pixels.
  EXPECT_EQ(saved.str(), std::string(good.file.begin(), good.file.end()));

  const std::unique_ptr<TGraphic> clone = image.Clone();
  ASSERT_NE(dynamic_cast<TPngImage*>(clone.get()), nullptr);
  EXPECT_EQ(PixelOf(static_cast<TPngImage&>(*clone).Bitmap(), 4, 3), good.expected[3 * kWidth + 4]);

  TBitmap drawn;
  drawn.SetPixelFormat(pf32bit);
  drawn.Assign(&image);
  ASSERT_EQ(drawn.Width(), kWidth);
  const TRgbaPixel want = good.expected[2 * kWidth + 5];
  const TRgbaPixel got = PixelOf(drawn, 5, 2);
  // Alpha is set to 0 on both sides, so only the colours are checked here.
  EXPECT_EQ((TRgbaPixel{got.R, got.G, got.B, 0}), (TRgbaPixel{want.R, want.G, want.B, 0}));

  image.Assign(nullptr);
  EXPECT_TRUE(image.Empty());
}

// A stream that serves zeros, `total` bytes in pieces, and counts what it served.
class TZeroSource : public std::streambuf {
public:
  static constexpr std::size_t Piece = 1 << 16;
  explicit TZeroSource(std::size_t total) : total_(total), piece_(Piece, 0) {}
  std::size_t Served() const { return served_; }

protected:
  // Hands out the same zeroed buffer again and again, so a huge stream costs one piece of memory.
  // A whole piece is counted as soon as it is offered, so `served_` can run ahead of what the
  // reader has consumed.
  int_type underflow() override {
    if (served_ >= total_) return traits_type::eof();
    const std::size_t n = std::min(Piece, total_ - served_);
    served_ += n;
    setg(piece_.data(), piece_.data(), piece_.data() + n);
    return traits_type::to_int_type(piece_[0]);
  }

private:
  std::size_t total_;
  std::size_t served_ = 0;
  std::vector<char> piece_;
};

// Zeros are no PNG either, so expecting the size message means that the cap is reported before the
// content is judged. The source ends at twice the cap, so a reader that ignored the cap would
// still finish.
TEST(PngImage, StopsReadingAStreamPastTheCap) {
  TZeroSource source(2 * MaxPictureFileBytes);
  std::istream stream(&source);
  TPngImage image;
  try {
    image.LoadFromStream(stream);
    ADD_FAILURE() << "no error";
  } catch (const EPNG& e) {
    EXPECT_EQ(e.Message(), "PNG error: the file is larger than " + std::to_string(MaxPictureFileBytes) + " bytes");
  }
  // One extra piece is allowed because the source counts in whole pieces, and a reader must look
  // past the cap to learn that more data follows.
  EXPECT_LE(source.Served(), MaxPictureFileBytes + TZeroSource::Piece);
  EXPECT_TRUE(image.Empty());
}

}  // namespace
