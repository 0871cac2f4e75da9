// The 32-bit bitmap: conversion from platform bitmaps and JPEG images (row order, channel
// order, alpha, padding of widths), the alpha and colour tables, the normal map, and the
// upload with power-of-two sizing and both mipmap paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "BitmapTestKit.h"
#include "Materials/GLBitmap32.h"
#include "GLTestKit.h"
#include "Framework/JpegImage.h"
#include "Framework/PngImage.h"
#include "PictureTestFiles.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// Under AddressSanitizer the driver's own mipmap generation is left out: llvmpipe builds the
// mipmaps with JIT code whose allocations LeakSanitizer reports without a stack that a
// suppression could match.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool cDriverMipmapsTestable = false;
#else
constexpr bool cDriverMipmapsTestable = true;
#endif

TRgba At(const TGLBitmap32& b, int x, int y) {
  const TGLPixel32& p = b.Pixel(x, y);
  return TRgba{p.R, p.G, p.B, p.A};
}

// One pixel of the given colour, in a 4 x 1 bitmap (the other pixels black).
std::unique_ptr<TGLBitmap32> OnePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  auto bitmap = std::make_unique<TGLBitmap32>();
  bitmap->SetWidth(4);
  bitmap->SetHeight(1);
  bitmap->Pixels()[0] = TGLPixel32{r, g, b, a};
  return bitmap;
}

TEST(GLBitmap32Test, TwentyFourBitRowsAreStoredBottomUpAsOpaqueRgba) {
  const auto source = MakeBitmap(4, 3, pf24bit, PositionColor);
  TGLBitmap32 b;
  b.Assign(source.get());
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 3);
  EXPECT_EQ(b.DataSize(), 4 * 3 * 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      TRgba expected = PositionColor(x, 2 - y);  // memory row 0 is the picture's bottom row
      expected.A = 255;
      EXPECT_EQ(At(b, x, y), expected) << x << "," << y;
    }
}

TEST(GLBitmap32Test, VerticalReverseKeepsTheTopRowFirstAndThirtyTwoBitKeepsAlpha) {
  const auto source = MakeBitmap(4, 3, pf32bit, PositionColor);
  TGLBitmap32 b;
  b.SetVerticalReverseOnAssign(true);
  b.Assign(source.get());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(b, x, y), PositionColor(x, y)) << x << "," << y;
}

TEST(GLBitmap32Test, WidthThatIsNotAMultipleOfFourIsStretchedToThePaddedWidth) {
  // 6 pixels become 8: destination column x samples source column x*6/8.
  const auto source = MakeBitmap(6, 2, pf24bit, PositionColor);
  TGLBitmap32 b;
  b.Assign(source.get());
  ASSERT_EQ(b.Width(), 8);
  ASSERT_EQ(b.Height(), 2);
  const int sourceColumn[8] = {0, 0, 1, 2, 3, 3, 4, 5};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(b.Pixel(x, 0).R, PositionColor(sourceColumn[x], 1).R) << x;
    EXPECT_EQ(b.Pixel(x, 1).G, PositionColor(sourceColumn[x], 0).G) << x;
    EXPECT_EQ(b.Pixel(x, 0).A, 255);
  }
}

TEST(GLBitmap32Test, JpegGoesThroughATwentyFourBitBitmap) {
  TBytes pixels(6 * 2 * 3, 200);
  TJPEGImage jpeg;
  jpeg.LoadFromBytes(EncodeJpeg(6, 2, 3, JCS_RGB, pixels));
  TGLBitmap32 b;
  b.Assign(&jpeg);
  ASSERT_EQ(b.Width(), 8);
  ASSERT_EQ(b.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_NEAR(b.Pixel(x, y).R, 200, 2);
      EXPECT_EQ(b.Pixel(x, y).A, 255);
    }
}

