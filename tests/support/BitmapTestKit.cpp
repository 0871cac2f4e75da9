/*
 * Fills a new bitmap pixel by pixel from a function of the position, writing the colour in blue,
 * green, red order through the row pointers.
 */
#include "BitmapTestKit.h"

namespace WaterBasin::Testing {

std::unique_ptr<TBitmap> MakeBitmap(int width, int height, TPixelFormat format,
                                    const std::function<TRgba(int x, int y)>& pixel) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(width, height);
  const int bpp = bitmap->BytesPerPixel();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap->ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const TRgba c = pixel(x, y);
      std::uint8_t* p = row + x * bpp;
      p[0] = c.B;
      p[1] = c.G;
      p[2] = c.R;
      // A three-byte pixel has no alpha: a fourth byte would land past the row's end at the last
      // pixel.
      if (bpp == 4) p[3] = c.A;
    }
  }
  return bitmap;
}

TRgba PositionColor(int x, int y) {
  return TRgba{static_cast<std::uint8_t>(10 * x + 1), static_cast<std::uint8_t>(10 * y + 2), 7,
               static_cast<std::uint8_t>(100 + x + y)};
}

}  // namespace WaterBasin::Testing
