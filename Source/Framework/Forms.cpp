#include "Forms.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "Application.h"
#include "FrameworkErrors.h"
#include "XErrorTrap.h"
#include "XOwners.h"
#include "XSupport.h"

namespace WaterBasin {


TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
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
  if (Operation == TOperation::opRemove && AComponent == popupParent_) popupParent_ = nullptr;
}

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
  return Bounds(Left(), Top(), c.Width(), c.Height());
}

void TCustomForm::SetClientWidth(int value) {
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
  borderStyle_ = value;
  const TFrame f = Frame();
  SetBounds(Left(), Top(), client.Width() + f.left + f.right, client.Height() + f.top + f.bottom);
  if (HandleAllocated()) UpdateSizeHints();
}

void TCustomForm::SetPopupParent(TCustomForm* value) {
  if (value == popupParent_) return;
  if (popupParent_ != nullptr) RemoveFreeNotification(popupParent_);
  popupParent_ = value;
  if (popupParent_ != nullptr) FreeNotification(popupParent_);
  if (HandleAllocated()) {
    Display* d = XDisplay();
    if (popupParent_ != nullptr && popupParent_->HandleAllocated())
      XSetTransientForHint(d, Handle(), popupParent_->Handle());
    else
      XDeleteProperty(d, Handle(), RequireXContext().atoms.WM_TRANSIENT_FOR);
  }
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  if (winClassName_.empty()) winClassName_ = ClassName();
  Params.WinClassName = winClassName_;
}

