// System colours, fonts, pens, brushes and the canvas that paints on X drawables.
#include "Graphics.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "XOwners.h"
#include "XSupport.h"

namespace WaterBasin {

namespace {

// The original platform's classic grey default scheme, by system colour index, except the
// menu highlight, which takes the later default scheme's blue.
constexpr std::array<TColor, 31> SystemColorTable = {
    RGB(212, 208, 200),  // 0 scroll bar
    RGB(58, 110, 165),   // 1 desktop
    RGB(10, 36, 106),    // 2 active caption
    RGB(128, 128, 128),  // 3 inactive caption
    RGB(212, 208, 200),  // 4 menu
    RGB(255, 255, 255),  // 5 window
    RGB(0, 0, 0),        // 6 window frame
    RGB(0, 0, 0),        // 7 menu text
    RGB(0, 0, 0),        // 8 window text
    RGB(255, 255, 255),  // 9 caption text
    RGB(212, 208, 200),  // 10 active border
    RGB(212, 208, 200),  // 11 inactive border
    RGB(128, 128, 128),  // 12 application workspace
    RGB(10, 36, 106),    // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(212, 208, 200),  // 15 button face
    RGB(128, 128, 128),  // 16 button shadow
    RGB(128, 128, 128),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(212, 208, 200),  // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(64, 64, 64),     // 21 3D dark shadow
    RGB(212, 208, 200),  // 22 3D light
    RGB(0, 0, 0),        // 23 tooltip text
    RGB(255, 255, 225),  // 24 tooltip background
    RGB(0, 0, 0),        // 25 (no colour of its own)
    RGB(0, 0, 128),      // 26 hot-tracked item
    RGB(166, 202, 240),  // 27 active caption gradient
    RGB(192, 192, 192),  // 28 inactive caption gradient
    RGB(51, 153, 255),   // 29 menu highlight
    RGB(212, 208, 200),  // 30 menu bar
};

}  // namespace

// An index outside the table answers 0, which is also the value of black entries such as index 7,
// so the result alone does not reveal a bad index.
DWORD GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(SystemColorTable.size())) return 0;
  return static_cast<DWORD>(SystemColorTable[static_cast<size_t>(index)]);
}

// The system colour flag is the sign bit, so a negative test finds it and the low byte is the
// table index: clBtnFace, 0x8000000F, gives entry 15, which is 0x00C8D0D4. clNone and clDefault
// are positive and come back unchanged, while CLR_INVALID is negative, looks up index 255 and
// becomes 0.
TColor ColorToRGB(TColor color) {
  if (color < 0) return static_cast<TColor>(GetSysColor(color & 0xFF));
  return color;
}

// ---- TFont, TBrush, TPen ----

void TFont::SetName(const std::string& value) {
  // Setting the value already held returns early, here and in the other setters, so OnChange runs
  // for real changes alone.
  if (value == name_) return;
  name_ = value;
  Changed();
}

void TFont::SetHeight(int value) {
  if (value == height_) return;
  height_ = value;
  Changed();
}

// The sign flips between the two units: the default height -11 gives 8.25, rounded to 8 points,
// and a positive height gives a negative size.
int TFont::Size() const {
  return static_cast<int>(std::lround(-static_cast<double>(height_) * 72.0 / PixelsPerInch));
}

// Rounding goes to whole pixels: 8 points are 10.67 pixels, stored as height -11, which Size reads
// back as 8. Notification is left to SetHeight.
void TFont::SetSize(int points) {
  SetHeight(-static_cast<int>(std::lround(static_cast<double>(points) * PixelsPerInch / 72.0)));
}

void TFont::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  Changed();
}

void TFont::SetStyle(TFontStyles value) {
  if (value == style_) return;
  style_ = value;
  Changed();
}

void TFont::Changed() {
  if (onChange_) onChange_(this);
}

void TFont::Assign(const TPersistent* Source) {
  if (auto* f = dynamic_cast<const TFont*>(Source)) {
    // Assigning a font to itself changes nothing and must not notify.
    if (f == this) return;
    name_ = f->name_;
    height_ = f->height_;
    color_ = f->color_;
    style_ = f->style_;
    // One notification covers all four fields, so a handler never sees a half-copied font. It runs
    // even when the values were equal, and the target keeps its own OnChange handler.
    Changed();
    return;
  }
  // A null source or one of another class fails the cast and is left to the base class.
  TPersistent::Assign(Source);
}

void TBrush::Assign(const TPersistent* Source) {
  if (auto* b = dynamic_cast<const TBrush*>(Source)) {
    color_ = b->color_;
    return;
  }
  TPersistent::Assign(Source);
}

