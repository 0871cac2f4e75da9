// The picture loader, which picks the decoder by the file's extension, on arbitrary files.
// The first input byte chooses the extension and what the picture holds before the load;
// the rest is the file. Beyond not crashing: a failed load leaves the picture with the same
// graphic, unchanged, and fires no change; an unknown extension always fails; a successful
// load holds the class the extension names, with the pixels that class's decoder gives.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "Framework/Bitmaps.h"
#include "Framework/BmpFormat.h"
#include "Framework/JpegImage.h"
#include "Framework/PngImage.h"
#include "SampleImages.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

enum class TDecoder { Bmp, Jpeg, Png, None };

struct TExtension {
  const char* suffix;
  TDecoder decoder;
};

constexpr std::array<TExtension, 8> kExtensions{{
    {".bmp", TDecoder::Bmp},
    {".jpg", TDecoder::Jpeg},
    {".jpeg", TDecoder::Jpeg},
    {".BMP", TDecoder::Bmp},
    {".JpG", TDecoder::Jpeg},
    {".png", TDecoder::Png},
    {"", TDecoder::None},
    {".jpg.gif", TDecoder::None},
}};

// A private folder for the input file, removed when the process ends.
const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    std::string name = (std::filesystem::temp_directory_path() / "wbfuzz-picture-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) FuzzFailure(__FILE__, __LINE__, "cannot make a temporary folder");
    std::atexit([] { std::filesystem::remove_all(WorkFolder()); });
    return std::filesystem::path(name);
  }();
  return folder;
}

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  WB_FUZZ_CHECK(file != nullptr, "cannot write the input file");
  WB_FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "cannot write the input file");
  std::fclose(file);
}

// What the picture holds before the load: nothing, a bitmap or a JPEG image.
void Prepare(TPicture& picture, unsigned choice) {
  switch (choice % 4) {
    case 0:
      break;
    case 1:
    case 2: {
      TBitmap bitmap;
      bitmap.SetPixelFormat(choice % 4 == 1 ? pf24bit : pf32bit);
      bitmap.SetSize(4, 6);
      bitmap.Canvas()->SetPixels(1, 2, 0x00336699);
      picture.SetGraphic(&bitmap);
      break;
    }
    default: {
      TJPEGImage jpeg;
      jpeg.LoadFromBytes(EncodeJpeg({.width = 6, .height = 4, .grey = true}));
      picture.SetGraphic(&jpeg);
      break;
    }
  }
}

// What the extension's decoder makes of the bytes on its own; "none" when it fails.
TGraphicSnapshot DecodedAlone(TDecoder decoder, std::span<const std::uint8_t> bytes) {
  try {
    if (decoder == TDecoder::Bmp) {
      const TBmpImage image = DecodeBmp(bytes);
      return {.kind = "bitmap", .width = image.Width, .height = image.Height,
              .bytesPerPixel = image.BytesPerPixel, .pixels = image.Pixels, .saved = {}};
    }
    if (decoder == TDecoder::Jpeg) {
      TJPEGImage image;
      image.LoadFromBytes(bytes);
      return Snapshot(&image);
    }
    if (decoder == TDecoder::Png) {
      TPngImage image;
      image.LoadFromBytes(bytes);
      return Snapshot(&image);
    }
  } catch (const EInvalidGraphic&) {
  }
  return Snapshot(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TExtension& extension = kExtensions[data[0] % kExtensions.size()];
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  const std::filesystem::path path = WorkFolder() / (std::string("input") + extension.suffix);
  WriteFile(path, file);

  TPicture picture;
  Prepare(picture, data[0] / kExtensions.size());
  const TGraphic* graphicBefore = picture.Graphic();
  const TGraphicSnapshot before = Snapshot(graphicBefore);
  int changes = 0;
  picture.SetOnChange([&changes](TObject*) { ++changes; });

  bool loaded = false;
  try {
    picture.LoadFromFile(path.string());
    loaded = true;
  } catch (const EInvalidGraphic&) {
  }
  std::filesystem::remove(path);

  const TGraphicSnapshot expected = DecodedAlone(extension.decoder, file);
  WB_FUZZ_CHECK(loaded == (expected.kind != "none"), "the picture and its decoder disagree on the file");
  if (!loaded) {
    WB_FUZZ_CHECK(picture.Graphic() == graphicBefore, "a failed load replaced the graphic");
    WB_FUZZ_CHECK(Snapshot(picture.Graphic()) == before, "a failed load changed the graphic");
    WB_FUZZ_CHECK(changes == 0, "a failed load fired OnChange");
    return 0;
  }
  WB_FUZZ_CHECK(changes >= 1, "a load fired no OnChange");
  WB_FUZZ_CHECK(Snapshot(picture.Graphic()) == expected, "the picture differs from what its decoder gives");
  return 0;
}