void TCustomForm::WindowCreated() {
  if (!IsTopLevel()) return;
  TXContext& ctx = RequireXContext();
  const Window w = Handle();

  Atom protocols[] = {ctx.atoms.WM_DELETE_WINDOW};
  XSetWMProtocols(ctx.display, w, protocols, 1);

  std::string resName = Application != nullptr ? Application->Title() : std::string("application");
  XClassHint classHint{};
  classHint.res_name = resName.data();
  classHint.res_class = winClassName_.data();
  XSetClassHint(ctx.display, w, &classHint);

  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(ctx.display, w, &hints);

  const long pid = static_cast<long>(getpid());
  XChangeProperty(ctx.display, w, ctx.atoms.NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const Atom type = (borderStyle_ == bsDialog || popupParent_ != nullptr) ? ctx.atoms.NET_WM_WINDOW_TYPE_DIALOG
                                                                           : ctx.atoms.NET_WM_WINDOW_TYPE_NORMAL;
  XChangeProperty(ctx.display, w, ctx.atoms.NET_WM_WINDOW_TYPE, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  if (popupParent_ != nullptr && popupParent_->HandleAllocated())
    XSetTransientForHint(ctx.display, w, popupParent_->Handle());
  UpdateSizeHints();
  UpdateTitle();
}

void TCustomForm::UpdateSizeHints() {
  if (!HandleAllocated() || !IsTopLevel()) return;
  const TRect g = WindowGeometry();
  const TXMemory<XSizeHints> owner(XAllocSizeHints());
  if (owner == nullptr) throw std::bad_alloc();
  XSizeHints* hints = owner.get();
  hints->flags = USPosition | PPosition | USSize | PSize | PWinGravity;
  hints->x = g.Left;
  hints->y = g.Top;
  hints->width = g.Width() < 1 ? 1 : g.Width();
  hints->height = g.Height() < 1 ? 1 : g.Height();
  hints->win_gravity = NorthWestGravity;
  if (borderStyle_ == bsSingle || borderStyle_ == bsDialog || borderStyle_ == bsToolWindow) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = hints->width;
    hints->min_height = hints->max_height = hints->height;
  }
  XSetWMNormalHints(XDisplay(), Handle(), hints);
}

void TCustomForm::UpdateTitle() {
  if (!HandleAllocated() || !IsTopLevel()) return;
  TXContext& ctx = RequireXContext();
  const Window w = Handle();
  const std::string& title = Caption();
  XChangeProperty(ctx.display, w, ctx.atoms.NET_WM_NAME, ctx.atoms.UTF8_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  // WM_NAME for older window managers: the standard text encoding when every character
  // converts, UTF-8 otherwise.
  std::string copy = title;
  char* list[] = {copy.data()};
  XTextProperty text{};
  const int converted = Xutf8TextListToTextProperty(ctx.display, list, 1, XStdICCTextStyle, &text);
  const TXMemory<unsigned char> value(text.value);
  if (converted == Success) {
    XSetWMName(ctx.display, w, &text);
  } else {
    XChangeProperty(ctx.display, w, XA_WM_NAME, ctx.atoms.UTF8_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  }
}

void TCustomForm::CaptionChanged() {
  UpdateTitle();
  TWinControl::CaptionChanged();
}

void TCustomForm::PlaceOnShow() {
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
      TCustomForm* over = position_ == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner()) : nullptr;
      if (over == nullptr && Application != nullptr) over = Application->MainForm();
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
  SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(),
            Height());
}

void TCustomForm::SetVisible(bool value) {
  if (value && !Visible()) PlaceOnShow();
  const bool wasVisible = Visible();
  TWinControl::SetVisible(value);
  if (value && !wasVisible && onShow_) onShow_(this);
}

void TCustomForm::Show() {
  SetVisible(true);
  if (HandleAllocated() && IsTopLevel()) XRaiseWindow(XDisplay(), Handle());
}

void TCustomForm::ShowWindowState(bool show) {
  if (!IsTopLevel()) {
    TWinControl::ShowWindowState(show);
    return;
  }
  TXContext& ctx = RequireXContext();
  if (show) {
    focusOnMap_ = true;
    XMapRaised(ctx.display, Handle());
  } else {
    focusOnMap_ = false;
    XWithdrawWindow(ctx.display, Handle(), ctx.screen);
  }
}

void TCustomForm::XEventReceived(const XEvent& event) {
  if (IsTopLevel()) {
    if (event.type == ClientMessage) {
      TXContext& ctx = RequireXContext();
      if (event.xclient.message_type == ctx.atoms.WM_PROTOCOLS &&
          static_cast<Atom>(event.xclient.data.l[0]) == ctx.atoms.WM_DELETE_WINDOW) {
        // While another form is modal this one cannot be closed.
        TCustomForm* modal = Application != nullptr ? Application->ModalForm() : nullptr;
        if (modal == nullptr || modal == this) Close();
      }
      return;
    }
    if (event.type == MapNotify && focusOnMap_) {
      focusOnMap_ = false;
      // Without a window manager nobody else gives a new window the keyboard. The request
      // may fail if the window went away meanwhile; that is not an error.
      TXContext& ctx = RequireXContext();
      TXErrorTrap trap(ctx.display);
      XSetInputFocus(ctx.display, Handle(), RevertToParent, CurrentTime);
    }
  }
  TWinControl::XEventReceived(event);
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
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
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
    ~TModalScope() {
      Application->EndModal(form);
      form->modal_ = false;
      try {
        form->Hide();
      } catch (...) {
      }
    }
  };
  modalResult_ = mrNone;
  if (popupParent_ == nullptr) {
    TCustomForm* above = Application->ModalForm();
    if (above == nullptr) above = Application->MainForm();
    if (above != nullptr && above != this && above->HandleAllocated()) SetPopupParent(above);
  }
  TModalScope scope(this);
  Show();
  for (;;) {
    Application->HandleMessage();
    if (Application->Terminated()) {
      modalResult_ = mrCancel;
    } else if (modalResult_ != mrNone) {
      // The form may refuse to close; then the loop goes on.
      if (!CloseQuery()) {
        modalResult_ = mrNone;
      } else {
        TCloseAction action = caHide;
        DoClose(action);
        if (action == caNone) modalResult_ = mrNone;
      }
    }
    if (modalResult_ != mrNone) break;
  }
  return modalResult_;
}

}  // namespace WaterBasin
