// PNG decoding of arbitrary bytes into an image that already holds a picture (or none).
// Beyond not crashing: every failure is an EPNG, a failed load leaves the image as it was and
// fires no change, and a loaded image has a size within the limits, pixels of 3 or 4 bytes,
// decodes the same every time and saves exactly the bytes it was loaded from.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "FuzzSupport.h"
#include "Framework/BmpFormat.h"
#include "Framework/PngImage.h"
#include "SampleImages.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// An image loaded from a small PNG made once.
const TPngImage& LoadedSample() {
  static const std::unique_ptr<TPngImage> sample = [] {
    auto image = std::make_unique<TPngImage>();
    image->LoadFromBytes(EncodePng({.width = 9, .height = 7, .colorType = 6, .variant = 3}));
    return image;
  }();
  return *sample;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = FuzzImageLoad<TPngImage, EPNG>(std::span(data, size), LoadedSample());
  if (image == nullptr) return 0;
  WB_FUZZ_CHECK(LoadableImageSize(image->Width(), image->Height()), "a decoded size beyond the limits");
  WB_FUZZ_CHECK(image->Bitmap().PixelFormat() == pf24bit || image->Bitmap().PixelFormat() == pf32bit,
                "decoded pixels are neither 24- nor 32-bit");
  return 0;
}
