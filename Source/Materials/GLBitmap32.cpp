// The packed RGBA image: made from pictures, post-processed and uploaded as a texture level.
#include "GLBitmap32.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>

#include "../Framework/Bitmaps.h"
#include "../Framework/BmpFormat.h"
#include "../Framework/PngImage.h"
#include "../Base/VectorGeometry.h"

namespace WaterBasin {

namespace {

// The next multiple of 4 at or above a non-negative value.
int RoundUpToMultipleOf4(int value) { return (value % 4 == 0) ? value : (value & ~3) + 4; }

// The smallest power of two at or above value (1 for value <= 1).
int RoundUpToPowerOf2(int value) {
  // Doubling from 1 turns 100 into 128 and leaves 64 as it is. The second loop condition stops at
  // 2^30, since one more shift would leave the range of int.
  int result = 1;
  while (result < value && result < (1 << 30)) result <<= 1;
  return result;
}

std::uint8_t ClampedByte(std::int64_t v) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// sqrt(i/255)*255 truncated; made once, on first use.
const std::array<std::uint8_t, 256>& SqrtTable() {
  // Truncation matters for the exact values: entry 64 is 127.75 before the cast and becomes 127,
  // not 128.
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(std::trunc(std::sqrt(double(i) / 255.0) * 255.0));
    return t;
  }();
  return table;
}

}  // namespace

// The source holds blue, green, red in that byte order, so the indexes run backwards. With no
// alpha in the source, every pixel becomes opaque.
void Bgr24RowToRgba(const std::uint8_t* source, TGLPixel32* dest, int pixelCount) {
  for (int i = 0; i < pixelCount; ++i, source += 3)
    dest[i] = TGLPixel32{source[2], source[1], source[0], 255};
}

void Bgra32RowToRgba(const std::uint8_t* source, TGLPixel32* dest, int pixelCount) {
  for (int i = 0; i < pixelCount; ++i, source += 4)
    dest[i] = TGLPixel32{source[2], source[1], source[0], source[3]};
}

// ---------------------------------------------------------------------------------------
// Size

void TGLBitmap32::SetWidth(int value) {
  // The checks come before the rounding: rounding a negative value with a 16-bit mask
  // would turn it into a large positive width, and rounding one near INT_MAX overflows.
  WB_ASSERT(value >= 0, "Negative bitmap width");
  CheckSize(value, height_);
  value = RoundUpToMultipleOf4(value);
  // Compared after rounding, so asking for 13 when the width is already 16 changes nothing.
  if (value == width_) return;
  width_ = value;
  Resize();
}

void TGLBitmap32::SetHeight(int value) {
  WB_ASSERT(value >= 0, "Negative bitmap height");
  CheckSize(width_, value);
  if (value == height_) return;
  height_ = value;
  Resize();
}

// The sides are 64-bit so that neither the rounding nor the product overflows for int arguments. A
// width of 5 counts as 8. Each side is tested before the product, which is then formed only from
// sides within the limit.
void TGLBitmap32::CheckSize(std::int64_t width, std::int64_t height) {
  // At most as many pixels as an image read from a file may have, counted at the width as it
  // will be rounded; either side alone may be longer (the other one then being small).
  const std::int64_t rounded = (width + 3) / 4 * 4;
  if (rounded > MaxBitmapPixels || height > MaxBitmapPixels || rounded * height > MaxBitmapPixels)
    RaiseAssertion("Bitmap too large: " + std::to_string(width) + " x " + std::to_string(height));
}

void TGLBitmap32::Resize() {
  // Bytes already held stay at their offsets and added ones are zero. Nothing is rearranged, so
  // after a width change the old pixels no longer line up with their former rows.
  data_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
}

// ---------------------------------------------------------------------------------------
// Conversions

