// JPEG decoding of arbitrary bytes into an image that already holds a picture (or none).
// Beyond not crashing: every failure is an EJPEG, a failed load leaves the image as it was
// and fires no change, and a loaded image decodes the same every time and saves exactly the
// bytes it was loaded from.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "FuzzSupport.h"
#include "Framework/JpegImage.h"
#include "SampleImages.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// An image loaded from a small JPEG made once.
const TJPEGImage& LoadedSample() {
  static const std::unique_ptr<TJPEGImage> sample = [] {
    auto image = std::make_unique<TJPEGImage>();
    image->LoadFromBytes(EncodeJpeg({.width = 9, .height = 7, .variant = 3}));
    return image;
  }();
  return *sample;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = FuzzImageLoad<TJPEGImage, EJPEG>(std::span(data, size), LoadedSample());
  if (image == nullptr) return 0;
  WB_FUZZ_CHECK(image->Width() <= MaxBitmapSide && image->Height() <= MaxBitmapSide,
                "a decoded side beyond the limit");
  WB_FUZZ_CHECK(image->Bitmap().PixelFormat() == pf24bit, "decoded pixels are not 24-bit");
  return 0;
}
