// Bitmaps in memory: pixel formats, scan lines, pixels and the canvas that draws on them.
#include "Bitmaps.h"

#include <algorithm>
#include <utility>
#include <string>

#include "BmpFormat.h"

namespace WaterBasin {

namespace {

// The sides are 64-bit, so their product cannot wrap before it is compared. Zero is allowed and
// means an empty bitmap. SetSize and Assign call this before they change any member, so a refused
// size leaves the bitmap as it was.
void CheckSize(std::int64_t width, std::int64_t height) {
  if (width < 0 || height < 0 || width > MaxBitmapSide || height > MaxBitmapSide ||
      width * height > MaxBitmapPixels)
    throw EInvalidGraphic("Invalid bitmap size " + std::to_string(width) + " x " + std::to_string(height));
}

// No area (computed wide, so that extreme coordinates cannot overflow).
bool NoArea(const TRect& r) {
  return std::int64_t{r.Right} <= r.Left || std::int64_t{r.Bottom} <= r.Top;
}

// The part of `rect` inside a width x height bitmap; empty when they do not meet.
TRect Clip(const TRect& rect, int width, int height) {
  // For an 8 x 6 bitmap, (-5, 2, 10, 20) becomes (0, 2, 8, 6).
  const TRect r{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, width),
                std::min(rect.Bottom, height)};
  // A rectangle beyond an edge comes out reversed: left 10 and right 12 in a width of 8 give 10
  // and 8. It is replaced by an empty one, so callers need not handle negative widths.
  return (r.Left < r.Right && r.Top < r.Bottom) ? r : TRect{};
}

}  // namespace

// ---- TBitmapCanvas ----

TColor TBitmapCanvas::Pixels(int x, int y) const {
  if (x < 0 || y < 0 || x >= bitmap_.width_ || y >= bitmap_.height_) return CLR_INVALID;
  const std::uint8_t* p = bitmap_.ScanLine(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(bitmap_.BytesPerPixel());
  // Pixels are stored as blue, green, red, so the bytes are read in reverse for RGB. A point
  // outside gives CLR_INVALID, whereas SetPixels ignores it.
  return RGB(p[2], p[1], p[0]);
}

void TBitmapCanvas::SetPixels(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= bitmap_.width_ || y >= bitmap_.height_) return;
  Put(x, y, ColorToRGB(color));
  Changed();
}

// Takes a colour already converted by ColorToRGB and does not check x, so callers must stay inside
// the bitmap: SetPixels tests the point and Fill clips first. In the 32-bit format the pixel
// becomes opaque.
void TBitmapCanvas::Put(int x, int y, TColor rgb) {
  std::uint8_t* p = bitmap_.ScanLine(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(bitmap_.BytesPerPixel());
  p[0] = GetBValue(rgb);
  p[1] = GetGValue(rgb);
  p[2] = GetRValue(rgb);
  if (bitmap_.format_ == pf32bit) p[3] = 255;
}

// Does not call Changed, so that shapes made of several fills report one change when they are
// complete.
void TBitmapCanvas::Fill(const TRect& rect, TColor color) {
  const TRect r = Clip(rect, bitmap_.width_, bitmap_.height_);
  const TColor rgb = ColorToRGB(color);
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) Put(x, y, rgb);
}

void TBitmapCanvas::FillRect(const TRect& rect) {
  Fill(rect, Brush()->Color());
  Changed();
}

void TBitmapCanvas::FrameRect(const TRect& r) {
  // Without this test an empty rectangle would still leave marks: with Left and Right both 5, the
  // left strip below would paint column 5.
  if (NoArea(r)) return;
  const TColor color = Brush()->Color();
  Fill(Rect(r.Left, r.Top, r.Right, r.Top + 1), color);
  // Right and Bottom lie just outside the rectangle, so the last row is Bottom - 1 and the last
  // column Right - 1. Rect(0, 0, 4, 3) gets its edges in rows 0 and 2 and columns 0 and 3.
  Fill(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom), color);
  Fill(Rect(r.Left, r.Top, r.Left + 1, r.Bottom), color);
  Fill(Rect(r.Right - 1, r.Top, r.Right, r.Bottom), color);
  Changed();
}

void TBitmapCanvas::Rectangle(const TRect& r) {
  if (NoArea(r)) return;
  // The brush covers the whole area first and the pen edges are painted over it, so the order
  // matters.
  Fill(r, Brush()->Color());
  const TColor pen = Pen()->Color();
  Fill(Rect(r.Left, r.Top, r.Right, r.Top + 1), pen);
  Fill(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom), pen);
  Fill(Rect(r.Left, r.Top, r.Left + 1, r.Bottom), pen);
  Fill(Rect(r.Right - 1, r.Top, r.Right, r.Bottom), pen);
  Changed();
}

void TBitmapCanvas::Draw(int x, int y, const TGraphic* graphic) {
  if (graphic == nullptr) return;
  StretchDraw(Bounds(x, y, graphic->Width(), graphic->Height()), graphic);
}

void TBitmapCanvas::StretchDraw(const TRect& rect, const TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty() || NoArea(rect)) return;
  graphic->Draw(*this, rect);
  // TBitmap::Draw writes the target's rows without reporting it, so the change is announced here,
  // once the drawing is done.
  Changed();
}

void TBitmapCanvas::Changed() { bitmap_.Changed(); }

// ---- TBitmap ----