void TGLBitmap32::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    width_ = height_ = 0;
    data_.clear();
    // clear() alone keeps the capacity; this asks for the memory to be released as well.
    data_.shrink_to_fit();
    return;
  }
  if (const auto* other = dynamic_cast<const TGLBitmap32*>(Source)) {
    if (other == this) return;
    width_ = other->width_;
    height_ = other->height_;
    data_ = other->data_;
    return;
  }
  // ConvertRows accepts only widths that are multiples of 4, so a bitmap of another width must not
  // enter this branch and goes on to the tests below.
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source); bitmap && bitmap->Width() % 4 == 0) {
    if (bitmap->PixelFormat() == pf32bit)
      AssignFrom32BitBitmap(*bitmap);
    else
      AssignFrom24BitBitmap(*bitmap);
    return;
  }
  // A PNG image whose width suits a texture as it is gives its own pixels, alpha included.
  if (const auto* png = dynamic_cast<const TPngImage*>(Source); png && png->Width() % 4 == 0) {
    // Calls this method again with the image's bitmap, whose pixel format then selects the row
    // conversion.
    Assign(&png->Bitmap());
    return;
  }
  if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    // Drawn onto a 24-bit bitmap whose width is a multiple of 4; a graphic of another width
    // is stretched over the padded width.
    TBitmap temp;
    // Must match what AssignFrom24BitBitmap asserts below. A 24-bit picture carries no alpha, so
    // whatever arrives by this route ends up with alpha 255.
    temp.SetPixelFormat(pf24bit);
    const int w = graphic->Width();
    const int h = graphic->Height();
    if (w % 4 == 0) {
      temp.SetSize(w, h);
      temp.Canvas()->Draw(0, 0, graphic);
    } else {
      // A graphic 30 wide is stretched to 32; its height is kept.
      const int padded = RoundUpToMultipleOf4(w);
      temp.SetSize(padded, h);
      temp.Canvas()->StretchDraw(TRect{0, 0, padded, h}, graphic);
    }
    AssignFrom24BitBitmap(temp);
    return;
  }
  TPersistent::Assign(Source);
}

void TGLBitmap32::AssignFrom24BitBitmap(const TBitmap& bitmap) {
  WB_ASSERT(bitmap.PixelFormat() == pf24bit, "Assertion failure");
  ConvertRows(bitmap, false);
}

void TGLBitmap32::AssignFrom32BitBitmap(const TBitmap& bitmap) {
  WB_ASSERT(bitmap.PixelFormat() == pf32bit, "Assertion failure");
  ConvertRows(bitmap, true);
}

// Shared by both formats; the flag must agree with the bitmap's real pixel format, because it
// decides whether the row reader advances 3 or 4 bytes per pixel. The callers assert this first.
void TGLBitmap32::ConvertRows(const TBitmap& bitmap, bool thirtyTwoBit) {
  WB_ASSERT(bitmap.Width() % 4 == 0, "Assertion failure");
  width_ = bitmap.Width();
  height_ = bitmap.Height();
  data_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
  for (int y = 0; y < height_; ++y) {
    // Bottom row first (OpenGL's t = 0 at the picture's bottom) unless asked otherwise.
    const int row = verticalReverseOnAssign_ ? y : height_ - 1 - y;
    TGLPixel32* dest = Pixels() + static_cast<std::size_t>(y) * width_;
    if (thirtyTwoBit)
      Bgra32RowToRgba(bitmap.ScanLine(row), dest, width_);
    else
      Bgr24RowToRgba(bitmap.ScanLine(row), dest, width_);
  }
}

// Takes stored row 0 as the bottom of the picture, the default order of ConvertRows, and so reads
// the rows from last to first. Channels go back to blue, green, red, alpha.
std::unique_ptr<TBitmap> TGLBitmap32::To32BitBitmap() const {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetSize(width_, height_);
  for (int r = 0; r < height_; ++r) {
    const TGLPixel32* source = Pixels() + static_cast<std::size_t>(height_ - 1 - r) * width_;
    std::uint8_t* dest = bitmap->ScanLine(r);
    for (int x = 0; x < width_; ++x, dest += 4) {
      dest[0] = source[x].B;
      dest[1] = source[x].G;
      dest[2] = source[x].R;
      dest[3] = source[x].A;
    }
  }
  return bitmap;
}

// ---------------------------------------------------------------------------------------
// Alpha and colour operations

