// The real demo executable under Xvfb: its window, title and caption strip.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppProcess.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using namespace std::chrono_literals;

TEST(Startup, WindowHasTitleClientSizeAndCaptionStrip) {
  AppProcess app(WB_APP_PATH, "/");
  auto window = WaitForWindow(app.display(), IsMainWindowTitle, 20s);
  ASSERT_TRUE(window) << app.Stderr();
  EXPECT_EQ(window->Size(), std::make_pair(536, 341));

  // The strip: 17 rows of clMenuHighlight (51, 153, 255) framed by a bevel, with dark text
  // in its middle part; below it the rest of the client area. Capture until the paint is
  // complete (background and text).
  auto isStrip = [](const std::uint8_t* p) { return p[0] == 51 && p[1] == 153 && p[2] == 255; };
  std::optional<RgbImage> image;
  int textPixels = 0, leftmost = 0, rightmost = 0;
  WaitUntil(
      [&] {
        image = window->Capture();
        if (!image || !isStrip(image->At(5, 8))) return false;
        textPixels = 0, leftmost = 536, rightmost = -1;
        for (int y = 2; y < 15; ++y)
          for (int x = 2; x < 534; ++x) {
            const std::uint8_t* p = image->At(x, y);
            if (p[0] + p[1] + p[2] < 200) {
              ++textPixels;
              leftmost = std::min(leftmost, x);
              rightmost = std::max(rightmost, x);
            }
          }
        return textPixels > 150;
      },
      10s);
  ASSERT_TRUE(image);
  EXPECT_GT(textPixels, 150);
  EXPECT_NEAR(leftmost, 535 - rightmost, 4) << "caption centred";
  int stripRows = 0;
  for (int y = 0; y < 30; ++y)
    if (isStrip(image->At(5, y))) ++stripRows;
  EXPECT_EQ(stripRows, 17 - 4);  // two bevel rows on each side
  const std::uint8_t* below = image->At(268, 17);
  EXPECT_FALSE(below[0] == 51 && below[1] == 153 && below[2] == 255);
  EXPECT_TRUE(app.Running());
}

TEST(Startup, WithoutADisplayOneMessageAndExitCodeOne) {
  AppProcess app(WB_APP_PATH, "/", {"DISPLAY=:999"});
  const auto status = app.WaitExit(20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  const std::string text = app.Stderr();
  EXPECT_NE(text.find(":999"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