TBitmap::TBitmap() : canvas_(*this) {}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  CheckSize(width, height);
  const std::size_t bpp = static_cast<std::size_t>(BytesPerPixel());
  // The new buffer starts as 0xFF, so added area is white, and opaque in the 32-bit format. It is
  // filled apart from the old one, and a failed allocation leaves the bitmap untouched.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bpp, 0xFF);
  const std::size_t keep = static_cast<std::size_t>(std::min(width, width_)) * bpp;
  // Keeps the common top left part, row by row because the row lengths differ. Growing a 24-bit
  // bitmap from 3 x 2 to 5 x 4 copies 9 bytes for each of 2 rows. RowBytes must still describe the
  // old rows, so width_ is changed only afterwards.
  for (int y = 0; y < std::min(height, height_) && keep > 0; ++y)
    std::copy_n(pixels_.data() + static_cast<std::size_t>(y) * RowBytes(), keep,
                pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * bpp);
  width_ = width;
  height_ = height;
  pixels_ = std::move(pixels);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == format_) return;
  const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  std::vector<std::uint8_t> pixels(count * (value == pf32bit ? 4 : 3));
  const std::size_t from = static_cast<std::size_t>(BytesPerPixel());
  const std::size_t to = value == pf32bit ? 4 : 3;
  // Rows have no padding, so the pixels can be converted as one run. Going to 32 bits adds an
  // alpha of 255; going to 24 bits drops the alpha.
  for (std::size_t i = 0; i < count; ++i) {
    std::copy_n(pixels_.data() + i * from, 3, pixels.data() + i * to);
    if (to == 4) pixels[i * 4 + 3] = 255;
  }
  format_ = value;
  pixels_ = std::move(pixels);
  Changed();
}

std::uint8_t* TBitmap::ScanLine(int row) {
  // Casting const away is allowed because this overload is called on a non-const bitmap. The
  // pointer is valid only until the pixels are replaced, for instance by SetSize, SetPixelFormat
  // or Assign.
  return const_cast<std::uint8_t*>(std::as_const(*this).ScanLine(row));
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= height_) throw EInvalidGraphic("Scan line index out of range");
  return pixels_.data() + static_cast<std::size_t>(row) * RowBytes();
}

void TBitmap::LoadFromStream(std::istream& stream) {
  // Read into a separate image first: if ReadBmp throws, the present picture stays whole.
  TBmpImage image = ReadBmp(stream);
  width_ = image.Width;
  height_ = image.Height;
  format_ = image.BytesPerPixel == 4 ? pf32bit : pf24bit;
  pixels_ = std::move(image.Pixels);
  Changed();
}

void TBitmap::SaveToStream(std::ostream& stream) const {
  WriteBmp(stream, width_, height_, BytesPerPixel(), pixels_);
}

void TBitmap::Draw(TBitmapCanvas& canvas, const TRect& rect) const {
  TBitmap& target = canvas.Bitmap();
  const TRect clip = Clip(rect, target.width_, target.height_);
  // Past this point the rectangle covers at least one target pixel, so the divisors rectWidth and
  // rectHeight are positive.
  if (Empty() || clip.Width() <= 0) return;
  // Drawing a bitmap onto itself reads from a copy of the pixels as they were.
  std::vector<std::uint8_t> copy;
  const std::uint8_t* source = pixels_.data();
  if (&target == this) {
    copy = pixels_;
    source = copy.data();
  }
  const std::int64_t rectWidth = std::int64_t{rect.Right} - rect.Left;
  const std::int64_t rectHeight = std::int64_t{rect.Bottom} - rect.Top;
  const std::size_t from = static_cast<std::size_t>(BytesPerPixel());
  const std::size_t to = static_cast<std::size_t>(target.BytesPerPixel());
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    // Picks the nearest source row at or above the exact position. The offset counts from rect and
    // not from clip, so a picture partly off the edge is cut and not shifted. The same holds for
    // columns: 2 pixels stretched over -3 to 3 give column 0 for x = -1 and column 1 for x = 0, as
    // (0 + 3) * 2 / 6 is 1.
    const auto sy = static_cast<std::size_t>((y - std::int64_t{rect.Top}) * height_ / rectHeight);
    const std::uint8_t* sourceRow = source + sy * RowBytes();
    std::uint8_t* out = target.ScanLine(y) + static_cast<std::size_t>(clip.Left) * to;
    for (int x = clip.Left; x < clip.Right; ++x, out += to) {
      const auto sx = static_cast<std::size_t>((x - std::int64_t{rect.Left}) * width_ / rectWidth);
      const std::uint8_t* in = sourceRow + sx * from;
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      // Alpha is copied, not blended: a 32-bit source replaces the target's alpha, and a 24-bit
      // source makes the pixel opaque.
      if (to == 4) out[3] = from == 4 ? in[3] : 255;
    }
  }
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(this);
  return copy;
}

void TBitmap::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    width_ = height_ = 0;
    pixels_.clear();
    Changed();
  } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    // Assigning a bitmap to itself changes nothing, so no change is reported either.
    if (bitmap == this) return;
    width_ = bitmap->width_;
    height_ = bitmap->height_;
    format_ = bitmap->format_;
    pixels_ = bitmap->pixels_;
    Changed();
  } else if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    CheckSize(graphic->Width(), graphic->Height());
    width_ = graphic->Width();
    height_ = graphic->Height();
    // Other kinds of graphic are drawn onto a white ground of their own size. Unlike a copy from
    // another bitmap, this keeps the current pixel format.
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * static_cast<std::size_t>(BytesPerPixel()),
                   0xFF);
    graphic->Draw(canvas_, Rect(0, 0, width_, height_));
    Changed();
  } else {
    TGraphic::Assign(Source);
  }
}

}  // namespace WaterBasin
