// A form's top-level X window: window-manager hints and protocols, title, mapping and focus.
#include "Forms.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <new>
#include <string>

#include "Application.h"
#include "XErrorTrap.h"
#include "XOwners.h"
#include "XSupport.h"

namespace WaterBasin {

// Ties a top-level form to the X window manager. CreateParams settles the class name;
// WindowCreated then publishes it with the close protocol, hints, window type, size and title.
// UpdateSizeHints and UpdateTitle run again when bounds or caption change. In the other direction,
// XEventReceived turns a close request into Close and takes the keyboard focus after mapping,
// while WindowLost deals with a window that is gone. Forms that are not top-level are left to
// TWinControl.
void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  if (winClassName_.empty()) winClassName_ = ClassName();
  Params.WinClassName = winClassName_;
}

void TCustomForm::WindowCreated() {
  if (!IsTopLevel()) return;
  TXContext& ctx = RequireXContext();
  const Window w = Handle();

  // With this protocol set, the window manager asks by a client message, which XEventReceived
  // answers, instead of cutting the connection to the program.
  Atom protocols[] = {ctx.atoms.WM_DELETE_WINDOW};
  XSetWMProtocols(ctx.display, w, protocols, 1);

  // XClassHint wants writable char pointers, so the title is held in a local string that lives
  // until the call is done.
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

  // Xlib reads format 32 properties as an array of long, even where long has 64 bits; passing the
  // address of an int would be wrong.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(ctx.display, w, ctx.atoms.NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const Atom type = (borderStyle_ == bsDialog || popupParent_ != nullptr) ? ctx.atoms.NET_WM_WINDOW_TYPE_DIALOG
                                                                           : ctx.atoms.NET_WM_WINDOW_TYPE_NORMAL;
  XChangeProperty(ctx.display, w, ctx.atoms.NET_WM_WINDOW_TYPE, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  // Catches up on a popup parent set before this window existed, when SetPopupParent could only
  // store it.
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
  // Claiming both user and program position asks the window manager to keep the given place rather
  // than choose one.
  hints->flags = USPosition | PPosition | USSize | PSize | PWinGravity;
  hints->x = g.Left;
  hints->y = g.Top;
  // X does not allow windows of zero width or height.
  hints->width = g.Width() < 1 ? 1 : g.Width();
  hints->height = g.Height() < 1 ? 1 : g.Height();
  // With this gravity the position refers to the outer corner of the window manager's frame, not
  // to the client area.
  hints->win_gravity = NorthWestGravity;
  if (borderStyle_ == bsSingle || borderStyle_ == bsDialog || borderStyle_ == bsToolWindow) {
    hints->flags |= PMinSize | PMaxSize;
    // Equal minimum and maximum sizes keep the user from resizing the window.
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
  // Takes over the converted text at once, so it is released on both paths below.
  const TXMemory<unsigned char> value(text.value);
  // A positive result counts characters that could not be converted and a negative one is an
  // error; both lead to the UTF-8 form.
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

void TCustomForm::ShowWindowState(bool show) {
  if (!IsTopLevel()) {
    TWinControl::ShowWindowState(show);
    return;
  }
  TXContext& ctx = RequireXContext();
  if (show) {
    // X rejects setting the focus to a window that is not viewable, so the wish is only noted here
    // and carried out at MapNotify.
    focusOnMap_ = true;
    XMapRaised(ctx.display, Handle());
  } else {
    focusOnMap_ = false;
    // Withdrawing, unlike plain unmapping, also tells the window manager to let go of the window
    // when it is iconified.
    XWithdrawWindow(ctx.display, Handle(), ctx.screen);
  }
}

void TCustomForm::WindowLost() {
  // Read before the base class call, which may change the handle.
  const bool topLevelWindow = IsTopLevel() && HandleAllocated();
  TWinControl::WindowLost();
  if (!topLevelWindow) return;
  // The result makes the loop in ShowModal take notice; hiding is left to its scope.
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  if (Application != nullptr && Application->MainForm() == this) {
    // CloseQuery may refuse, but the window is already gone, so the program is ended either way.
    Close();
    Application->Terminate();
    return;
  }
  Hide();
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
      // Client messages end here, whether or not they were a close request.
      return;
    }
    if (event.type == MapNotify && focusOnMap_) {
      // Cleared so that one show takes the focus once, and a later map, such as a return from the
      // icon, does not take it again.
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

}  // namespace WaterBasin
