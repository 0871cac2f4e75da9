// The picture behind a water plane's Mask property.
//
// The water plane needs of its mask only a size, the colour of each pixel and a
// notice when the picture changes. Until the framework's picture and bitmap
// classes take its place, this small picture class carries exactly that: 32-bit
// pixels held in memory (line 0 at the top, as a bitmap's scan lines are read),
// a copy operation and an OnChange event.
#pragma once

#include <cstdint>
#include <vector>

#include "Classes.h"

class TGLWaterMask : public TPersistent {
public:
  TGLWaterMask() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

  // Pixel at column x (from the left) and line y (from the top) as 0xAARRGGBB.
  // Outside the picture it answers 0xFFFFFFFF, the invalid colour (white,
  // whose green never freezes water).
  std::uint32_t Pixel(int x, int y) const;
  static std::uint8_t GreenOf(std::uint32_t pixel) { return (pixel >> 8) & 0xFF; }

  // Replaces the picture with width × height pixels given line by line from the
  // top, then fires OnChange. Raises Exception when a size is negative or the
  // pixel count is not width × height (the picture is left as it was).
  void SetPixels(int width, int height, std::vector<std::uint32_t> pixels);
  // Empties the picture (width and height 0), then fires OnChange.
  void Clear();

  // Copies another mask picture (nullptr empties this one), then fires OnChange.
  void Assign(const TPersistent* Source) override;

  // Green channel of the picture stretched over a width × height area, read at
  // (x, y) of that area: each target pixel takes the source pixel whose area
  // covers its top-left corner (nearest sample, no blending).
  std::uint8_t StretchedGreen(int x, int y, int width, int height) const;

  TNotifyEvent OnChange;

private:
  void Changed();

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};
