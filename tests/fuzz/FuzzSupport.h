// What the image fuzzers share: a check that stops the run with a message, and a snapshot of
// a graphic that tells whether a failed load left it as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace WaterBasin::Testing
