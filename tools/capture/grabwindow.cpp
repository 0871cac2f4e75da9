// grabwindow <title> <file.png>: saves the pixels of the window with that title
// (an empty title takes the first titled window) as a PNG file.
#include <cstdio>

#include "WindowCapture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: grabwindow <title> <file.png>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "grabwindow: cannot open display\n");
    return 1;
  }
  int status = 1;
  if (auto window = FindWindowByTitle(display, argv[1])) {
    if (auto image = CaptureWindow(display, *window)) {
      status = WritePng(argv[2], *image) ? 0 : 1;
    }
  } else {
    std::fprintf(stderr, "grabwindow: no window titled \"%s\"\n", argv[1]);
  }
  XCloseDisplay(display);
  return status;
}
