// The demo started from a folder of its own with some image files missing: one error box,
// and the window still opens and runs.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>

#include "AppProcess.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A copy of the demo and its images, without the files named in `missing`.
class DemoFolder {
public:
  explicit DemoFolder(const std::vector<std::string>& missing) {
    folder_ = fs::temp_directory_path() / ("waterbasin-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const fs::path source = fs::path(WB_APP_PATH).parent_path();
    for (const char* name : {"waterbasin", "cm_left.jpg", "cm_right.jpg", "cm_top.jpg", "cm_bottom.jpg",
                             "cm_back.jpg", "cm_front.jpg", "basinMask.bmp", "clover.jpg"})
      if (std::find(missing.begin(), missing.end(), name) == missing.end())
        fs::copy_file(source / name, folder_ / name);
  }
  ~DemoFolder() { fs::remove_all(folder_); }
  std::string Executable() const { return (folder_ / "waterbasin").string(); }

private:
  fs::path folder_;
};

// Error boxes shown by the application's exception handler carry the application's title,
// the executable's name.
constexpr const char* kErrorBoxTitle = "waterbasin";

int Count(Display* display, const std::string& title) {
  int count = 0;
  for (const TopWindow& w : TitledWindows(display))
    if (w.Title() == title) ++count;
  return count;
}

struct Case {
  const char* name;
  std::vector<std::string> missing;
};

class ImageLoading : public ::testing::TestWithParam<Case> {};

TEST_P(ImageLoading, AMissingFileShowsOneErrorAndTheDemoRuns) {
  const DemoFolder folder(GetParam().missing);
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
  ASSERT_TRUE(WaitUntil([&] { return Count(app.display(), kErrorBoxTitle) == 0; }, 10s));
  // The window is up and the timer writes the status into its title.
  EXPECT_TRUE(WaitForWindow(app.display(), [](const std::string& t) { return t.find(" FPS / ") != std::string::npos; },
                            10s));
  EXPECT_TRUE(app.Running());
}

INSTANTIATE_TEST_SUITE_P(Files, ImageLoading,
                         ::testing::Values(Case{"SkyFace", {"cm_top.jpg"}}, Case{"FloorTexture", {"clover.jpg"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageLoadingComplete, AllFilesPresentShowNoError) {
  const DemoFolder folder({});
  AppProcess app(folder.Executable(), "/");
  ASSERT_TRUE(WaitForWindow(app.display(), [](const std::string& t) { return t.find(" FPS / ") != std::string::npos; },
                            20s));
  EXPECT_EQ(Count(app.display(), kErrorBoxTitle), 0);
}

}  // namespace
