// TCustomForm: frame and client area, placement, showing, closing and the modal loop.
#include "Forms.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "Application.h"
#include "FrameworkErrors.h"
#include "XSupport.h"

namespace WaterBasin {

// Runs a form's life from creation through placement, showing and closing to the modal loop. Width
// and Height include a nominal frame while the X window has only the size of the client area;
// Frame, ClientRect and WindowGeometry translate between the two. Close asks CloseQuery, then lets
// DoClose choose the action. For a modal form it only sets modalResult_, and ShowModal's loop asks
// the same questions itself. Release posts a message, so the object is deleted in WndProc and not
// under a running handler.
TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  // Starting hidden makes the first SetVisible(true) a real change, which places the form and
  // fires OnShow.
  visible_ = false;
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 320, 240);
}

TCustomForm::~TCustomForm() {
  // Runs OnDestroy and gives up the window while the form is still a form.
  DestroyingDuringTeardown();
  if (Application != nullptr) Application->FormDestroyed(this);
}

void TCustomForm::AfterConstruction() {
  try {
    if (onCreate_) onCreate_(this);
  } catch (...) {
    HandleDispatchException(this);
  }
}

void TCustomForm::Destroying() {
  // The test keeps OnDestroy from firing again when the form is already being destroyed.
  if (!ComponentState().Contains(csDestroying) && onDestroy_) {
    try {
      onDestroy_(this);
    } catch (...) {
      HandleDispatchException(this);
    }
  }
  TWinControl::Destroying();
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // Without this, popupParent_ would point to a deleted form.
  if (Operation == TOperation::opRemove && AComponent == popupParent_) popupParent_ = nullptr;
}

// Fixed nominal sizes, not asked from the window manager. With bsDialog a form of 320 by 240 has a
// client area of 314 by 215.
TCustomForm::TFrame TCustomForm::Frame() const {
  switch (borderStyle_) {
    case bsNone: return {0, 0, 0, 0};
    case bsSingle:
    case bsDialog: return {3, 22, 3, 3};
    case bsToolWindow: return {3, 18, 3, 3};
    case bsSizeToolWin: return {4, 19, 4, 4};
    case bsSizeable:
    default: return {4, 30, 4, 4};
  }
}

TRect TCustomForm::ClientRect() const {
  if (!IsTopLevel()) return TWinControl::ClientRect();
  const TFrame f = Frame();
  return Rect(0, 0, Width() - f.left - f.right, Height() - f.top - f.bottom);
}

TRect TCustomForm::WindowGeometry() const {
  if (!IsTopLevel()) return TWinControl::WindowGeometry();
  const TRect c = ClientRect();
  // The position is that of the outer frame, the size that of the client area.
  return Bounds(Left(), Top(), c.Width(), c.Height());
}

void TCustomForm::SetClientWidth(int value) {
  // The difference is the frame's share: under bsDialog a client width of 306 makes Width 312.
  SetWidth(value + (Width() - ClientRect().Width()));
}

void TCustomForm::SetClientHeight(int value) {
  SetHeight(value + (Height() - ClientRect().Height()));
}

void TCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (HandleAllocated() && IsTopLevel()) UpdateSizeHints();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
  if (value == borderStyle_) return;
  // The client area keeps its size; the outer size follows the frame.
  const TRect client = ClientRect();
  // The client size must be read before this line, since ClientRect depends on the style. Going
  // from bsSizeable to bsDialog, 320 by 240 has a client area of 312 by 206 and becomes 318 by
  // 231.
  borderStyle_ = value;
  const TFrame f = Frame();
  SetBounds(Left(), Top(), client.Width() + f.left + f.right, client.Height() + f.top + f.bottom);
  if (HandleAllocated()) UpdateSizeHints();
}

void TCustomForm::SetPopupParent(TCustomForm* value) {
  if (value == popupParent_) return;
  if (popupParent_ != nullptr) RemoveFreeNotification(popupParent_);
  popupParent_ = value;
  // Registering lets Notification clear the pointer when the parent is removed; the old parent was
  // unregistered above.
  if (popupParent_ != nullptr) FreeNotification(popupParent_);
  if (HandleAllocated()) {
    Display* d = XDisplay();
    if (popupParent_ != nullptr && popupParent_->HandleAllocated())
      XSetTransientForHint(d, Handle(), popupParent_->Handle());
    else
      XDeleteProperty(d, Handle(), RequireXContext().atoms.WM_TRANSIENT_FOR);
  }
}

