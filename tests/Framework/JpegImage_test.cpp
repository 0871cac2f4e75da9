// JPEG images: grey and colour files decoded to B, G, R pixels, and every decoder failure
// (truncated file, garbage, empty input, CMYK, scan data that ends early, a declared size the
// file's scan data cannot hold, too many scans, scans that stop short, a stream without end)
// raised as EJPEG without touching the image.
#include "Framework/JpegImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>
#include <streambuf>

#include "PictureTestFiles.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using ::testing::HasSubstr;

// 16 x 16 in four flat quadrants: red, green / blue, white.
TBytes QuadrantsRgb() {
  TBytes pixels(16 * 16 * 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const TColor c = y < 8 ? (x < 8 ? clRed : clLime) : (x < 8 ? clBlue : clWhite);
      std::uint8_t* p = pixels.data() + (y * 16 + x) * 3;
      p[0] = GetRValue(c);
      p[1] = GetGValue(c);
      p[2] = GetBValue(c);
    }
  return pixels;
}

void ExpectNear(TColor actual, TColor expected, int tolerance) {
  EXPECT_NEAR(GetRValue(actual), GetRValue(expected), tolerance);
  EXPECT_NEAR(GetGValue(actual), GetGValue(expected), tolerance);
  EXPECT_NEAR(GetBValue(actual), GetBValue(expected), tolerance);
}

TColor PixelOf(const TJPEGImage& image, int x, int y) {
  const std::uint8_t* p = image.Bitmap().ScanLine(y) + x * 3;
  return RGB(p[2], p[1], p[0]);
}

TEST(JpegImage, DecodesColourImageToBgrRowsFromTheTop) {
  TJPEGImage image;
  int changes = 0;
  image.SetOnChange([&](TObject*) { ++changes; });
  image.LoadFromBytes(EncodeJpeg(16, 16, 3, JCS_RGB, QuadrantsRgb()));
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(image.Width(), 16);
  ASSERT_EQ(image.Height(), 16);
  EXPECT_EQ(image.Bitmap().PixelFormat(), pf24bit);
  ExpectNear(PixelOf(image, 3, 3), clRed, 6);
  ExpectNear(PixelOf(image, 12, 3), clLime, 6);
  ExpectNear(PixelOf(image, 3, 12), clBlue, 6);
  ExpectNear(PixelOf(image, 12, 12), clWhite, 6);
}

TEST(JpegImage, DecodesGreyImageAsGreyRgb) {
  TBytes grey(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) grey[static_cast<std::size_t>(y * 16 + x)] = static_cast<std::uint8_t>(x * 16 + y);
  TJPEGImage image;
  image.LoadFromBytes(EncodeJpeg(16, 8, 1, JCS_GRAYSCALE, grey));
  ASSERT_EQ(image.Width(), 16);
  ASSERT_EQ(image.Height(), 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const TColor c = PixelOf(image, x, y);
      EXPECT_EQ(GetRValue(c), GetGValue(c));
      EXPECT_EQ(GetGValue(c), GetBValue(c));
      EXPECT_NEAR(GetRValue(c), x * 16 + y, 3) << x << ", " << y;
    }
}

TEST(JpegImage, SavesTheBytesItWasLoadedFrom) {
  const TBytes file = EncodeJpeg(16, 16, 3, JCS_RGB, QuadrantsRgb());
  TJPEGImage image;
  image.LoadFromBytes(file);
  std::ostringstream out;
  image.SaveToStream(out);
  EXPECT_EQ(out.str(), std::string(file.begin(), file.end()));

  TJPEGImage empty;
  EXPECT_THROW(empty.SaveToStream(out), EInvalidGraphic);
}

TEST(JpegImage, EveryDecoderFailureRaisesAndKeepsTheImage) {
  const TBytes good = EncodeJpeg(16, 16, 3, JCS_RGB, QuadrantsRgb());
  auto cut = [&good](std::size_t length) { return TBytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)); };
  TBytes garbage(200);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
  TBytes cmykPixels(8 * 8 * 4, 0x40);
  TBytes startOnly{0xFF, 0xD8};

  const struct {
    const char* name;
    TBytes bytes;
    const char* message;
  } cases[] = {
      {"Empty", {}, "JPEG error: "},
      {"StartMarkerOnly", startOnly, "JPEG error: "},
      {"CutInHeader", cut(30), "JPEG error: "},
      {"CutInScan", cut(good.size() / 2), "Premature end of JPEG file"},
      {"EndMarkerMissing", cut(good.size() - 2), "Premature end of JPEG file"},
      {"Garbage", garbage, "Not a JPEG file"},
      {"Cmyk", EncodeJpeg(8, 8, 4, JCS_CMYK, cmykPixels), "CMYK images are not supported"},
  };

  TJPEGImage image;
  image.LoadFromBytes(good);
  int changes = 0;
  image.SetOnChange([&](TObject*) { ++changes; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      image.LoadFromBytes(c.bytes);
      ADD_FAILURE() << "no error";
    } catch (const EJPEG& e) {
      EXPECT_THAT(e.Message(), HasSubstr(c.message));
    }
    EXPECT_EQ(image.Width(), 16);
    ExpectNear(PixelOf(image, 12, 12), clWhite, 6);
  }
  EXPECT_EQ(changes, 0);
}

