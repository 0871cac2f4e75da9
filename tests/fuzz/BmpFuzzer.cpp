// The BMP reader on arbitrary bytes: the decoder from memory, and a bitmap loading them from a
// stream over pixels it already holds. Beyond not crashing: both readers agree, a failed load
// leaves the bitmap as it was and fires no change, and what was read, written and read back
// is equal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "Framework/Bitmaps.h"
#include "Framework/BmpFormat.h"
#include "SampleImages.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

std::span<const std::uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void CheckWellFormed(const TBmpImage& image) {
  WB_FUZZ_CHECK(image.Width > 0 && image.Height > 0, "a decoded image without pixels");
  WB_FUZZ_CHECK(image.Width <= MaxBitmapSide && image.Height <= MaxBitmapSide, "a decoded side beyond the limit");
  WB_FUZZ_CHECK(image.BytesPerPixel == 3 || image.BytesPerPixel == 4, "bytes per pixel neither 3 nor 4");
  WB_FUZZ_CHECK(image.Pixels.size() == static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) *
                                        static_cast<std::size_t>(image.BytesPerPixel),
             "the pixel buffer does not match the size");
}

void CheckWrittenAndReadBack(const TBmpImage& image) {
  std::ostringstream out;
  WriteBmp(out, image.Width, image.Height, image.BytesPerPixel, image.Pixels);
  const std::string written = out.str();
  const TBmpImage again = DecodeBmp(AsBytes(written));
  WB_FUZZ_CHECK(again.Width == image.Width && again.Height == image.Height, "the size changed on a round trip");
  WB_FUZZ_CHECK(again.BytesPerPixel == image.BytesPerPixel, "the pixel format changed on a round trip");
  WB_FUZZ_CHECK(again.Pixels == image.Pixels, "the pixels changed on a round trip");
}

// Gives the bitmap pixels to lose: 24 or 32 bits, or leaves it empty.
void Prepare(TBitmap& bitmap, unsigned choice) {
  if (choice % 3 == 0) return;
  bitmap.SetPixelFormat(choice % 3 == 1 ? pf24bit : pf32bit);
  bitmap.SetSize(5, 3);
  const TBytes pattern = PatternPixels(5, 3, bitmap.BytesPerPixel(), choice);
  for (int y = 0; y < 3; ++y)
    std::copy_n(pattern.data() + static_cast<std::size_t>(y) * 5 * static_cast<std::size_t>(bitmap.BytesPerPixel()),
                5 * bitmap.BytesPerPixel(), bitmap.ScanLine(y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  std::optional<TBmpImage> decoded;
  try {
    decoded = DecodeBmp(bytes);
  } catch (const EInvalidGraphic&) {
  }
  if (decoded) {
    CheckWellFormed(*decoded);
    CheckWrittenAndReadBack(*decoded);
  }

  TBitmap bitmap;
  Prepare(bitmap, size == 0 ? 0 : data[size - 1]);
  const TGraphicSnapshot before = Snapshot(&bitmap);
  int changes = 0;
  bitmap.SetOnChange([&changes](TObject*) { ++changes; });
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  bool loaded = false;
  try {
    bitmap.LoadFromStream(stream);
    loaded = true;
  } catch (const EInvalidGraphic&) {
  }

  // The stream reader takes exactly the bytes the file header names, so it succeeds exactly
  // when the decoder does, with the same pixels.
  WB_FUZZ_CHECK(loaded == decoded.has_value(), "the stream reader and the decoder disagree");
  if (!loaded) {
    WB_FUZZ_CHECK(Snapshot(&bitmap) == before, "a failed load changed the bitmap");
    WB_FUZZ_CHECK(changes == 0, "a failed load fired OnChange");
    return 0;
  }
  WB_FUZZ_CHECK(changes == 1, "a load fired OnChange other than once");
  WB_FUZZ_CHECK(bitmap.Width() == decoded->Width && bitmap.Height() == decoded->Height, "loaded size differs");
  WB_FUZZ_CHECK(bitmap.BytesPerPixel() == decoded->BytesPerPixel, "loaded pixel format differs");
  WB_FUZZ_CHECK(BitmapPixels(bitmap) == decoded->Pixels, "loaded pixels differ");

  // Saved and loaded again into another bitmap: the same bitmap.
  std::stringstream saved;
  bitmap.SaveToStream(saved);
  TBitmap copy;
  copy.LoadFromStream(saved);
  WB_FUZZ_CHECK(Snapshot(&copy) == Snapshot(&bitmap), "a bitmap saved and loaded again differs");
  return 0;
}
