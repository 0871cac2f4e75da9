// PNG decoding of arbitrary bytes into an image that already holds a picture (or none).
// Beyond not crashing: every failure is an EPNG, a failed load leaves the image as it was and
// fires no change, and a loaded image has a size within the limits, pixels of 3 or 4 bytes,
// decodes the same every time and saves exactly the bytes it was loaded from.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>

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
  const std::span<const std::uint8_t> bytes(data, size);
  TPngImage image;
  if (size % 2 == 1) image.Assign(&LoadedSample());
  const TGraphicSnapshot before = Snapshot(&image);
  int changes = 0;
  image.SetOnChange([&changes](TObject*) { ++changes; });

  try {
    image.LoadFromBytes(bytes);
  } catch (const EPNG&) {
    WB_FUZZ_CHECK(Snapshot(&image) == before, "a failed load changed the image");
    WB_FUZZ_CHECK(changes == 0, "a failed load fired OnChange");
    return 0;
  }

  WB_FUZZ_CHECK(changes == 1, "a load fired OnChange other than once");
  WB_FUZZ_CHECK(!image.Empty(), "a loaded image without pixels");
  WB_FUZZ_CHECK(LoadableImageSize(image.Width(), image.Height()), "a decoded size beyond the limits");
  WB_FUZZ_CHECK(image.Bitmap().PixelFormat() == pf24bit || image.Bitmap().PixelFormat() == pf32bit,
                "decoded pixels are neither 24- nor 32-bit");
  TPngImage again;
  again.LoadFromBytes(bytes);
  WB_FUZZ_CHECK(Snapshot(&again) == Snapshot(&image), "the same bytes decoded twice differ");
  std::ostringstream saved;
  image.SaveToStream(saved);
  WB_FUZZ_CHECK(saved.str() == std::string(reinterpret_cast<const char*>(data), size),
                "the image does not save the bytes it was loaded from");
  return 0;
}
