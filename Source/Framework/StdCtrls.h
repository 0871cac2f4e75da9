// Push buttons.
#pragma once

#include "Controls.h"

namespace WaterBasin {

// A push button drawn with a classic raised frame, two pixels of light over dark (sunken
// while held down). A click sets the parent form's ModalResult to the button's ModalResult (when not
// mrNone) and fires OnClick. The default button wears an extra dark frame.
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* AOwner);

  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }

  void Click() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;

private:
  int modalResult_ = 0;
  bool default_ = false;
  bool cancel_ = false;
  bool held_ = false;     // left button went down on the button and is still down
  bool pressed_ = false;  // drawn sunken: held and the pointer is over it
};

}  // namespace WaterBasin
