/*
 * Finds a window by walking the X window tree and comparing titles, copies its pixels into a
 * packed RGB buffer, and converts such buffers to and from PNG files. The search and the title
 * lookup share one property reader that turns any failure into an empty string. Capture and PNG
 * reading report failure as an empty optional, PNG writing as false.
 */
#include "WindowCapture.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <memory>

namespace {

std::string ReadTextProperty(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string result;
  // The length limit counts 32-bit units, so at most 16384 bytes are read. Only 8-bit data is
  // taken as text; anything else leaves the result empty.
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType,
                         &actualFormat, &count, &after, &data) == Success &&
      data != nullptr) {
    if (actualFormat == 8) result.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return result;
}

// Checks the window itself before its children, so a titled parent wins over its descendants. A
// window that is not viewable cannot match, but its children are still visited.
std::optional<Window> Search(Display* display, Window window, const std::string& title) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
    const std::string name = WindowTitle(display, window);
    if (!name.empty() && (title.empty() || name == title)) return window;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) found = Search(display, children[i], title);
  // Xlib allocated the child list, so it is released here whether or not a match ended the loop
  // early.
  if (children) XFree(children);
  return found;
}

// Counts the zero bits below a channel mask: 0xFF0000 gives 16. An empty mask gives 0 instead of
// looping forever.
int ChannelShift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) { mask >>= 1; ++shift; }
  return shift;
}

}  // namespace

std::string WindowTitle(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  std::string title = ReadTextProperty(display, window, netName, utf8);
  if (title.empty()) title = ReadTextProperty(display, window, XA_WM_NAME, AnyPropertyType);
  return title;
}

std::optional<Window> FindWindowByTitle(Display* display, const std::string& title) {
  return Search(display, DefaultRootWindow(display), title);
}

std::optional<RgbImage> CaptureWindow(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes,
                            ZPixmap);
  if (image == nullptr) return std::nullopt;
  RgbImage out;
  out.width = image->width;
  out.height = image->height;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
  const int rs = ChannelShift(image->red_mask), gs = ChannelShift(image->green_mask),
            bs = ChannelShift(image->blue_mask);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      std::uint8_t* o = out.pixels.data() + (static_cast<size_t>(y) * out.width + x) * 3;
      // Masking isolates a channel and the shift brings it down to bit 0: with masks 0xFF0000,
      // 0xFF00 and 0xFF, pixel 0x336699 becomes 0x33, 0x66, 0x99.
      o[0] = static_cast<std::uint8_t>((p & image->red_mask) >> rs);
      o[1] = static_cast<std::uint8_t>((p & image->green_mask) >> gs);
      o[2] = static_cast<std::uint8_t>((p & image->blue_mask) >> bs);
    }
  XDestroyImage(image);
  return out;
}

bool WritePng(const std::string& path, const RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng the rows are tightly packed, as they are in RgbImage.
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

std::optional<RgbImage> ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  // Must follow the begin call, which fills in the file's own format. Overriding it makes libpng
  // convert to 8-bit RGB, and PNG_IMAGE_SIZE below depends on it.
  png.format = PNG_FORMAT_RGB;
  RgbImage out;
  out.width = static_cast<int>(png.width);
  out.height = static_cast<int>(png.height);
  out.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return out;
}
