// What the image fuzzers share: a check that stops the run with a message, a snapshot of a
// graphic that tells whether a failed load left it as it was, and the checks every reader of
// a compressed image must pass.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "Framework/Classes.h"

namespace WaterBasin {
class TGraphic;
class TBitmap;
}  // namespace WaterBasin

namespace WaterBasin::Testing {

// Reports the broken property and aborts, which libFuzzer records as a crash with its input.
[[noreturn]] void FuzzFailure(const char* file, int line, const std::string& what);
#define WB_FUZZ_CHECK(condition, what)                                              \
  do {                                                                              \
    if (!(condition)) ::WaterBasin::Testing::FuzzFailure(__FILE__, __LINE__, (what)); \
  } while (false)

// Everything a graphic shows and saves: its class, size, pixel format, pixels and, for a
// JPEG or PNG image, the bytes it would save.
struct TGraphicSnapshot {
  std::string kind;  // "none", "bitmap", "jpeg" or "png"
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> saved;

  bool operator==(const TGraphicSnapshot&) const = default;
};

TGraphicSnapshot Snapshot(const TGraphic* graphic);
// The pixels of a bitmap, rows from the top.
std::vector<std::uint8_t> BitmapPixels(const TBitmap& bitmap);

// One input to a reader of compressed images (TJPEGImage, TPngImage): loads `bytes` into an
// image that is empty, or that holds `sample` when the input's size is odd. A refused input
// (an `Error`) must leave the image as it was and fire no change; a loaded one fires exactly
// one change, has pixels, decodes the same a second time and saves the very bytes it was
// loaded from. Answers the loaded image for the reader's own checks, or null when the input
// was refused.
template <class Image, class Error>
std::unique_ptr<Image> FuzzImageLoad(std::span<const std::uint8_t> bytes, const Image& sample) {
  auto image = std::make_unique<Image>();
  if (bytes.size() % 2 == 1) image->Assign(&sample);
  const TGraphicSnapshot before = Snapshot(image.get());
  int changes = 0;
  image->SetOnChange([&changes](TObject*) { ++changes; });
  try {
    image->LoadFromBytes(bytes);
  } catch (const Error&) {
    WB_FUZZ_CHECK(Snapshot(image.get()) == before, "a failed load changed the image");
    WB_FUZZ_CHECK(changes == 0, "a failed load fired OnChange");
    return nullptr;
  }
  image->SetOnChange(nullptr);
  WB_FUZZ_CHECK(changes == 1, "a load fired OnChange other than once");
  WB_FUZZ_CHECK(!image->Empty(), "a loaded image without pixels");
  // Decoding depends on the bytes alone.
  Image again;
  again.LoadFromBytes(bytes);
  WB_FUZZ_CHECK(Snapshot(&again) == Snapshot(image.get()), "the same bytes decoded twice differ");
  std::ostringstream saved;
  image->SaveToStream(saved);
  WB_FUZZ_CHECK(saved.str() == std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                "the image does not save the bytes it was loaded from");
  return image;
}

}  // namespace WaterBasin::Testing
