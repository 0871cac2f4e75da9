// PNG saving of bitmaps: the file libpng reads back has the bitmap's size, rows in order,
// channels in place and (for pf32bit) its alpha; empty bitmaps, failing streams and files
// that cannot be created are refused with their own errors.
#include "Framework/PngFormat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "BitmapTestKit.h"
#include "Framework/Bitmaps.h"
#include "Framework/Pictures.h"
#include "Framework/Streams.h"
#include "PictureTestFiles.h"
#include "CaseNames.h"
#include "ValuePrinters.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

TBytes BytesOf(const std::string& s) { return TBytes(s.begin(), s.end()); }

class PngSaving : public ::testing::TestWithParam<TPixelFormat> {};

TEST_P(PngSaving, LibpngReadsBackEveryPixel) {
  const TPixelFormat format = GetParam();
  // 5 x 3: odd width, so a padded or swapped row shows; PositionColor tells x, y and the
  // channels apart.
  const auto bitmap = MakeBitmap(5, 3, format, PositionColor);
  std::ostringstream stream;
  SaveBitmapAsPng(*bitmap, stream);
  const auto png = DecodePng(BytesOf(stream.str()));
  ASSERT_TRUE(png.has_value()) << "libpng rejects the file";
  ASSERT_EQ(png->Width, 5);
  ASSERT_EQ(png->Height, 3);
  EXPECT_EQ(png->HasAlpha, format == pf32bit);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const TRgba want = PositionColor(x, y);
      const std::uint8_t* p = &png->Rgba[static_cast<std::size_t>((y * 5 + x) * 4)];
      const TRgba got{p[0], p[1], p[2], p[3]};
      EXPECT_EQ(got, (TRgba{want.R, want.G, want.B, format == pf32bit ? want.A : std::uint8_t{255}}))
          << "pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PngSaving, ::testing::Values(pf24bit, pf32bit),
                         PrintedCaseName());

TEST(PngSavingFile, WritesTheSameBytesAsTheStreamAndReplacesAnOldFile) {
  TScratchFolder folder;
  const auto bitmap = MakeBitmap(4, 4, pf32bit, PositionColor);
  const std::string file = folder.File("frame.png");
  WriteBytes(file, TBytes(10000, 0xAB));  // longer than the image: must be truncated
  SaveBitmapAsPngFile(*bitmap, file);
  std::ostringstream stream;
  SaveBitmapAsPng(*bitmap, stream);
  EXPECT_EQ(ReadBytes(file), BytesOf(stream.str()));
}

TEST(PngSavingErrors, RefusalsSayWhyAndWriteNothing) {
  TScratchFolder folder;
  const TBitmap empty;
  const auto bitmap = MakeBitmap(2, 2, pf24bit, PositionColor);

  std::ostringstream untouched;
  EXPECT_THROW(SaveBitmapAsPng(empty, untouched), EInvalidGraphic);
  EXPECT_TRUE(untouched.str().empty());

  const std::string emptyFile = folder.File("empty.png");
  EXPECT_THROW(SaveBitmapAsPngFile(empty, emptyFile), EInvalidGraphic);
  EXPECT_FALSE(std::filesystem::exists(emptyFile));

  std::ostringstream failing;
  failing.setstate(std::ios::badbit);
  EXPECT_THROW(SaveBitmapAsPng(*bitmap, failing), EWriteError);

  const std::string noFolder = folder.File("missing/frame.png");
  try {
    SaveBitmapAsPngFile(*bitmap, noFolder);
    ADD_FAILURE() << "a file in a missing folder was written";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find(noFolder), std::string::npos) << e.Message();
  }
}

}  // namespace
