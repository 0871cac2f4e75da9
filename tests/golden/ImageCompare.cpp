/*
 * Compares two frames pixel by pixel, judging each pixel by its worst channel, and fills in the
 * counts and the difference picture in the same pass; frames of different sizes skip the pass and
 * count as wholly different.
 */
#include "ImageCompare.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace WaterBasin::Testing {

TImageDifference CompareImages(const RgbImage& actual, const RgbImage& expected, int channelTolerance) {
  TImageDifference d;
  d.totalPixels = std::int64_t{actual.width} * actual.height;
  d.sameSize = actual.width == expected.width && actual.height == expected.height;
  if (!d.sameSize) {
    d.differingPixels = d.totalPixels;
    d.picture = actual;
    return d;
  }
  d.picture = actual;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const std::uint8_t* a = actual.At(x, y);
      const std::uint8_t* e = expected.At(x, y);
      int delta = 0;
      for (int c = 0; c < 3; ++c) delta = std::max(delta, std::abs(int{a[c]} - int{e[c]}));
      d.largestChannelDelta = std::max(d.largestChannelDelta, delta);
      std::uint8_t* out = d.picture.pixels.data() + (static_cast<std::size_t>(y) * actual.width + x) * 3;
      if (delta > channelTolerance) {
        ++d.differingPixels;
        out[0] = 255;
        out[1] = 0;
        out[2] = 255;
      } else {
        // Dividing the sum by nine gives a third of the mean, so white becomes 765 / 9 = 85 and
        // the magenta stands out.
        const auto grey = static_cast<std::uint8_t>((int{a[0]} + a[1] + a[2]) / 9);
        out[0] = out[1] = out[2] = grey;
      }
    }
  }
  return d;
}

}  // namespace WaterBasin::Testing