// Every prefix of a file is an error, never a crash or an over-read (sanitizer build).
TEST(JpegImage, EveryTruncationIsRejected) {
  const TBytes good = EncodeJpeg(16, 16, 3, JCS_RGB, QuadrantsRgb());
  for (std::size_t length = 0; length < good.size(); ++length) {
    TJPEGImage image;
    EXPECT_THROW(image.LoadFromBytes(TBytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length))), EJPEG)
        << "length " << length;
  }
}

TEST(JpegImage, DrawsOntoABitmapAndAssignsCopies) {
  TJPEGImage image;
  image.LoadFromBytes(EncodeJpeg(16, 16, 3, JCS_RGB, QuadrantsRgb()));

  TBitmap bitmap;
  bitmap.SetPixelFormat(pf32bit);
  bitmap.Assign(&image);
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  ASSERT_EQ(bitmap.Width(), 16);
  ExpectNear(bitmap.Canvas()->Pixels(12, 3), clLime, 6);
  EXPECT_EQ(bitmap.ScanLine(3)[12 * 4 + 3], 255);

  // Half size: each target pixel takes the source pixel at twice its coordinates.
  TBitmap half;
  half.SetSize(8, 8);
  half.Canvas()->StretchDraw(Rect(0, 0, 8, 8), &image);
  ExpectNear(half.Canvas()->Pixels(1, 6), clBlue, 6);

  const auto copy = image.Clone();
  image.Assign(nullptr);
  EXPECT_TRUE(image.Empty());
  ASSERT_EQ(copy->Width(), 16);
  ExpectNear(PixelOf(dynamic_cast<const TJPEGImage&>(*copy), 3, 3), clRed, 6);
}

// A file whose scan data stops early decodes on libjpeg's side as grey fill with a warning; with
// a large declared size it is a decompression bomb. Both are errors, the bomb refused before its
// pixels are allocated; real files as dense as files get still load.
TEST(JpegImage, ScanDataEndingEarlyAndUnbackedSizesAreErrors) {
  const TBytes tiny = EncodeFlatJpeg(8, 8);
  // Enough scan data for twice its size, but only for the first rows of it.
  const TBytes busy = EncodeScannedJpeg(64, 64, 1, {{1, {0, 0, 0, 0}, 0, 63, 0, 0}}, false);
  // The pixels-per-byte rule counts scan data only: comments hold no pixel.
  const TBytes commented = WithComments(WithDeclaredSize(tiny, 8192, 8192), 70000);
  const struct {
    const char* name;
    TBytes bytes;
    std::string message;
  } hostile[] = {
      {"EndsEarly", WithDeclaredSize(busy, 128, 128), "JPEG error: Corrupt JPEG data: premature end of data segment"},
      {"Bomb", WithDeclaredSize(tiny, 8192, 8192), "JPEG error: 1 bytes of scan data cannot hold an image of 8192 x 8192"},
      {"BombPaddedWithComments", commented, "JPEG error: 1 bytes of scan data cannot hold an image of 8192 x 8192"},
  };
  TJPEGImage image;
  image.LoadFromBytes(EncodeJpeg(16, 16, 3, JCS_RGB, QuadrantsRgb()));
  for (const auto& c : hostile) {
    SCOPED_TRACE(c.name);
    try {
      image.LoadFromBytes(c.bytes);
      ADD_FAILURE() << "loaded as " << image.Width() << " x " << image.Height();
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(image.Width(), 16);
  }

  // Flat images are the densest a real encoder writes.
  image.LoadFromBytes(EncodeFlatJpeg(1024, 1024));
  EXPECT_EQ(image.Width(), 1024);
  EXPECT_EQ(PixelOf(image, 1023, 1023), RGB(128, 128, 128));

  // Stray bytes between two markers lose no pixel: tolerated.
  const TBytes clean = EncodeJpeg(16, 16, 3, JCS_RGB, QuadrantsRgb());
  TBytes stray = clean;
  const std::size_t afterApp0 = 4 + (std::size_t{clean[4]} << 8 | clean[5]);
  ASSERT_EQ(clean[afterApp0], 0xFF);
  stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(afterApp0), {0x12, 0x34, 0x56});
  image.LoadFromBytes(stray);
  EXPECT_EQ(image.Width(), 16);
  ExpectNear(PixelOf(image, 12, 12), clWhite, 6);
}