void TCustomForm::PlaceOnShow() {
  // Only the first show places the form; later ones leave it where it was moved.
  if (placed_ || !IsTopLevel()) return;
  placed_ = true;
  TRect area;
  switch (position_) {
    case poScreenCenter: {
      TXContext& ctx = RequireXContext();
      area = Rect(0, 0, DisplayWidth(ctx.display, ctx.screen), DisplayHeight(ctx.display, ctx.screen));
      break;
    }
    case poMainFormCenter:
    case poOwnerFormCenter: {
      // An owner that is not a form gives null here, and the main form is tried instead.
      TCustomForm* over = position_ == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner()) : nullptr;
      if (over == nullptr && Application != nullptr) over = Application->MainForm();
      // A hidden main form, or this form being the main form, gives nothing to centre over, so the
      // screen is used.
      if (over == nullptr || over == this || !over->Visible()) {
        TXContext& ctx = RequireXContext();
        area = Rect(0, 0, DisplayWidth(ctx.display, ctx.screen), DisplayHeight(ctx.display, ctx.screen));
      } else {
        area = over->BoundsRect();
      }
      break;
    }
    default: return;
  }
  // On a screen 1920 wide a form of 320 gets Left (1920 - 320) / 2 = 800.
  SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(),
            Height());
}

void TCustomForm::SetVisible(bool value) {
  // Placed before the base class shows it, so the window does not appear elsewhere first.
  if (value && !Visible()) PlaceOnShow();
  const bool wasVisible = Visible();
  TWinControl::SetVisible(value);
  if (value && !wasVisible && onShow_) onShow_(this);
}

void TCustomForm::Show() {
  SetVisible(true);
  // Outside the visibility test, so calling Show on a form that is already visible still brings it
  // to the front.
  if (HandleAllocated() && IsTopLevel()) XRaiseWindow(XDisplay(), Handle());
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (onCloseQuery_) onCloseQuery_(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (onClose_) onClose_(this, Action);
}

void TCustomForm::Close() {
  // Only the result is set; CloseQuery and OnClose are asked once, by the loop in ShowModal.
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // For the main form every action but caNone ends the program, whatever OnClose chose.
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caFree: Release(); break;
    case caMinimize:
      if (HandleAllocated()) XIconifyWindow(XDisplay(), Handle(), RequireXContext().screen);
      break;
    default: break;
  }
}

void TCustomForm::Release() { PostMessage(Handle(), CM_RELEASE, 0, 0); }

void TCustomForm::WndProc(TMessage& Message) {
  if (Message.Msg == CM_RELEASE) {
    // Nothing of this object may be touched after this line.
    delete this;
    return;
  }
  TWinControl::WndProc(Message);
}

TModalResult TCustomForm::ShowModal() {
  if (Application == nullptr) throw EInvalidOperation("Cannot show a modal form without an application");
  if (Visible() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
  struct TModalScope {
    TCustomForm* form;
    explicit TModalScope(TCustomForm* f) : form(f) {
      form->modal_ = true;
      Application->BeginModal(form);
    }
    // Runs on a normal end and when a handler throws. An exception leaving a destructor would end
    // the program, so those from Hide are dropped.
    ~TModalScope() {
      Application->EndModal(form);
      form->modal_ = false;
      try {
        form->Hide();
      } catch (...) {
      }
    }
  };
  // A result left from an earlier run would end the loop after its first message.
  modalResult_ = mrNone;
  if (popupParent_ == nullptr) {
    // Looked up before TModalScope registers this form, so it finds the box already open and a
    // nested box stacks above that one.
    TCustomForm* above = Application->ModalForm();
    if (above == nullptr) above = Application->MainForm();
    if (above != nullptr && above != this && above->HandleAllocated()) SetPopupParent(above);
  }
  TModalScope scope(this);
  Show();
  for (;;) {
    Application->HandleMessage();
    // Termination overrides any result and leaves the loop without asking CloseQuery, so a form
    // cannot hold up the exit.
    if (Application->Terminated()) {
      modalResult_ = mrCancel;
    } else if (modalResult_ != mrNone) {
      // The form may refuse to close; then the loop goes on.
      if (!CloseQuery()) {
        modalResult_ = mrNone;
      } else {
        TCloseAction action = caHide;
        DoClose(action);
        // caNone keeps the form open. The other actions merely end the loop: the scope hides the
        // form, and even caFree does not delete it here.
        if (action == caNone) modalResult_ = mrNone;
      }
    }
    if (modalResult_ != mrNone) break;
  }
  return modalResult_;
}

}  // namespace WaterBasin
