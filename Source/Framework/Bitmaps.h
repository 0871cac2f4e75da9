// Bitmaps held in memory and the canvas that draws on them.
//
// A TBitmap owns its pixels by value: rows from the top (ScanLine(0) is the top row), each
// row tightly packed, B, G, R per pixel in pf24bit and B, G, R, A in pf32bit. It reads and
// writes BMP files (BmpFormat.h); indexed BMP files become pf24bit bitmaps.
//
// Its canvas reads and writes single pixels as TColor (0x00BBGGRR), fills and frames
// rectangles and draws any graphic stretched onto a rectangle.
// Stretching samples the nearest source pixel: destination pixel x of a rectangle of width
// W takes source column (x - Left) * sourceWidth / W, the pixel whose area covers the
// destination pixel's top-left corner; no blending. Drawing writes opaque pixels (alpha 255
// in pf32bit) except when a pf32bit bitmap is drawn onto a pf32bit one, which copies alpha.
// Lines, text, ellipses and polygons are not drawn on bitmaps (no one needs them; the calls
// do nothing).
// Every change made through the canvas or the size and format setters fires OnChange;
// writes through ScanLine do not (set Modified to announce them).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BmpFormat.h"  // MaxBitmapSide, MaxBitmapPixels
#include "Graphics.h"
#include "Pictures.h"

namespace WaterBasin {

enum TPixelFormat { pf24bit, pf32bit };

class TBitmap;

class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}

  TBitmap& Bitmap() const { return bitmap_; }
  bool HandleAllocated() const override { return true; }

  // The colour at (x, y), 0x00BBGGRR; CLR_INVALID outside the bitmap.
  TColor Pixels(int x, int y) const;
  // Writes the colour (a system colour through its current value); nothing outside.
  void SetPixels(int x, int y, TColor color);

  // The graphic at its own size with its top-left corner at (x, y).
  void Draw(int x, int y, const TGraphic* graphic);
  // The graphic stretched over `rect`; nothing for a null or empty graphic or an empty rect.
  void StretchDraw(const TRect& rect, const TGraphic* graphic);

  void FillRect(const TRect& rect) override;
  void FrameRect(const TRect& rect) override;
  void Rectangle(const TRect& rect) override;

private:
  void Fill(const TRect& rect, TColor color);
  void Put(int x, int y, TColor rgb);
  void Changed();

  TBitmap& bitmap_;
};

class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Resizing keeps the pixels of the part both sizes share; new pixels are white (alpha 255).
  // A negative size or one beyond MaxBitmapSide / MaxBitmapPixels raises EInvalidGraphic.
  void SetWidth(int value) { SetSize(value, height_); }
  void SetHeight(int value) { SetSize(width_, value); }
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const { return format_; }
  // Converts the pixels: pf24bit to pf32bit adds alpha 255, the other way drops alpha.
  void SetPixelFormat(TPixelFormat value);
  int BytesPerPixel() const { return format_ == pf32bit ? 4 : 3; }

  // The row `row` (0 = top); raises EInvalidGraphic "Scan line index out of range" for a row
  // outside the bitmap.
  std::uint8_t* ScanLine(int row);
  const std::uint8_t* ScanLine(int row) const;

  TBitmapCanvas* Canvas() { return &canvas_; }

  // BMP: reading accepts what BmpFormat reads; saving writes pf24bit as 24-bit and pf32bit as
  // 32-bit uncompressed BMP. Saving an empty bitmap raises EInvalidGraphic.
  void LoadFromStream(std::istream& stream) override;
  void SaveToStream(std::ostream& stream) const override;

  void Draw(TBitmapCanvas& canvas, const TRect& rect) const override;
  std::unique_ptr<TGraphic> Clone() const override;

  // From a bitmap: a copy (format, size, pixels). From another graphic: this bitmap takes the
  // graphic's size, keeps its pixel format, and the graphic is drawn on it. nullptr empties it.
  void Assign(const TPersistent* Source) override;

private:
  friend class TBitmapCanvas;

  std::size_t RowBytes() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(BytesPerPixel()); }

  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = pf24bit;
  std::vector<std::uint8_t> pixels_;
  TBitmapCanvas canvas_;
};

}  // namespace WaterBasin
