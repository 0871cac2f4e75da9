/*
 * Stores a small picture, checks new pixel data before it replaces the old, and samples the
 * picture for a grid of another size. SetPixels, Clear and Assign update the fields before they
 * call Changed, so an OnChange handler reads the finished picture.
 */
#include "GLWaterMask.h"

#include <string>
#include <utility>

std::uint32_t TGLWaterMask::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFFu;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void TGLWaterMask::SetPixels(int width, int height, std::vector<std::uint32_t> pixels) {
  if (width < 0 || height < 0)
    throw Exception("Invalid mask size " + std::to_string(width) + " x " + std::to_string(height));
  const auto expected = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels.size() != expected)
    throw Exception("Mask of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels given " + std::to_string(pixels.size()) + " pixels");
  // A single zero side, such as 5 x 0, is stored as 0 x 0.
  if (width == 0 || height == 0) {
    width = height = 0;
    pixels.clear();
  }
  width_ = width;
  height_ = height;
  pixels_ = std::move(pixels);
  Changed();
}

void TGLWaterMask::Clear() {
  width_ = height_ = 0;
  pixels_.clear();
  Changed();
}

void TGLWaterMask::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    Clear();
    return;
  }
  const auto* other = dynamic_cast<const TGLWaterMask*>(Source);
  if (other == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Self-assignment skips the copy but still notifies.
  if (other != this) {
    width_ = other->width_;
    height_ = other->height_;
    pixels_ = other->pixels_;
  }
  Changed();
}

std::uint8_t TGLWaterMask::StretchedGreen(int x, int y, int width, int height) const {
  if (Empty() || width <= 0 || height <= 0) return 0xFF;
  // The 64-bit product comes before the division so that it neither overflows nor loses the
  // fraction: x = 5 of 8 over a 4-wide picture gives 20 / 8 = 2.
  const auto sx = static_cast<std::int64_t>(x) * width_ / width;
  const auto sy = static_cast<std::int64_t>(y) * height_ / height;
  return GreenOf(Pixel(static_cast<int>(sx), static_cast<int>(sy)));
}

void TGLWaterMask::Changed() {
  if (OnChange) OnChange(this);
}