// Multi-scan files: within the scan limit they load; with more scans, or cut short after a scan
// and closed (which libjpeg decodes as grey without a warning), they are errors raised before
// the image is allocated.
TEST(JpegImage, ScansAreBoundedAndMustCompleteTheImage) {
  const std::vector<jpeg_scan_info> colourProgression = {
      {3, {0, 1, 2, 0}, 0, 0, 0, 1}, {1, {0, 0, 0, 0}, 1, 63, 0, 0}, {1, {1, 0, 0, 0}, 1, 63, 0, 0},
      {1, {2, 0, 0, 0}, 1, 63, 0, 0}, {3, {0, 1, 2, 0}, 0, 0, 1, 0}};
  const std::vector<jpeg_scan_info> componentByComponent = {
      {1, {0, 0, 0, 0}, 0, 63, 0, 0}, {1, {1, 0, 0, 0}, 0, 63, 0, 0}, {1, {2, 0, 0, 0}, 0, 63, 0, 0}};
  const TBytes progressive = EncodeScannedJpeg(48, 40, 3, colourProgression, true);
  const TBytes sequential = EncodeScannedJpeg(48, 40, 3, componentByComponent, false);
  const TBytes grey64 = EncodeScannedJpeg(48, 40, 1, GreyProgression(64), true);
  const struct {
    const char* name;
    TBytes bytes;
    const char* error;  // nullptr: loads
  } cases[] = {
      {"Progressive", progressive, nullptr},
      {"OneScanPerComponent", sequential, nullptr},
      {"AtTheScanLimit", grey64, nullptr},
      {"OverTheScanLimit", EncodeScannedJpeg(48, 40, 1, GreyProgression(65), true), "the file has 65 scans, more than 64"},
      {"ProgressiveCutAfterItsFirstScan", CutAfterScans(progressive, 1), "before every coefficient"},
      {"ProgressiveCutBeforeItsLastScan", CutAfterScans(progressive, 4), "before every coefficient"},
      {"SequentialCutAfterItsFirstScan", CutAfterScans(sequential, 1), "before every coefficient"},
      {"GreyCutBeforeItsLastScan", CutAfterScans(grey64, 63), "before every coefficient"},
  };
  TJPEGImage reference;
  reference.LoadFromBytes(EncodeScannedJpeg(48, 40, 3, componentByComponent, false));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TJPEGImage image;
    image.LoadFromBytes(EncodeJpeg(16, 16, 3, JCS_RGB, QuadrantsRgb()));
    if (c.error == nullptr) {
      image.LoadFromBytes(c.bytes);
      EXPECT_EQ(image.Width(), 48);
      EXPECT_EQ(image.Height(), 40);
      continue;
    }
    try {
      image.LoadFromBytes(c.bytes);
      ADD_FAILURE() << "loaded as " << image.Width() << " x " << image.Height();
    } catch (const EJPEG& e) {
      EXPECT_THAT(e.Message(), HasSubstr(c.error));
    }
    EXPECT_EQ(image.Width(), 16);
  }
  // Colour files written either way decode to the same picture.
  TJPEGImage fromProgressive;
  fromProgressive.LoadFromBytes(progressive);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{47, 39}, std::pair{20, 17}})
    ExpectNear(PixelOf(fromProgressive, x, y), PixelOf(reference, x, y), 24);
}

// A file that cannot be read is not an empty one: the reason comes through.
TEST(JpegImage, AnUnreadableFileSaysWhy) {
  const TScratchFolder folder;
  const std::string link = folder.File("memory.jpg");
  std::filesystem::create_symlink("/proc/self/mem", link);
  TJPEGImage image;
  try {
    image.LoadFromFile(link);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot load file \"" + link + "\". Stream read error: Input/output error");
  }
  EXPECT_TRUE(image.Empty());
}

// Serves `total` zero bytes in 1 MB pieces and cannot seek, as a pipe or a device does.
class TZeroSource : public std::streambuf {
public:
  static constexpr std::size_t Piece = std::size_t{1} << 20;
  explicit TZeroSource(std::size_t total) : total_(total), piece_(Piece) {}
  std::size_t Served() const { return served_; }

protected:
  int_type underflow() override {
    if (served_ >= total_) return traits_type::eof();
    served_ += Piece;
    setg(piece_.data(), piece_.data(), piece_.data() + piece_.size());
    return traits_type::to_int_type(piece_[0]);
  }

private:
  std::size_t total_;
  std::size_t served_ = 0;
  std::vector<char> piece_;
};

TEST(JpegImage, StopsReadingAStreamPastTheCap) {
  TZeroSource source(2 * MaxPictureFileBytes);
  std::istream stream(&source);
  TJPEGImage image;
  try {
    image.LoadFromStream(stream);
    ADD_FAILURE() << "no error";
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Message(), "JPEG error: the file is larger than " + std::to_string(MaxPictureFileBytes) + " bytes");
  }
  EXPECT_LE(source.Served(), MaxPictureFileBytes + TZeroSource::Piece);
  EXPECT_TRUE(image.Empty());
}

}  // namespace
