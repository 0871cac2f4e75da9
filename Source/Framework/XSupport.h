// The framework's own view of the X connection: display, default visual, atoms, the font
// cache and colour conversion. Included only by the framework's sources; the rest of the
// system sees Display* and window ids at most.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "Graphics.h"
#include "XOwners.h"

namespace WaterBasin {

struct TXAtoms {
  Atom WM_PROTOCOLS = 0;
  Atom WM_DELETE_WINDOW = 0;
  Atom WM_TRANSIENT_FOR = 0;
  Atom UTF8_STRING = 0;
  Atom NET_WM_NAME = 0;
  Atom NET_WM_PID = 0;
  Atom NET_WM_WINDOW_TYPE = 0;
  Atom NET_WM_WINDOW_TYPE_NORMAL = 0;
  Atom NET_WM_WINDOW_TYPE_DIALOG = 0;
  Atom NET_WM_STATE = 0;
  Atom NET_WM_STATE_MODAL = 0;
};

class TXContext {
public:
  // Opens the display named by DISPLAY; raises EDisplayError when it cannot.
  TXContext();
  ~TXContext();
  TXContext(const TXContext&) = delete;
  TXContext& operator=(const TXContext&) = delete;

  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;
  TXAtoms atoms;

  // The font for a description, opened once and kept until the connection closes.
  XftFont* FontFor(const TFont& font);
  // Pixel value of a colour (system colours resolved) for a visual and colormap.
  unsigned long Pixel(TColor color, Visual* forVisual = nullptr, Colormap forColormap = 0);
  // Pixel for an 8-bit-per-channel RGB value.
  unsigned long PixelRGB(unsigned r, unsigned g, unsigned b, Visual* forVisual, Colormap forColormap);

private:
  struct TFontEntry {
    std::string name;
    int pixelSize;
    bool bold;
    bool italic;
    TXftFontOwner font;
  };
  std::vector<TFontEntry> fonts_;
};

// The context of the running application, nullptr when there is none.
TXContext* CurrentXContext();
// The same, raising EOSError when there is no application.
TXContext& RequireXContext();
// True while `display` is the running application's open connection. Teardown asks it
// before X requests for resources that may have gone with a closed connection.
bool IsOpenXDisplay(Display* display) noexcept;

struct TCanvas::TTarget {
  Display* display = nullptr;
  Drawable drawable = 0;
  Visual* visual = nullptr;
  Colormap colormap = 0;
  int depth = 0;
};

}  // namespace WaterBasin