namespace {

// Runs f on each pixel in storage order, by reference, so f edits the image in place. DataSize
// counts bytes, hence the division by 4.
template <typename F>
void ForEachPixel(TGLBitmap32& bitmap, F f) {
  TGLPixel32* p = bitmap.Pixels();
  if (p == nullptr) return;
  const int count = bitmap.DataSize() / 4;
  for (int i = 0; i < count; ++i) f(p[i]);
}

// Plain average of the three channels, rounded down: (200, 100, 50) gives 350 / 3 = 116. The sum
// is formed in int because it can reach 765.
std::uint8_t Intensity(const TGLPixel32& p) {
  return static_cast<std::uint8_t>((int{p.R} + p.G + p.B) / 3);
}

// Maps the three colours through one table and leaves alpha alone. The callers compute 256 entries
// once instead of repeating the arithmetic for every channel of every pixel.
void ApplyColorTable(TGLBitmap32& bitmap, const std::array<std::uint8_t, 256>& table) {
  ForEachPixel(bitmap, [&](TGLPixel32& p) {
    p.R = table[p.R];
    p.G = table[p.G];
    p.B = table[p.B];
  });
}

}  // namespace

void TGLBitmap32::SetAlphaFromIntensity() {
  ForEachPixel(*this, [](TGLPixel32& p) { p.A = Intensity(p); });
}

void TGLBitmap32::SetAlphaTransparentForColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  ForEachPixel(*this, [=](TGLPixel32& p) { p.A = (p.R == r && p.G == g && p.B == b) ? 0 : 255; });
}

void TGLBitmap32::SetAlphaToValue(std::uint8_t value) {
  ForEachPixel(*this, [=](TGLPixel32& p) { p.A = value; });
}

void TGLBitmap32::InvertAlpha() {
  ForEachPixel(*this, [](TGLPixel32& p) { p.A = static_cast<std::uint8_t>(255 - p.A); });
}

void TGLBitmap32::SqrtAlphaFromIntensity() {
  // Returns before the table is requested, so an empty image does not cause it to be built.
  if (Data() == nullptr) return;
  const auto& table = SqrtTable();
  ForEachPixel(*this, [&](TGLPixel32& p) { p.A = table[Intensity(p)]; });
}

void TGLBitmap32::BrightnessCorrection(float factor) {
  WB_ASSERT(factor >= 0.0f, "Assertion failure");
  if (Data() == nullptr) return;
  std::array<std::uint8_t, 256> table{};
  // With factor 1.5, level 100 becomes 150, while 200 would become 300 and is held at 255.
  for (int i = 0; i < 256; ++i)
    table[static_cast<std::size_t>(i)] = ClampedByte(std::min<std::int64_t>(255, RoundHalfEven(double(i) * double(factor))));
  ApplyColorTable(*this, table);
}

void TGLBitmap32::GammaCorrection(float gamma) {
  WB_ASSERT(gamma > 0.0f, "Assertion failure");
  if (Data() == nullptr) return;
  // Below 0.1 the exponent is held at 10, which keeps 1 / gamma from growing without limit as
  // gamma nears zero.
  const float exponent = gamma < 0.1f ? 10.0f : static_cast<float>(1.0 / double(gamma));
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const float base = static_cast<float>(double(i) / 255.0);
    // With gamma 2 the exponent is 0.5, so level 64 becomes about 127.75 and is rounded to 128:
    // gamma above 1 brightens the middle levels.
    table[static_cast<std::size_t>(i)] = ClampedByte(RoundHalfEven(255.0 * double(RaisePower(base, exponent))));
  }
  ApplyColorTable(*this, table);
}

