// The push button: its raised frame, caption and click.
#include "StdCtrls.h"

#include "ExtCtrls.h"
#include "Forms.h"

namespace WaterBasin {

// Follows the left mouse button from press to release and draws the button raised or sunken to
// match. MouseDown sets held_ and pressed_, MouseMove keeps pressed_ in step with the pointer
// while held_ lasts, and MouseUp clears both. Changes to this state ask for a repaint, and Paint
// reads the fields when it comes.
TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks});
  SetBounds(0, 0, 75, 25);
}

void TButton::SetDefault(bool value) {
  if (value == default_) return;
  default_ = value;
  Invalidate();
}

void TButton::Click() {
  // The form's result is set before the inherited Click, so whatever that call runs finds it in
  // place.
  if (TCustomForm* form = GetParentForm(this); form != nullptr && modalResult_ != 0)
    form->SetModalResult(modalResult_);
  TWinControl::Click();
}

void TButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    held_ = true;
    pressed_ = true;
    Invalidate();
  }
  TWinControl::MouseDown(Button, Shift, X, Y);
}

void TButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && held_) {
    held_ = false;
    pressed_ = false;
    Invalidate();
  }
  TWinControl::MouseUp(Button, Shift, X, Y);
}

void TButton::MouseMove(TShiftState Shift, int X, int Y) {
  if (held_) {
    const bool over = ClientRect().Contains(TPoint{X, Y});
    if (over != pressed_) {
      pressed_ = over;
      Invalidate();
    }
  }
  TWinControl::MouseMove(Shift, X, Y);
}

void TButton::Paint() {
  TCanvas* canvas = Canvas();
  TRect r = ClientRect();
  if (default_) {
    canvas->Brush()->SetColor(clWindowFrame);
    canvas->FrameRect(r);
    r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  }
  if (pressed_) {
    Frame3D(canvas, r, clBtnShadow, clBtnShadow, 1);
  } else {
    Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
    Frame3D(canvas, r, cl3DLight, clBtnShadow, 1);
  }
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(r);
  canvas->Font()->Assign(Font());
  const TSize extent = canvas->TextExtent(Caption());
  const int shift = pressed_ ? 1 : 0;
  // Centres the caption in what the frames leave: with r from 2 to 73 and a caption 31 wide, x is
  // (75 - 31) / 2 = 22, or 23 while pressed.
  const int x = (r.Left + r.Right - extent.cx) / 2 + shift;
  const int y = (r.Top + r.Bottom - extent.cy) / 2 + shift;
  canvas->TextRect(r, x, y, Caption());
}

}  // namespace WaterBasin