void TPen::Assign(const TPersistent* Source) {
  if (auto* p = dynamic_cast<const TPen*>(Source)) {
    color_ = p->color_;
    width_ = p->width_;
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TCanvas ----

struct TCanvas::TState {
  TTarget target;
  TXGCOwner gc;
  TXftDrawOwner draw;

  // The graphics context is made at the first drawing call and kept until the target is dropped.
  // Turning off graphics exposures stops copies made with it from queuing exposure events.
  GC Gc() {
    if (gc == nullptr) {
      XGCValues values{};
      values.graphics_exposures = False;
      gc = TXGCOwner(XCreateGC(target.display, target.drawable, GCGraphicsExposures, &values),
                     TXGCDeleter{target.display});
    }
    return gc.get();
  }
  XftDraw* Draw() {
    if (draw == nullptr)
      draw.reset(XftDrawCreate(target.display, target.drawable, target.visual, target.colormap));
    return draw.get();
  }
  // A pixel value is meaningful only for one visual and colormap, so the target's own pair is
  // passed along.
  unsigned long Pixel(TColor color) {
    return RequireXContext().Pixel(color, target.visual, target.colormap);
  }
  // BrushGc and PenGc return the same graphics context and overwrite its foreground, so fetch one
  // immediately before the drawing call that uses it and do not hold both at once.
  GC BrushGc(TColor color) {
    GC g = Gc();
    XSetForeground(target.display, g, Pixel(color));
    return g;
  }
  GC PenGc(const TPen& pen) {
    GC g = Gc();
    XSetForeground(target.display, g, Pixel(pen.Color()));
    // Width 0 selects X's thin line, used here for one-pixel pens; wider pens pass their width
    // through.
    XSetLineAttributes(target.display, g, pen.Width() <= 1 ? 0 : static_cast<unsigned>(pen.Width()),
                       LineSolid, CapRound, JoinRound);
    return g;
  }
};

TCanvas::TCanvas() = default;

TCanvas::~TCanvas() { DetachTarget(); }

// The old target's resources are released before the new state replaces them. Nothing is created
// on the server here; that waits for the first drawing call.
void TCanvas::AttachTarget(const TTarget& target) {
  DetachTarget();
  state_ = std::make_unique<TState>();
  state_->target = target;
}

void TCanvas::DetachTarget() { state_.reset(); }

void TCanvas::ForgetTarget() noexcept {
  if (!state_) return;
  // The connection is closed: the owners must not reach it (the Xft drawable's small
  // client-side record is lost with it).
  (void)state_->gc.release();
  (void)state_->draw.release();
  // Both owners are empty by now, so destroying the state runs neither of their deleters.
  state_.reset();
}

bool TCanvas::HandleAllocated() const { return state_ != nullptr; }

void TCanvas::FillRect(const TRect& r) {
  // Empty or inverted rectangles stop here, because a negative size cast to unsigned would become
  // enormous.
  if (!state_ || r.Width() <= 0 || r.Height() <= 0) return;
  XFillRectangle(state_->target.display, state_->target.drawable, state_->BrushGc(brush_.Color()),
                 r.Left, r.Top, static_cast<unsigned>(r.Width()), static_cast<unsigned>(r.Height()));
}

void TCanvas::FrameRect(const TRect& r) {
  if (!state_ || r.Width() <= 0 || r.Height() <= 0) return;
  // Right and Bottom are exclusive: for (0, 0, 10, 6) the sides are rows 0 and 5 and columns 0 and
  // 9. Corners are painted twice, which is harmless with a solid colour.
  const TRect sides[4] = {Rect(r.Left, r.Top, r.Right, r.Top + 1),
                          Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom),
                          Rect(r.Left, r.Top, r.Left + 1, r.Bottom),
                          Rect(r.Right - 1, r.Top, r.Right, r.Bottom)};
  for (const TRect& s : sides) FillRect(s);
}

void TCanvas::LineTo(int x, int y) {
  const TPoint from = penPos_;
  // The pen position moves even when no target is attached or the line has no length, so a chain
  // of calls stays consistent.
  penPos_ = TPoint{x, y};
  if (!state_ || (from.X == x && from.Y == y)) return;
  // Stop one pixel short along the major axis: the end point is not drawn.
  const int dx = x - from.X;
  const int dy = y - from.Y;
  // The early return above guarantees at least 1 here, so the divisions are defined. From (0, 0)
  // to (10, 4) the major length is 10 and the last pixel drawn is (9, 4).
  const int major = std::max(std::abs(dx), std::abs(dy));
  const int ex = from.X + static_cast<int>(std::lround(static_cast<double>(dx) * (major - 1) / major));
  const int ey = from.Y + static_cast<int>(std::lround(static_cast<double>(dy) * (major - 1) / major));
  GC g = state_->PenGc(pen_);
  // A line of major length 1 shrinks to its start point, drawn as a point because X leaves
  // zero-length thin lines device-dependent.
  if (ex == from.X && ey == from.Y)
    XDrawPoint(state_->target.display, state_->target.drawable, g, ex, ey);
  else
    XDrawLine(state_->target.display, state_->target.drawable, g, from.X, from.Y, ex, ey);
}

void TCanvas::Rectangle(const TRect& r) {
  if (!state_ || r.Width() <= 0 || r.Height() <= 0) return;
  FillRect(r);
  // XDrawRectangle covers one pixel more than the size it is given, hence the minus 1. The outline
  // comes after the fill, which would otherwise paint over it.
  XDrawRectangle(state_->target.display, state_->target.drawable, state_->PenGc(pen_), r.Left, r.Top,
                 static_cast<unsigned>(r.Width() - 1), static_cast<unsigned>(r.Height() - 1));
}

void TCanvas::Ellipse(const TRect& r) {
  if (!state_ || r.Width() <= 0 || r.Height() <= 0) return;
  Display* d = state_->target.display;
  // X measures arc angles in 64ths of a degree, so 360 * 64 is the full ellipse.
  XFillArc(d, state_->target.drawable, state_->BrushGc(brush_.Color()), r.Left, r.Top,
           static_cast<unsigned>(r.Width()), static_cast<unsigned>(r.Height()), 0, 360 * 64);
  XDrawArc(d, state_->target.drawable, state_->PenGc(pen_), r.Left, r.Top,
           static_cast<unsigned>(r.Width() - 1), static_cast<unsigned>(r.Height() - 1), 0, 360 * 64);
}

void TCanvas::Polygon(const TPoint* points, int count) {
  if (!state_ || points == nullptr || count < 2) return;
  std::vector<XPoint> xp(static_cast<size_t>(count) + 1);
  for (int i = 0; i < count; ++i)
    xp[static_cast<size_t>(i)] = XPoint{static_cast<short>(points[i].X), static_cast<short>(points[i].Y)};
  // The first point is repeated to close the outline: a triangle fills with 3 points but is
  // outlined with 4. Complex allows paths that cross themselves.
  xp[static_cast<size_t>(count)] = xp[0];
  Display* d = state_->target.display;
  XFillPolygon(d, state_->target.drawable, state_->BrushGc(brush_.Color()), xp.data(), count, Complex,
               CoordModeOrigin);
  XDrawLines(d, state_->target.drawable, state_->PenGc(pen_), xp.data(), count + 1, CoordModeOrigin);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  if (!state_ || text.empty()) return;
  TXContext& ctx = RequireXContext();
  XftFont* f = ctx.FontFor(font_);
  XftDraw* draw = state_->Draw();
  // System colours must be resolved before the channels are split, or the table index would be
  // read as red.
  const TColor rgb = ColorToRGB(font_.Color());
  // Multiplying by 257 stretches 8 bits over the full 16-bit range: 255 becomes 65535 and 0 stays
  // 0.
  XRenderColor rc{static_cast<unsigned short>(GetRValue(rgb) * 257),
                  static_cast<unsigned short>(GetGValue(rgb) * 257),
                  static_cast<unsigned short>(GetBValue(rgb) * 257), 0xFFFF};
  XftColor color{};
  if (!XftColorAllocValue(state_->target.display, state_->target.visual, state_->target.colormap, &rc,
                          &color))
    return;
  // Xft positions text by its baseline, so the ascent is added to turn the cell top into one: y 10
  // with ascent 12 draws at 22.
  XftDrawStringUtf8(draw, &color, f, x, y + f->ascent, reinterpret_cast<const FcChar8*>(text.data()),
                    static_cast<int>(text.size()));
  XftColorFree(state_->target.display, state_->target.visual, state_->target.colormap, &color);
}

void TCanvas::TextRect(const TRect& clip, int x, int y, const std::string& text) {
  if (!state_ || clip.Width() <= 0 || clip.Height() <= 0) return;
  XftDraw* draw = state_->Draw();
  XRectangle r{static_cast<short>(clip.Left), static_cast<short>(clip.Top),
               static_cast<unsigned short>(clip.Width()), static_cast<unsigned short>(clip.Height())};
  XftDrawSetClipRectangles(draw, 0, 0, &r, 1);
  TextOut(x, y, text);
  // The Xft drawable is shared by later text calls, so the clip has to be removed or it would cut
  // them too.
  XftDrawSetClip(draw, nullptr);
}

// Measuring uses the X context rather than the target, so it works before a window is attached.
// Empty text has width 0 but still the full cell height.
TSize TCanvas::TextExtent(const std::string& text) {
  TXContext& ctx = RequireXContext();
  XftFont* f = ctx.FontFor(font_);
  TSize size{0, f->ascent + f->descent};
  if (!text.empty()) {
    XGlyphInfo info{};
    XftTextExtentsUtf8(ctx.display, f, reinterpret_cast<const FcChar8*>(text.data()),
                       static_cast<int>(text.size()), &info);
    // xOff is the pen advance, not the inked width, so trailing spaces count.
    size.cx = info.xOff;
  }
  return size;
}

int TCanvas::TextAscent() { return RequireXContext().FontFor(font_)->ascent; }

}  // namespace WaterBasin