// Reads the green channel as a height and replaces each pixel with the surface normal there,
// packed into RGB. Scale multiplies the height differences, so larger values tilt the normals
// more. The old alpha is lost, as the result is opaque.
void TGLBitmap32::HeightToNormalMap(float scale, bool wrapAcross, bool wrapAlong) {
  if (Data() == nullptr) return;
  // Results go to a separate buffer because later pixels still need the original heights of their
  // neighbours; data_ is replaced only after the last row.
  std::vector<std::uint8_t> work(data_.size(), 0);
  auto* out = reinterpret_cast<TGLPixel32*>(work.data());
  const TGLPixel32* in = Pixels();
  const int w = width_;
  const int h = height_;
  auto heightAt = [&](int x, int y) { return int{in[static_cast<std::size_t>(y) * w + x].G}; };
  // Shifts a signed component into a byte: -128 becomes 0, 0 becomes 128 and 127 becomes 255.
  auto toByte = [](float v) {
    return ClampedByte(RoundHalfEven(double(ClampSingle(v, -128.0f, 127.0f)) + 128.0));
  };
  for (int y = 0; y < h; ++y) {
    int prev, next;
    if (wrapAlong) {
      // The mask wraps a side that is a power of two: with h = 8, row 0 gets prev 7 and row 7 gets
      // next 0.
      prev = (y - 1) & (h - 1);
      next = (y + 1) & (h - 1);
    } else {
      // At an edge the pixel stands in for its missing neighbour, so the difference there spans
      // one step instead of two.
      prev = y > 0 ? y - 1 : y;
      next = y < h - 1 ? y + 1 : y;
    }
    for (int x = 0; x < w; ++x) {
      int left, right;
      if (wrapAcross) {
        left = (x - 1) & (w - 1);
        right = (x + 1) & (w - 1);
      } else {
        left = x > 0 ? x - 1 : x;
        right = x < w - 1 ? x + 1 : x;
      }
      // Left minus right makes X positive where the height falls towards the right; dy follows the
      // same rule along the rows.
      const float dx = static_cast<float>(heightAt(left, y) - heightAt(right, y)) * scale;
      const float dy = static_cast<float>(heightAt(x, prev) - heightAt(x, next)) * scale;
      // Scales the vector (dx, dy, 1) to length 127. Flat ground gives (128, 128, 255); dx = 1
      // with dy = 0 gives l of about 89.8 and the bytes (218, 128, 218).
      const float l = ReciprocalSqrt(dx * dx + dy * dy + 1.0f) * 127.0f;
      TGLPixel32& p = out[static_cast<std::size_t>(y) * w + x];
      p.R = toByte(dx * l);
      p.G = toByte(dy * l);
      p.B = toByte(l);
      p.A = 255;
    }
  }
  data_ = std::move(work);
}

// ---------------------------------------------------------------------------------------
// Upload

void TGLBitmap32::UploadToGL(GLenum target, TGLMinFilter minFilter, GLenum internalFormat,
                             int& texWidth, int& texHeight) const {
  // An empty image uploads nothing and leaves texWidth and texHeight as the caller set them.
  if (DataSize() <= 0) return;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // An image of 100 x 60 is uploaded as 128 x 64, or as 64 x 64 if the driver's limit is 64. The
  // caller receives these final sides, not those of the bitmap.
  int w = RoundUpToPowerOf2(width_);
  int h = RoundUpToPowerOf2(height_);
  if (maxSize > 0) {
    w = std::min(w, static_cast<int>(maxSize));
    h = std::min(h, static_cast<int>(maxSize));
  }
  texWidth = w;
  texHeight = h;

  // Sides that are already powers of two within the limit are uploaded without a copy.
  const std::uint8_t* source = Data();
  std::vector<std::uint8_t> scaled;
  // scaled is declared outside this block because source may point into it until the upload calls
  // below have read the pixels.
  if (w != width_ || h != height_) {
    scaled.resize(static_cast<std::size_t>(w) * h * 4);
    gluScaleImage(GL_RGBA, width_, height_, GL_UNSIGNED_BYTE, Data(), w, h, GL_UNSIGNED_BYTE,
                  scaled.data());
    source = scaled.data();
  }

  const GLint internal = static_cast<GLint>(internalFormat);
  // These two filters sample level 0 only, so no smaller levels are needed.
  if (minFilter == miNearest || minFilter == miLinear) {
    glTexImage2D(target, 0, internal, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, source);
  } else if (GL_SGIS_generate_mipmap && target == GL_TEXTURE_2D) {
    // The driver builds the mipmaps from level 0.
    glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, 1);
    // The parameter above has to be set first, since specifying level 0 is what triggers the
    // generation.
    glTexImage2D(target, 0, internal, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, source);
  } else {
    // Computes the smaller levels on the processor and uploads the whole chain, level 0 included,
    // so no separate glTexImage2D call is needed.
    gluBuild2DMipmaps(target, internal, w, h, GL_RGBA, GL_UNSIGNED_BYTE, source);
  }
}

}  // namespace WaterBasin
