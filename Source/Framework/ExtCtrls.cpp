// The panel (bevels and a centred caption) and the timer.
#include "ExtCtrls.h"

#include "FrameworkErrors.h"

namespace WaterBasin {

// Draws bevelled panels and drives timers through a window. A panel is painted from the outside
// in: each Frame3D call shrinks the same rectangle, so outer bevel, border, inner bevel and fill
// follow without overlapping. The panel's setters only store a changed value and invalidate.
// TTimer's setters all lead to UpdateTimer, which stops the window timer and starts it again if it
// is wanted; its WM_TIMER messages come back through WndProc to Timer.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
  TBrush* brush = canvas->Brush();
  const TColor saved = brush->Color();
  // Stops early once the rectangle is used up: a height of 5 takes three frames (5, 3, 1),
  // whatever larger width is asked for.
  for (; width > 0 && rect.Width() > 0 && rect.Height() > 0; --width) {
    const TRect& r = rect;
    // Top and left edges; the top-right and bottom-left corner pixels belong to the bottom
    // colour, so that the two colours meet on the diagonal.
    brush->SetColor(topColor);
    canvas->FillRect(Rect(r.Left, r.Top, r.Right - 1, r.Top + 1));
    canvas->FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom - 1));
    brush->SetColor(bottomColor);
    canvas->FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
    canvas->FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
    rect = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  }
  brush->SetColor(saved);
}

// ==== TCustomPanel ====

TCustomPanel::TCustomPanel(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks});
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
  if (value == bevelInner_) return;
  bevelInner_ = value;
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
  if (value == bevelOuter_) return;
  bevelOuter_ = value;
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int value) {
  // A bevel is switched off with bvNone, not with a width of 0.
  if (value < 1) value = 1;
  if (value == bevelWidth_) return;
  bevelWidth_ = value;
  Invalidate();
}

void TCustomPanel::SetBorderWidth(int value) {
  if (value < 0) value = 0;
  if (value == borderWidth_) return;
  borderWidth_ = value;
  Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Invalidate();
}

void TCustomPanel::Paint() {
  TCanvas* canvas = Canvas();
  TRect r = ClientRect();
  auto bevelColors = [](TBevelCut cut, TColor& top, TColor& bottom) {
    // Only bvLowered swaps the colours; bvRaised and bvSpace are both drawn light over dark.
    top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
  };
  TColor top = clBtnHighlight;
  TColor bottom = clBtnShadow;
  if (bevelOuter_ != bvNone) {
    bevelColors(bevelOuter_, top, bottom);
    Frame3D(canvas, r, top, bottom, bevelWidth_);
  }
  // The border is a frame in the panel's own colour, which sets the inner bevel apart from the
  // outer one.
  Frame3D(canvas, r, Color(), Color(), borderWidth_);
  if (bevelInner_ != bvNone) {
    bevelColors(bevelInner_, top, bottom);
    Frame3D(canvas, r, top, bottom, bevelWidth_);
  }
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(r);
  if (Caption().empty()) return;
  canvas->Font()->Assign(Font());
  // One line, centred vertically on the area inside the bevels, aligned horizontally.
  const TSize extent = canvas->TextExtent(Caption());
  const int fontHeight = canvas->TextHeight("W");
  // Uses the font height, so the text does not move with the letters in the caption: between 1 and
  // 40 a height of 16 gives (41 - 16) / 2 = 12.
  const int textTop = ((r.Bottom + r.Top) - fontHeight) / 2;
  int x = r.Left;
  switch (alignment_) {
    case taCenter: x = (r.Left + r.Right - extent.cx) / 2; break;
    case taRightJustify: x = r.Right - extent.cx; break;
    default: break;
  }
  canvas->TextRect(Rect(r.Left, textTop, r.Right, textTop + fontHeight), x, textTop, Caption());
}

// ==== TTimer ====

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  // The callback holds this, so the window must not outlive the timer object.
  handle_ = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

TTimer::~TTimer() {
  KillTimer(handle_, 1);
  DeallocateHWnd(handle_);
}

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned value) {
  if (value == interval_) return;
  interval_ = value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent value) {
  onTimer_ = std::move(value);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  // Stopping first means that each change also begins a new full interval.
  KillTimer(handle_, 1);
  // Enabled is true and the interval 1000 from the start, so assigning OnTimer is enough to set a
  // new timer going.
  if (interval_ != 0 && enabled_ && onTimer_)
    if (SetTimer(handle_, 1, interval_) == 0) throw EOutOfResources("Not enough timers available");
}

void TTimer::WndProc(TMessage& Message) {
  if (Message.Msg != WM_TIMER) return;
  // The exception is handled here so that it does not travel on into the message dispatch.
  try {
    Timer();
  } catch (...) {
    HandleDispatchException(this);
  }
}

void TTimer::Timer() {
  if (onTimer_) onTimer_(this);
}

}  // namespace WaterBasin
