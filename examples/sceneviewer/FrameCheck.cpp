/*
 * Counts the pixels that stand out from the background to judge a drawn picture.
 */
#include "FrameCheck.h"

#include <cstdio>
#include <cstdlib>

namespace SceneViewer {

bool ShowsSomething(const std::vector<std::uint8_t>& rgb, const char* what) {
  std::size_t foreground = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    bool background = true;
    // A pixel is background only if all three channels are within 3, so red 29 to 35.
    for (std::size_t c = 0; c < 3; ++c) background &= std::abs(rgb[i + c] - kBackground[c]) <= 3;
    if (!background) ++foreground;
  }
  const std::size_t pixels = rgb.size() / 3;
  std::printf("sceneviewer: %s: %zu of %zu pixels in front of the background\n", what, foreground, pixels);
  // An empty picture fails; 640 x 480 needs 6144 foreground pixels.
  return pixels > 0 && foreground * 50 >= pixels;
}

}  // namespace SceneViewer
