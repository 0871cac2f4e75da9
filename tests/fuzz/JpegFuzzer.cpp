// JPEG decoding of arbitrary bytes into an image that already holds a picture (or none).
// Beyond not crashing: every failure is an EJPEG, a failed load leaves the image as it was
// and fires no change, and a loaded image decodes the same every time and saves exactly the
// bytes it was loaded from.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>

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
  const std::span<const std::uint8_t> bytes(data, size);
  TJPEGImage image;
  if (size % 2 == 1) image.Assign(&LoadedSample());
  const TGraphicSnapshot before = Snapshot(&image);
  int changes = 0;
  image.SetOnChange([&changes](TObject*) { ++changes; });

  try {
    image.LoadFromBytes(bytes);
  } catch (const EJPEG&) {
    WB_FUZZ_CHECK(Snapshot(&image) == before, "a failed load changed the image");
    WB_FUZZ_CHECK(changes == 0, "a failed load fired OnChange");
    return 0;
  }

  WB_FUZZ_CHECK(changes == 1, "a load fired OnChange other than once");
  WB_FUZZ_CHECK(!image.Empty(), "a loaded image without pixels");
  WB_FUZZ_CHECK(image.Width() <= MaxBitmapSide && image.Height() <= MaxBitmapSide, "a decoded side beyond the limit");
  WB_FUZZ_CHECK(image.Bitmap().PixelFormat() == pf24bit, "decoded pixels are not 24-bit");
  // Decoding depends on the bytes alone.
  TJPEGImage again;
  again.LoadFromBytes(bytes);
  WB_FUZZ_CHECK(Snapshot(&again) == Snapshot(&image), "the same bytes decoded twice differ");
  std::ostringstream saved;
  image.SaveToStream(saved);
  WB_FUZZ_CHECK(saved.str() == std::string(reinterpret_cast<const char*>(data), size),
             "the image does not save the bytes it was loaded from");
  return 0;
}