TEST(GLBitmap32Test, PngKeepsItsAlphaWhenItsWidthSuitsATexture) {
  // RGBA rows from the top: alpha x * 60 + y, red y * 100.
  const auto samples = [](int width) {
    TBytes rgba;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < width; ++x)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(y * 100), 10, 20, static_cast<std::uint8_t>(x * 60 + y)});
    return rgba;
  };
  TPngImage png;
  png.LoadFromBytes(EncodePng({.width = 4, .height = 2, .colorType = 6, .samples = samples(4)}));
  TGLBitmap32 b;
  b.Assign(&png);
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)  // memory row 0 is the picture's bottom row
      EXPECT_EQ(At(b, x, y), (TRgba{static_cast<std::uint8_t>((1 - y) * 100), 10, 20,
                                    static_cast<std::uint8_t>(x * 60 + 1 - y)}))
          << x << "," << y;

  // Another width is stretched over the padded width, as every graphic is: opaque.
  png.LoadFromBytes(EncodePng({.width = 3, .height = 2, .colorType = 6, .samples = samples(3)}));
  b.Assign(&png);
  ASSERT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Pixel(0, 1).R, 0);
  EXPECT_EQ(b.Pixel(0, 1).A, 255);
}

TEST(GLBitmap32Test, AssignCopiesEmptiesAndRefusesOtherClasses) {
  const auto source = MakeBitmap(4, 2, pf32bit, PositionColor);
  TGLBitmap32 a;
  a.Assign(source.get());
  TGLBitmap32 copy;
  copy.SetVerticalReverseOnAssign(true);
  copy.Assign(&a);
  EXPECT_EQ(copy.Width(), 4);
  EXPECT_EQ(copy.Height(), 2);
  EXPECT_TRUE(copy.VerticalReverseOnAssign());  // the flag is not copied
  EXPECT_EQ(At(copy, 3, 1), At(a, 3, 1));

  copy.Assign(nullptr);
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(copy.DataSize(), 0);
  EXPECT_EQ(copy.Data(), nullptr);

  TPicture picture;  // a picture is not a graphic
  EXPECT_THROW(copy.Assign(&picture), EConvertError);
}

TEST(GLBitmap32Test, To32BitBitmapRestoresThePictureRows) {
  const auto source = MakeBitmap(4, 3, pf32bit, PositionColor);
  TGLBitmap32 b;
  b.Assign(source.get());
  const std::unique_ptr<TBitmap> back = b.To32BitBitmap();
  ASSERT_EQ(back->PixelFormat(), pf32bit);
  ASSERT_EQ(back->Width(), 4);
  ASSERT_EQ(back->Height(), 3);
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(0, std::memcmp(back->ScanLine(y), source->ScanLine(y), 16)) << "row " << y;
}

TEST(GLBitmap32Test, SizeSetters) {
  TGLBitmap32 b;
  EXPECT_TRUE(b.IsEmpty());
  b.SetWidth(5);
  EXPECT_EQ(b.Width(), 8);
  EXPECT_TRUE(b.IsEmpty());
  b.SetHeight(3);
  EXPECT_FALSE(b.IsEmpty());
  EXPECT_EQ(b.DataSize(), 8 * 3 * 4);
  b.SetWidth(8);
  EXPECT_EQ(b.Width(), 8);
  // A negative value is refused before rounding (a 16-bit mask would make it huge).
  EXPECT_THROW(b.SetWidth(-3), EAssertionFailed);
  EXPECT_THROW(b.SetHeight(-1), EAssertionFailed);
  EXPECT_EQ(b.Width(), 8);
  EXPECT_EQ(b.Height(), 3);
  // Widths beyond 16 bits are rounded up, not cut down.
  TGLBitmap32 wide;
  wide.SetWidth(65537);
  EXPECT_EQ(wide.Width(), 65540);
}

