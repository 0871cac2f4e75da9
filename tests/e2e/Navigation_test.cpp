// The live demo under Xvfb: the status title, ripples under the right button, orbiting
// with the left button and the F1 help boxes, driven through XTest.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <regex>
#include <thread>

#include "AppProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr int kStripHeight = 17;  // the viewer starts below the caption strip
// Change of a 50 x 50 box of water that a fresh ripple makes (calm water: 0).
constexpr long kRippled = 2000;

// Sum of absolute channel differences over a square of the client area.
long BoxDifference(const RgbImage& a, const RgbImage& b, int cx, int cy, int half) {
  long sum = 0;
  for (int y = std::max(0, cy - half); y < std::min(a.height, cy + half); ++y)
    for (int x = std::max(0, cx - half); x < std::min(a.width, cx + half); ++x)
      for (int c = 0; c < 3; ++c) sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
  return sum;
}

class Navigation : public ::testing::Test {
protected:
  void SetUp() override {
    app_ = std::make_unique<AppProcess>(WB_APP_PATH, "/");
    auto window = WaitForWindow(app_->display(), [](const std::string& t) { return t == "Form1"; }, 20s);
    ASSERT_TRUE(window) << app_->Stderr();
    window_ = *window;
    std::this_thread::sleep_for(1500ms);  // first frames, first title
  }

  RgbImage Capture() {
    auto image = window_.Capture();
    EXPECT_TRUE(image);
    return image ? *image : RgbImage{};
  }

  // Moves the pointer to a client point of the viewer (Y from the viewer's top).
  void MoveToViewer(int x, int y) {
    const auto [rx, ry] = window_.ToRoot(x, kStripHeight + y);
    FakeInput::MoveTo(app_->display(), rx, ry);
  }

  void Click(unsigned button, int x, int y) {
    MoveToViewer(x, y);
    FakeInput::Button(app_->display(), button, true);
    FakeInput::Button(app_->display(), button, false);
  }

  std::unique_ptr<AppProcess> app_;
  TopWindow window_{};
};

TEST_F(Navigation, TitleShowsFrameRateAndStepTimeEverySecond) {
  const std::regex format(R"(\d+\.\d FPS / \d+\.\d{3} ms)");
  std::string title;
  ASSERT_TRUE(WaitUntil([&] { return std::regex_match(title = window_.Title(), format); }, 5s)) << title;
  // A second later it has been rewritten with a fresh rate.
  EXPECT_TRUE(WaitUntil([&] { return std::regex_match(window_.Title(), format); }, 3s));
  EXPECT_TRUE(app_->Running());
}

TEST_F(Navigation, RightClickOnWaterRipplesThereAndAboveTheHorizonDoesNot) {
  // The camera looks down on the basin: the lower middle of the view is water. A ripple
  // changes the shading around the cursor; a box of calm water elsewhere stays the same.
  const int wx = 268, wy = 250;
  RgbImage before = Capture();
  Click(3, wx, wy);
  std::this_thread::sleep_for(400ms);
  RgbImage after = Capture();
  EXPECT_GT(BoxDifference(before, after, wx, kStripHeight + wy, 25), kRippled);

  // Above the horizon the ray misses the water: no ripple, in particular not where a ray
  // through the unflipped Y would have met it. Rain may land there by chance, so a change
  // counts only if it shows on two clicks in a row.
  const int sx = 100, sy = 10, mirroredY = 324 - sy - 10;
  long mirrored = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    before = Capture();
    Click(3, sx, sy);
    std::this_thread::sleep_for(400ms);
    after = Capture();
    EXPECT_EQ(BoxDifference(before, after, sx, kStripHeight + sy, 5), 0) << "background";
    mirrored = BoxDifference(before, after, sx, kStripHeight + mirroredY, 25);
    if (mirrored < kRippled) break;
  }
  EXPECT_LT(mirrored, kRippled);
  EXPECT_TRUE(app_->Running());
}

TEST_F(Navigation, LeftDragOrbitsTheCamera) {
  const RgbImage before = Capture();
  MoveToViewer(200, 200);
  FakeInput::Button(app_->display(), 1, true);
  for (int step = 1; step <= 6; ++step) MoveToViewer(200 + step * 10, 200 - step * 5);
  FakeInput::Button(app_->display(), 1, false);
  std::this_thread::sleep_for(400ms);
  const RgbImage after = Capture();
  // The basin's far edge runs across the upper half of the view: turning moves it.
  long moved = 0;
  for (int y = kStripHeight; y < kStripHeight + 160; y += 20) moved += BoxDifference(before, after, 268, y, 60);
  EXPECT_GT(moved, 200000);
}

TEST_F(Navigation, F1ShowsTheFirstBoxAndOnlyAfterItTheSecond) {
  auto boxes = [&] {
    int count = 0;
    for (const TopWindow& w : TitledWindows(app_->display()))
      if (w.Title() == "Information") ++count;
    return count;
  };
  MoveToViewer(268, 160);
  FakeInput::TapKey(app_->display(), XK_F1);
  ASSERT_TRUE(WaitUntil([&] { return boxes() == 1; }, 10s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(boxes(), 1) << "the second box waits for the first";
  auto first = WaitForWindow(app_->display(), [](const std::string& t) { return t == "Information"; }, 1s);
  ASSERT_TRUE(first);

  FakeInput::TapKey(app_->display(), XK_Return);
  ASSERT_TRUE(WaitUntil(
      [&] {
        auto w = WaitForWindow(app_->display(), [](const std::string& t) { return t == "Information"; }, 0ms);
        return w && w->window != first->window;
      },
      10s));
  EXPECT_EQ(boxes(), 1);
  FakeInput::TapKey(app_->display(), XK_Return);
  EXPECT_TRUE(WaitUntil([&] { return boxes() == 0; }, 10s));
  EXPECT_TRUE(app_->Running());
}

}  // namespace
