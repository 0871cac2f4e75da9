// The demo started from a folder of its own with one image file missing or hostile (a
// decompression bomb, an image too large once padded for a texture, a device that never ends,
// a pipe, a BMP declaring 4 GiB, too many or too few JPEG scans, a cube face of another size,
// a file that cannot be read, a folder): one error box, and the window still opens and runs
// with ordinary memory.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "AppProcess.h"
#include "Framework/Pictures.h"
#include "PictureTestFiles.h"
#include "FakeInput.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What happens to one of the demo's image files.
enum class TSpoil {
  Missing,
  Bomb,
  Padded,
  Endless,
  Fifo,
  SizeFieldOf4GiB,
  CommentedBomb,
  ManyScans,
  CutAfterFirstScan,
  FaceOfAnotherSize,
  NonSquareFace,
  ProcessMemory,
  Folder,
};

struct Case {
  const char* name;
  const char* file;
  TSpoil spoil;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A copy of the demo and its images, with `c.file` spoiled.
class DemoFolder {
public:
  explicit DemoFolder(const Case& c) {
    folder_ = fs::temp_directory_path() / ("waterbasin-" + std::to_string(::getpid()) + "-" + c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const fs::path source = fs::path(WB_APP_PATH).parent_path();
    for (const char* name : {"waterbasin", "cm_left.jpg", "cm_right.jpg", "cm_top.jpg", "cm_bottom.jpg",
                             "cm_back.jpg", "cm_front.jpg", "basinMask.bmp", "clover.jpg"})
      if (std::string(name) != c.file) fs::copy_file(source / name, folder_ / name);
    const fs::path spoiled = folder_ / c.file;
    switch (c.spoil) {
      case TSpoil::Missing:
        break;
      case TSpoil::Bomb:  // a few hundred bytes declaring 8192 x 8192
        WriteBytes(spoiled, WithDeclaredSize(EncodeFlatJpeg(8, 8), 8192, 8192));
        break;
      case TSpoil::Padded:  // within the bitmap limits, but not at the padded width 2052
        WriteBytes(spoiled, EncodeFlatJpeg(2049, 32752));
        break;
      case TSpoil::Endless:
        fs::create_symlink("/dev/urandom", spoiled);
        break;
      case TSpoil::Fifo:  // nobody ever writes to it
        if (mkfifo(spoiled.c_str(), 0600) != 0) throw std::runtime_error("test: mkfifo failed");
        break;
      case TSpoil::SizeFieldOf4GiB: {  // the real image, in a sparse file as long as it says
        TBytes bytes = ReadBytes(source / c.file);
        std::fill(bytes.begin() + 2, bytes.begin() + 6, std::uint8_t{0xFF});
        WriteBytes(spoiled, bytes);
        fs::resize_file(spoiled, 0xFFFFFFFFu);
        break;
      }
      case TSpoil::CommentedBomb:  // a bomb made long enough by comments
        WriteBytes(spoiled, WithComments(WithDeclaredSize(EncodeFlatJpeg(8, 8), 8192, 8192), 70000));
        break;
      case TSpoil::ManyScans:  // a legal progression of 127 scans, of the faces' size
        WriteBytes(spoiled, EncodeScannedJpeg(256, 256, 1, GreyProgression(127), true));
        break;
      case TSpoil::CutAfterFirstScan:
        WriteBytes(spoiled, CutAfterScans(EncodeScannedJpeg(256, 256, 1, GreyProgression(64), true), 1));
        break;
      case TSpoil::FaceOfAnotherSize:  // valid, but 512 x 512 among 256 x 256 faces
        WriteBytes(spoiled, EncodeFlatJpeg(512, 512));
        break;
      case TSpoil::NonSquareFace:
        WriteBytes(spoiled, EncodeFlatJpeg(512, 256));
        break;
      case TSpoil::ProcessMemory:  // a regular file that cannot be read from its start
        fs::create_symlink("/proc/self/mem", spoiled);
        break;
      case TSpoil::Folder:
        fs::create_directory(spoiled);
        break;
    }
  }
  ~DemoFolder() { fs::remove_all(folder_); }
  std::string Executable() const { return (folder_ / "waterbasin").string(); }

private:
  fs::path folder_;
};

// Error boxes shown by the application's exception handler carry the application's title,
// the executable's name.
constexpr const char* kErrorBoxTitle = "waterbasin";

// What a bad file may add to the demo's ordinary peak: far above the differences between two
// runs, far below what decoding a bomb or a padded copy takes (170 MB and more).
constexpr long long kAllowedGrowthBytes = 64LL << 20;

int Count(Display* display, const std::string& title) {
  int count = 0;
  for (const TopWindow& w : TitledWindows(display))
    if (w.Title() == title) ++count;
  return count;
}

bool ShowsFrameRate(const std::string& title) { return title.find(" FPS / ") != std::string::npos; }

std::optional<long long> PeakOfAStartedDemo(const DemoFolder& folder) {
  AppProcess app(folder.Executable(), "/");
  if (!WaitForWindow(app.display(), ShowsFrameRate, 20s)) return std::nullopt;
  return app.PeakAllocatedBytes();
}

// The peak of the demo with all its own images, measured here: the driver's own allocations
// differ between machines, so no fixed figure holds everywhere.
long long OrdinaryPeakBytes() {
  static const std::optional<long long> peak = PeakOfAStartedDemo(DemoFolder(Case{"None", "", TSpoil::Missing}));
  if (!peak) throw std::runtime_error("test: the demo with all its images did not start");
  return *peak;
}

class ImageLoading : public ::testing::TestWithParam<Case> {};

TEST_P(ImageLoading, ABadFileShowsOneErrorAndTheDemoRuns) {
  // Measured first: the demo's windows are told apart by their titles, so no other demo may run.
  const long long ordinaryPeak = OrdinaryPeakBytes();
  const DemoFolder folder(GetParam());
  // Started from elsewhere: the demo finds its files next to itself.
  AppProcess app(folder.Executable(), "/");
  const auto box = WaitForWindow(app.display(), [](const std::string& t) { return t == kErrorBoxTitle; }, 20s);
  ASSERT_TRUE(box) << app.Stderr();
  // Once the box shows its text, a second one opened beside it would have been mapped.
  ASSERT_TRUE(WaitUntil([&] { return ShowsMessageBox(box->Capture()); }, 10s));
  EXPECT_EQ(Count(app.display(), kErrorBoxTitle), 1);
  // The box takes the keyboard when the program sees it mapped, which may be after it painted.
  ASSERT_TRUE(WaitUntil([&] { return box->HasFocus(); }, 10s));
  FakeInput::TapKey(app.display(), XK_Return);
  // A second box (another failing load, or a failure at the first frames) would stay up.
  ASSERT_TRUE(WaitUntil([&] { return Count(app.display(), kErrorBoxTitle) == 0; }, 10s));
  // The window is up, frames are drawn and the timer writes the status into its title.
  EXPECT_TRUE(WaitForWindow(app.display(), ShowsFrameRate, 10s));
  EXPECT_EQ(Count(app.display(), kErrorBoxTitle), 0);
  EXPECT_TRUE(app.Running());
  const std::optional<long long> peak = app.PeakAllocatedBytes();
  ASSERT_TRUE(peak.has_value());
  // A file that does not end is read up to the picture read limit before it is refused.
  const long long allowed = ordinaryPeak + kAllowedGrowthBytes +
                            (GetParam().spoil == TSpoil::Endless ? static_cast<long long>(MaxPictureFileBytes) : 0);
  EXPECT_LT(*peak, allowed);
}

INSTANTIATE_TEST_SUITE_P(Files, ImageLoading,
                         ::testing::Values(Case{"MissingSkyFace", "cm_top.jpg", TSpoil::Missing},
                                           Case{"MissingFloorTexture", "clover.jpg", TSpoil::Missing},
                                           Case{"BombSkyFace", "cm_back.jpg", TSpoil::Bomb},
                                           Case{"BombFloorTexture", "clover.jpg", TSpoil::Bomb},
                                           Case{"PaddedFloorTexture", "clover.jpg", TSpoil::Padded},
                                           Case{"EndlessSkyFace", "cm_left.jpg", TSpoil::Endless},
                                           Case{"FifoFloorTexture", "clover.jpg", TSpoil::Fifo},
                                           Case{"MaskDeclaring4GiB", "basinMask.bmp", TSpoil::SizeFieldOf4GiB},
                                           Case{"CommentedBombSkyFace", "cm_right.jpg", TSpoil::CommentedBomb},
                                           Case{"ManyScansSkyFace", "cm_front.jpg", TSpoil::ManyScans},
                                           Case{"CutProgressiveFloorTexture", "clover.jpg", TSpoil::CutAfterFirstScan},
                                           Case{"LargerSkyFace", "cm_bottom.jpg", TSpoil::FaceOfAnotherSize},
                                           Case{"NonSquareSkyFace", "cm_top.jpg", TSpoil::NonSquareFace},
                                           Case{"ProcessMemoryFloorTexture", "clover.jpg", TSpoil::ProcessMemory},
                                           Case{"FolderFloorTexture", "clover.jpg", TSpoil::Folder}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageLoadingComplete, AllFilesPresentShowNoError) {
  const Case none{"None", "", TSpoil::Missing};
  const DemoFolder folder(none);
  AppProcess app(folder.Executable(), "/");
  ASSERT_TRUE(WaitForWindow(app.display(), ShowsFrameRate, 20s));
  EXPECT_EQ(Count(app.display(), kErrorBoxTitle), 0);
}

}  // namespace
