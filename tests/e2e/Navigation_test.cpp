// The live demo under Xvfb: the status title, ripples under the right button, orbiting
// with the left button and the F1 help boxes, driven through XTest.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>

#include "AppProcess.h"
#include "FakeInput.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using namespace std::chrono_literals;

constexpr int kStripHeight = 17;  // the viewer starts below the caption strip
// Change of a 50 x 50 box of water that a fresh ripple makes within half a second (it
// reaches 15000 to 40000). Rain keeps changing the water too, but measured over seconds it
// changes such a box by about 13000 at most.
constexpr long kRippled = 20000;
// Change of the upper half of the view when the camera orbits (a small drag changes it by
// about 19 million; seconds of rain by about 300000).
constexpr long kOrbited = 2000000;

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
    auto window = WaitForWindow(app_->display(), IsMainWindowTitle, 20s);
    ASSERT_TRUE(window) << app_->Stderr();
    window_ = *window;
    // Frames are being drawn once the first status is in the title.
    ASSERT_TRUE(WaitUntil([&] { return IsStatusTitle(window_.Title()); }, 20s))
        << window_.Title();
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

  // Captures until the box of the viewer around (x, y) differs from `before` by more than
  // `threshold`; returns the last capture.
  RgbImage CaptureWhenChanged(const RgbImage& before, int x, int y, int half, long threshold) {
    RgbImage after;
    EXPECT_TRUE(WaitUntil(
        [&] {
          after = Capture();
          return BoxDifference(before, after, x, kStripHeight + y, half) > threshold;
        },
        10s))
        << "no change around " << x << "," << y;
    return after;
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
  const std::string first = window_.Title();
  ASSERT_TRUE(IsStatusTitle(first)) << first;
  // It is rewritten with fresh figures (the step time has three decimals: two equal in a
  // row are rare, several never).
  std::string title;
  EXPECT_TRUE(WaitUntil([&] { return (title = window_.Title()) != first; }, 10s)) << first;
  EXPECT_TRUE(IsStatusTitle(title)) << title;
  EXPECT_TRUE(app_->Running());
}

TEST_F(Navigation, RightClickOnWaterRipplesThereAndAboveTheHorizonDoesNot) {
  // The camera looks down on the basin: the lower middle of the view is water. A ripple
  // changes the shading around the cursor; a box of calm water elsewhere stays the same.
  const int wx = 268, wy = 250;
  RgbImage before = Capture();
  Click(3, wx, wy);
  CaptureWhenChanged(before, wx, wy, 25, kRippled);

  // Above the horizon the ray misses the water: no ripple, in particular not where a ray
  // through the unflipped Y would have met it. A second right-click, on water far from both
  // places, marks when the first has been handled and drawn: events are handled in order.
  // Rain may land there by chance, so a change counts only if it shows on two rounds.
  const int sx = 100, sy = 10, mirroredY = 324 - sy - 10;
  const int mx = 400, my = 200;
  long mirrored = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    before = Capture();
    Click(3, sx, sy);
    Click(3, mx, my);
    const RgbImage after = CaptureWhenChanged(before, mx, my, 25, kRippled);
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
  // The basin's far edge runs across the upper half of the view: turning moves it.
  long moved = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const RgbImage after = Capture();
        moved = 0;
        for (int y = kStripHeight; y < kStripHeight + 160; y += 20) moved += BoxDifference(before, after, 268, y, 60);
        return moved > kOrbited;
      },
      10s))
      << moved;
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
  auto first = WaitForWindow(app_->display(), [](const std::string& t) { return t == "Information"; }, 10s);
  ASSERT_TRUE(first);
  // Once the first box shows its text, a second box that did not wait for it would have
  // been mapped already: the program asked for that before it painted the first.
  ASSERT_TRUE(WaitUntil([&] { return ShowsMessageBox(first->Capture()); }, 10s));
  EXPECT_EQ(boxes(), 1) << "the second box waits for the first";

  // A box takes the keyboard when the program sees it mapped, which may be after it painted.
  ASSERT_TRUE(WaitUntil([&] { return first->HasFocus(); }, 10s));
  FakeInput::TapKey(app_->display(), XK_Return);
  std::optional<TopWindow> second;
  ASSERT_TRUE(WaitUntil(
      [&] {
        second = WaitForWindow(app_->display(), [](const std::string& t) { return t == "Information"; }, 0ms);
        return second && second->window != first->window;
      },
      10s));
  EXPECT_EQ(boxes(), 1);
  ASSERT_TRUE(WaitUntil([&] { return second->HasFocus(); }, 10s));
  FakeInput::TapKey(app_->display(), XK_Return);
  EXPECT_TRUE(WaitUntil([&] { return boxes() == 0; }, 10s));
  EXPECT_TRUE(app_->Running());
}

}  // namespace
