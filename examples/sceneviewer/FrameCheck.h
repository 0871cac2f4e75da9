// What the viewer calls a picture that shows a scene, for its checks of the frame it drew.
#pragma once

#include <cstdint>
#include <vector>

namespace SceneViewer {

// The window's and the pictures' background, R, G, B.
inline constexpr std::uint8_t kBackground[3] = {32, 40, 56};

// True when at least a fiftieth of the R, G, B pixels differ from the background; prints
// what it saw, under the name `what`.
bool ShowsSomething(const std::vector<std::uint8_t>& rgb, const char* what);

}  // namespace SceneViewer
