// Comparing a rendered frame with its golden image: a pixel differs when one of its channels
// is off by more than a tolerance, and the difference image shows where.
#pragma once

#include <cstdint>

#include "WindowCapture.h"

namespace WaterBasin::Testing {

struct TImageDifference {
  bool sameSize = false;
  std::int64_t differingPixels = 0;  // beyond the channel tolerance; all of them for another size
  std::int64_t totalPixels = 0;
  int largestChannelDelta = 0;
  // The actual image dimmed to grey, with the differing pixels in magenta.
  RgbImage picture;

  double DifferingFraction() const {
    return totalPixels == 0 ? 1.0 : static_cast<double>(differingPixels) / static_cast<double>(totalPixels);
  }
};

TImageDifference CompareImages(const RgbImage& actual, const RgbImage& expected, int channelTolerance);

}  // namespace WaterBasin::Testing
