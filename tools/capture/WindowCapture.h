// Finding a top-level window by title, grabbing its pixels and PNG files.
// Used by the demo script's screenshot and by the end-to-end and golden-image tests.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGB, rows top to bottom

  const std::uint8_t* At(int x, int y) const {
    return pixels.data() + (static_cast<size_t>(y) * width + x) * 3;
  }
};

// The window's title: _NET_WM_NAME (UTF-8) when set, otherwise WM_NAME.
std::string WindowTitle(Display* display, Window window);

// The first window below the root (depth first) whose title equals `title`;
// an empty title matches the first mapped window that has any title.
std::optional<Window> FindWindowByTitle(Display* display, const std::string& title);

// The window's contents as RGB; empty on failure.
std::optional<RgbImage> CaptureWindow(Display* display, Window window);

bool WritePng(const std::string& path, const RgbImage& image);
std::optional<RgbImage> ReadPng(const std::string& path);