// A size whose rounding would overflow, or whose pixels would pass the limit of images read
// from files, is refused before anything changes or is allocated.
TEST(GLBitmap32Test, AbsurdSizesAreRefusedWithoutOverflow) {
  const struct {
    int width, height;
  } cases[] = {{INT_MAX, 1}, {INT_MAX - 2, 0}, {1, INT_MAX}, {23168, 23168}, {8193, 8192}, {(1 << 26) + 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    TGLBitmap32 b;
    b.SetWidth(4);
    b.SetHeight(2);
    try {
      b.SetWidth(c.width);
      b.SetHeight(c.height);
      ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
      EXPECT_THAT(e.Message(), ::testing::StartsWith("Bitmap too large: "));
    }
    EXPECT_EQ(static_cast<std::int64_t>(b.Width()) * b.Height() * 4, b.DataSize());
    EXPECT_LE(b.DataSize(), 4 * (1 << 26));
  }
  // The largest bitmap is accepted.
  TGLBitmap32 largest;
  largest.SetWidth(8192);
  largest.SetHeight(8192);
  EXPECT_EQ(largest.DataSize(), 8192 * 8192 * 4);
}

TEST(GLBitmap32Test, AlphaOperations) {
  auto b = OnePixel(10, 20, 31);
  b->SetAlphaFromIntensity();
  EXPECT_EQ(b->Pixel(0, 0).A, 20);  // 61 div 3

  b = OnePixel(128, 128, 128);
  b->SqrtAlphaFromIntensity();
  EXPECT_EQ(b->Pixel(0, 0).A, 180);  // trunc(sqrt(128/255)*255) = trunc(180.66)
  b->InvertAlpha();
  EXPECT_EQ(b->Pixel(0, 0).A, 75);

  b = OnePixel(255, 255, 255);
  b->SqrtAlphaFromIntensity();
  EXPECT_EQ(b->Pixel(0, 0).A, 255);
  EXPECT_EQ(b->Pixel(1, 0).A, 0);  // black
  b->InvertAlpha();
  EXPECT_EQ(b->Pixel(0, 0).A, 0);
  EXPECT_EQ(b->Pixel(1, 0).A, 255);

  b = OnePixel(1, 2, 3, 77);
  b->SetAlphaTransparentForColor(1, 2, 3);
  EXPECT_EQ(b->Pixel(0, 0).A, 0);
  EXPECT_EQ(b->Pixel(1, 0).A, 255);
  b->SetAlphaToValue(9);
  EXPECT_EQ(b->Pixel(0, 0).A, 9);
  EXPECT_EQ(b->Pixel(3, 0).A, 9);

  TGLBitmap32 empty;  // nothing to do, nothing to fail
  empty.SetAlphaFromIntensity();
  empty.GammaCorrection(2.0f);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(GLBitmap32Test, BrightnessAndGammaTables) {
  struct Case {
    const char* name;
    bool gamma;
    float value;
    std::uint8_t in, out;
  };
  const Case cases[] = {
      {"brightness 2 clamps", false, 2.0f, 200, 255},
      {"brightness 2", false, 2.0f, 100, 200},
      {"brightness half, 1.5 to even", false, 0.5f, 3, 2},
      {"brightness half, 2.5 to even", false, 0.5f, 5, 2},
      {"gamma 2", true, 2.0f, 64, 128},  // 255*(64/255)^0.5 = 127.75
      {"gamma 2 keeps white", true, 2.0f, 255, 255},
      {"gamma 2 keeps black", true, 2.0f, 0, 0},
      {"gamma 0.05 uses exponent 10", true, 0.05f, 230, 91},  // exponent 20 would give 32
  };
  for (const Case& c : cases) {
    const auto b = OnePixel(c.in, c.in, c.in, 33);
    if (c.gamma)
      b->GammaCorrection(c.value);
    else
      b->BrightnessCorrection(c.value);
    EXPECT_EQ(b->Pixel(0, 0).R, c.out) << c.name;
    EXPECT_EQ(b->Pixel(0, 0).B, c.out) << c.name;
    EXPECT_EQ(b->Pixel(0, 0).A, 33) << c.name << ": alpha is left alone";
  }
  const auto b = OnePixel(1, 1, 1);
  EXPECT_THROW(b->BrightnessCorrection(-0.5f), EAssertionFailed);
  EXPECT_THROW(b->GammaCorrection(0.0f), EAssertionFailed);
}

TEST(GLBitmap32Test, HeightToNormalMap) {
  // Green heights 0, 10, 20, 30 along one row.
  TGLBitmap32 ramp;
  ramp.SetWidth(4);
  ramp.SetHeight(1);
  for (int x = 0; x < 4; ++x) ramp.Pixels()[x] = TGLPixel32{0, static_cast<std::uint8_t>(10 * x), 0, 0};

  TGLBitmap32 b;
  b.Assign(&ramp);
  b.HeightToNormalMap(1.0f, false, false);
  // x = 0: the left neighbour is the pixel itself, dx = -10, L = 127/sqrt(101) = 12.637.
  EXPECT_EQ(At(b, 0, 0), (TRgba{2, 128, 141, 255}));
  // x = 1: dx = -20, L = 127/sqrt(401) = 6.342.
  EXPECT_EQ(At(b, 1, 0), (TRgba{1, 128, 134, 255}));

  b.Assign(&ramp);
  b.HeightToNormalMap(1.0f, true, false);
  // Wrapped, x = 0 sees 30 on its left and 10 on its right: dx = +20.
  EXPECT_EQ(At(b, 0, 0), (TRgba{255, 128, 134, 255}));

  TGLBitmap32 flat;
  flat.SetWidth(4);
  flat.SetHeight(4);
  for (int i = 0; i < 16; ++i) flat.Pixels()[i] = TGLPixel32{9, 50, 9, 9};
  flat.HeightToNormalMap(3.0f, true, true);
  EXPECT_EQ(At(flat, 2, 3), (TRgba{128, 128, 255, 255}));
}

// --- Upload ----------------------------------------------------------------------------

class GLBitmap32UploadTest : public ::testing::Test {
protected:
  void SetUp() override {
    WB_REQUIRE_GL(gl_);
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    savedSgis_ = GL_SGIS_generate_mipmap;
  }
  void TearDown() override {
    GL_SGIS_generate_mipmap = savedSgis_;
    if (gl_.Valid()) glDeleteTextures(1, &name_);
  }
  static GLint Level(GLenum pname, int level = 0) {
    GLint v = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, pname, &v);
    return v;
  }

  TGLTestContext gl_;
  GLuint name_ = 0;
  bool savedSgis_ = false;
};

TEST_F(GLBitmap32UploadTest, PowerOfTwoSizesUploadTheDataAsItIs) {
  const auto source = MakeBitmap(4, 2, pf32bit, PositionColor);
  TGLBitmap32 b;
  b.Assign(source.get());
  int w = 0, h = 0;
  b.UploadToGL(GL_TEXTURE_2D, miNearest, GL_RGBA8, w, h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  std::vector<std::uint8_t> back(4 * 2 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(0, std::memcmp(back.data(), b.Data(), back.size()));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLBitmap32UploadTest, OtherSizesAreScaledUpToPowersOfTwo) {
  const auto source = MakeBitmap(300, 200, pf24bit, [](int, int) { return TRgba{40, 80, 120, 255}; });
  TGLBitmap32 b;
  b.Assign(source.get());
  int w = 0, h = 0;
  b.UploadToGL(GL_TEXTURE_2D, miLinear, GL_RGBA8, w, h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
  EXPECT_EQ(Level(GL_TEXTURE_WIDTH), 512);
  EXPECT_EQ(Level(GL_TEXTURE_HEIGHT), 256);
  std::vector<std::uint8_t> back(512 * 256 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back[(100 * 512 + 300) * 4 + 1], 80);  // a uniform picture stays uniform
  EXPECT_EQ(b.Width(), 300);  // the bitmap itself is unchanged
}

TEST_F(GLBitmap32UploadTest, MipmapsComeFromTheDriverOrFromGlu) {
  const auto source = MakeBitmap(8, 8, pf24bit, PositionColor);
  TGLBitmap32 b;
  b.Assign(source.get());
  for (const bool sgis : {true, false}) {
    if (sgis && !cDriverMipmapsTestable) continue;
    SCOPED_TRACE(sgis ? "GL_SGIS_generate_mipmap" : "gluBuild2DMipmaps");
    GL_SGIS_generate_mipmap = sgis;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    int w = 0, h = 0;
    b.UploadToGL(GL_TEXTURE_2D, miLinearMipmapLinear, GL_RGBA8, w, h);
    GLint generate = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, &generate);
    EXPECT_EQ(generate, sgis ? 1 : 0);
    EXPECT_EQ(Level(GL_TEXTURE_WIDTH, 3), 1);  // the whole chain exists
    glDeleteTextures(1, &t);
  }
  // A plain filter uploads level 0 only.
  GL_SGIS_generate_mipmap = false;
  int w = 0, h = 0;
  b.UploadToGL(GL_TEXTURE_2D, miLinear, GL_RGBA8, w, h);
  EXPECT_EQ(Level(GL_TEXTURE_WIDTH, 1), 0);
}

TEST_F(GLBitmap32UploadTest, AnEmptyBitmapUploadsNothing) {
  TGLBitmap32 b;
  int w = -7, h = -7;
  b.UploadToGL(GL_TEXTURE_2D, miLinear, GL_RGBA8, w, h);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(h, -7);
  EXPECT_EQ(Level(GL_TEXTURE_WIDTH), 0);
}

}  // namespace
