// The framework's X connection: display, default visual, atoms, the font cache and colours.
#include "XSupport.h"

#include <fontconfig/fontconfig.h>

#include <bit>
#include <cstdlib>

#include "Application.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace WaterBasin {

namespace {

// fontconfig reads its configuration once per process, at the first font lookup, and its
// configuration parser loses a few blocks doing so: its own fault, not a missing free of
// ours. The leak checker ignores exactly that load (a suppression cannot name it: the
// library has no frame pointers, so the checker's stacks end inside it). Every later
// fontconfig allocation, such as the patterns made for each font, is still checked.
void LoadFontConfiguration() {
#if defined(__SANITIZE_ADDRESS__)
  const __lsan::ScopedDisabler configurationLoad;
#endif
  FcInit();
}

unsigned long ChannelBits(unsigned value, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const unsigned long maxValue = (bits >= 32) ? 0xFFFFFFFFul : ((1ul << bits) - 1);
  const unsigned long scaled = (value * maxValue + 127) / 255;
  return (scaled << shift) & mask;
}

}  // namespace

TXContext::TXContext() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0')
    throw EDisplayError("cannot open the X display: DISPLAY is not set");
  display = XOpenDisplay(name);
  if (display == nullptr)
    throw EDisplayError(std::string("cannot open the X display \"") + name + "\"");
  screen = DefaultScreen(display);
  root = RootWindow(display, screen);
  visual = DefaultVisual(display, screen);
  depth = DefaultDepth(display, screen);
  colormap = DefaultColormap(display, screen);
  LoadFontConfiguration();

  const char* names[] = {"WM_PROTOCOLS",
                         "WM_DELETE_WINDOW",
                         "WM_TRANSIENT_FOR",
                         "UTF8_STRING",
                         "_NET_WM_NAME",
                         "_NET_WM_PID",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_NORMAL",
                         "_NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_MODAL"};
  constexpr int count = sizeof names / sizeof names[0];
  Atom values[count] = {};
  XInternAtoms(display, const_cast<char**>(names), count, False, values);
  Atom* fields[count] = {&atoms.WM_PROTOCOLS,
                         &atoms.WM_DELETE_WINDOW,
                         &atoms.WM_TRANSIENT_FOR,
                         &atoms.UTF8_STRING,
                         &atoms.NET_WM_NAME,
                         &atoms.NET_WM_PID,
                         &atoms.NET_WM_WINDOW_TYPE,
                         &atoms.NET_WM_WINDOW_TYPE_NORMAL,
                         &atoms.NET_WM_WINDOW_TYPE_DIALOG,
                         &atoms.NET_WM_STATE,
                         &atoms.NET_WM_STATE_MODAL};
  for (int i = 0; i < count; ++i) *fields[i] = values[i];
}

TXContext::~TXContext() {
  if (display == nullptr) return;
  // Xft keeps closed fonts in a cache that it empties when the connection closes, after
  // the Render extension has already said goodbye to it; freeing their glyph sets then
  // leaves Render bookkeeping for the dead connection behind, which a later connection
  // at the same address inherits (requests with wrong opcodes). With a cache size of 0
  // the fonts go now, while Render is still there.
  TFcPatternOwner defaults(FcPatternCreate());
  FcPatternAddInteger(defaults.get(), XFT_MAX_UNREF_FONTS, 0);
  if (XftDefaultSet(display, defaults.get())) defaults.release();  // Xft keeps it
  fonts_.clear();
  XCloseDisplay(display);
}

XftFont* TXContext::FontFor(const TFont& font) {
  const int pixelSize = font.PixelSize() > 0 ? font.PixelSize() : 11;
  const bool bold = font.Style().Contains(fsBold);
  const bool italic = font.Style().Contains(fsItalic);
  for (const TFontEntry& e : fonts_)
    if (e.pixelSize == pixelSize && e.bold == bold && e.italic == italic && e.name == font.Name())
      return e.font.get();

  // The family asked for first, then the generic sans family, so a name this machine does
  // not have (such as the stored forms' "MS Sans Serif") gets a sans font of the same pixel size.
  const TFcPatternOwner pattern(FcPatternCreate());
  if (!font.Name().empty())
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(font.Name().c_str()));
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, pixelSize);
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcResult result = FcResultNoMatch;
  TFcPatternOwner match(XftFontMatch(display, screen, pattern.get(), &result));
  TXftFontOwner opened(nullptr, TXftFontDeleter{display});
  if (match != nullptr) {
    opened.reset(XftFontOpenPattern(display, match.get()));
    if (opened != nullptr) match.release();  // the font took the pattern
  }
  if (opened == nullptr) opened.reset(XftFontOpenName(display, screen, "sans-11"));
  if (opened == nullptr) throw Exception("No font is available for \"" + font.Name() + "\"");
  XftFont* usable = opened.get();
  fonts_.push_back(TFontEntry{font.Name(), pixelSize, bold, italic, std::move(opened)});
  return usable;
}

unsigned long TXContext::PixelRGB(unsigned r, unsigned g, unsigned b, Visual* forVisual,
                                  Colormap forColormap) {
  Visual* v = forVisual != nullptr ? forVisual : visual;
  if (v->c_class == TrueColor || v->c_class == DirectColor)
    return ChannelBits(r, v->red_mask) | ChannelBits(g, v->green_mask) |
           ChannelBits(b, v->blue_mask);
  XColor c{};
  c.red = static_cast<unsigned short>(r * 257);
  c.green = static_cast<unsigned short>(g * 257);
  c.blue = static_cast<unsigned short>(b * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  if (XAllocColor(display, forColormap != 0 ? forColormap : colormap, &c)) return c.pixel;
  return (r + g + b) / 3 >= 128 ? WhitePixel(display, screen) : BlackPixel(display, screen);
}

unsigned long TXContext::Pixel(TColor color, Visual* forVisual, Colormap forColormap) {
  const TColor rgb = ColorToRGB(color);
  return PixelRGB(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb), forVisual, forColormap);
}

TXContext& RequireXContext() {
  TXContext* c = CurrentXContext();
  if (c == nullptr) throw EOSError("no application object: the X display is not open");
  return *c;
}

bool IsOpenXDisplay(Display* display) noexcept {
  const TXContext* c = CurrentXContext();
  return display != nullptr && c != nullptr && c->display == display;
}

}  // namespace WaterBasin
