// Small in-memory bitmaps for the texture tests: every pixel given by a function of its
// position, so that a test can tell rows, columns and channels apart after a conversion.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "Framework/Bitmaps.h"

namespace WaterBasin::Testing {

struct TRgba {
  std::uint8_t R = 0, G = 0, B = 0, A = 255;
  bool operator==(const TRgba&) const = default;
};
inline void PrintTo(const TRgba& c, std::ostream* os) {
  *os << "RGBA(" << int{c.R} << ", " << int{c.G} << ", " << int{c.B} << ", " << int{c.A} << ")";
}

// A bitmap of the given format whose pixel (x, y) (y = 0 the top row) is pixel(x, y); the
// alpha of pf24bit bitmaps is dropped.
std::unique_ptr<TBitmap> MakeBitmap(int width, int height, TPixelFormat format,
                                    const std::function<TRgba(int x, int y)>& pixel);

// A colour that encodes its position: R = 10*x + 1, G = 10*y + 2, B = 7, A = 100 + x + y.
TRgba PositionColor(int x, int y);

}  // namespace WaterBasin::Testing
