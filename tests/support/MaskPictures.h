// Mask pictures built in memory for the water tests.
#pragma once

#include <cstdint>
#include <vector>

#include "Framework/Bitmaps.h"
#include "Framework/Pictures.h"

namespace WaterBasin::Testing {

// Replaces the picture with a w x h 32-bit bitmap of the given 0xAARRGGBB pixels, line by
// line from the top.
inline TPicture& SetMaskPixels(TPicture& mask, int w, int h, const std::vector<std::uint32_t>& argb) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* line = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = argb[static_cast<size_t>(y * w + x)];
      line[x * 4 + 0] = c & 0xFF;
      line[x * 4 + 1] = (c >> 8) & 0xFF;
      line[x * 4 + 2] = (c >> 16) & 0xFF;
      line[x * 4 + 3] = c >> 24;
    }
  }
  mask.SetBitmap(&bitmap);
  return mask;
}

// A w x h mask of one colour.
inline TPicture& FillMask(TPicture& mask, int w, int h, std::uint32_t argb) {
  return SetMaskPixels(mask, w, h, std::vector<std::uint32_t>(static_cast<size_t>(w * h), argb));
}

}  // namespace WaterBasin::Testing
