// TWinControl's X window: creation, destruction, geometry, mapping, background and paint requests.
#include "Controls.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FrameworkErrors.h"
#include "MessageQueue.h"
#include "WindowDestroyNotice.h"
#include "XErrorTrap.h"
#include "XOwners.h"
#include "XSupport.h"

namespace WaterBasin {

namespace {

// Ties a control to its X window: makes the window on demand, keeps its geometry, visibility and
// background in step with the control, and takes it down again. Creation goes through
// CreateHandle, which sees to the parent's window first, to CreateWnd, which also makes the
// windows of visible children. Teardown goes through DestroyHandle to DestroyWnd, which sends
// WM_DESTROY down the tree, drops the client's records with ForgetWindow and then destroys the X
// window. The shared state is handle_, where zero means that the control has no window.
Visual* VisualFromId(TXContext& ctx, unsigned long id, int* depth) {
  XVisualInfo tmpl{};
  tmpl.visualid = id;
  int count = 0;
  const TXMemory<XVisualInfo> info(XGetVisualInfo(ctx.display, VisualIDMask, &tmpl, &count));
  if (info == nullptr || count == 0) return nullptr;
  if (depth != nullptr && *depth == 0) *depth = info.get()[0].depth;
  return info.get()[0].visual;
}

// X refuses a window of zero width or height, so a control 0 pixels wide gets a window 1 pixel
// wide.
int ClampSize(int v) { return v < 1 ? 1 : v; }

}  // namespace

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Marks this control and what it owns as being destroyed; owned controls and this one
  // give up their windows while their objects are still whole.
  DestroyingDuringTeardown();
  ReleaseWindow();
  // ReleaseWindow returns early when there is no window, so a queued paint holding this pointer is
  // cancelled here as well.
  TMessageQueue::Instance().CancelPaint(this);
  // A parent frees its child controls.
  std::vector<TControl*> children;
  // The list is emptied before any child is deleted, so nothing a child's destructor does to
  // controls_ can disturb this loop.
  children.swap(controls_);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->parent_ = nullptr;
    delete *it;
  }
}

void TWinControl::Destroying() {
  // Read before the inherited call, so that the window is released just on the call that starts
  // the destruction.
  const bool first = !ComponentState().Contains(csDestroying);
  TControl::Destroying();
  if (first) ReleaseWindow();
}

// Tries up to three ways in turn and tests handle_ after each: DestroyHandle, then the base
// DestroyWnd called by name to pass over overrides, then dropping the records and the window
// directly.
void TWinControl::ReleaseWindow() noexcept {
  if (handle_ == 0) return;
  RunTeardownStep(this, [this] { DestroyHandle(); });
  // An override that failed before the base destruction: the base destruction still runs.
  if (handle_ != 0) RunTeardownStep(this, [this] { TWinControl::DestroyWnd(); });
  if (handle_ == 0) return;
  // Last resort: the window goes without its messages.
  Display* display = canvasTarget_ ? canvasTarget_->display : nullptr;
  // The id and the display are copied first, because ForgetWindow clears both handle_ and
  // canvasTarget_.
  const Window window = handle_;
  const bool open = IsOpenXDisplay(display);
  ForgetWindow(open);
  if (open) XDestroyWindow(display, window);
}

Display* TWinControl::XDisplay() { return RequireXContext().display; }

HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

void TWinControl::HandleNeeded() {
  if (handle_ == 0) CreateHandle();
}

void TWinControl::CreateHandle() {
  if (handle_ != 0) return;
  if (!IsTopLevel()) {
    if (Parent() == nullptr)
      throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    Parent()->HandleNeeded();  // creates this control's window too when it is visible
    // Still zero when this control is hidden or the parent already had its window; then it is made
    // below.
    if (handle_ != 0) return;
  }
  CreateWnd();
}

void TWinControl::CreateParams(TCreateParams& Params) {
  const TRect g = WindowGeometry();
  Params.Caption = Caption();
  Params.X = g.Left;
  Params.Y = g.Top;
  Params.Width = ClampSize(g.Width());
  Params.Height = ClampSize(g.Height());
  // Zero stands for the root window in CreateWnd. The parent's handle_ can be read directly
  // because CreateHandle has already made that window.
  Params.WndParent = (IsTopLevel() || Parent() == nullptr) ? 0 : Parent()->handle_;
  Params.Color = Color();
  Params.Opaque = ControlStyle().Contains(csOpaque);
}

void TWinControl::CreateWnd() {
  TXContext& ctx = RequireXContext();
  TCreateParams p;
  CreateParams(p);

  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;
  if (p.VisualID != 0) {
    depth = p.Depth;
    // A depth of 0 is filled in from the visual; one set by CreateParams is kept.
    visual = VisualFromId(ctx, p.VisualID, &depth);
    if (visual == nullptr) throw EOSError("cannot create the window: no visual with id " + std::to_string(p.VisualID));
    colormap = p.Colormap;
  } else {
    // The parent's visual (the screen's for a top-level window).
    TCanvas::TTarget inherit{ctx.display, 0, ctx.visual, ctx.colormap, ctx.depth};
    if (p.WndParent != 0)
      if (TWinControl* pc = TMessageQueue::Instance().FindControl(p.WndParent))
        if (pc->canvasTarget_) inherit = *pc->canvasTarget_;
    visual = inherit.visual;
    depth = inherit.depth;
    colormap = inherit.colormap;
  }
  unsigned long ownColormap = 0;
  // A visual given without a colormap gets one here. It is recorded as the window's own, so that
  // teardown frees it but leaves inherited colormaps alone.
  if (colormap == 0) {
    colormap = XCreateColormap(ctx.display, ctx.root, visual, AllocNone);
    ownColormap = colormap;
  }

  XSetWindowAttributes a{};
  // Border pixel and colormap are given even though the border is 0 wide: X rejects a window whose
  // visual or depth differs from its parent's when they are left to their defaults.
  unsigned long mask = CWEventMask | CWBorderPixel | CWColormap;
  a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                 PointerMotionMask | EnterWindowMask | LeaveWindowMask;
  // X passes key events that a child window does not select up to its ancestors, so selecting them
  // on the top-level window is enough.
  if (IsTopLevel()) a.event_mask |= KeyPressMask | KeyReleaseMask | FocusChangeMask;
  a.border_pixel = 0;
  a.colormap = colormap;
  if (p.Opaque) {
    // Without a background the server does not clear exposed areas, and the gravity keeps the old
    // pixels on a resize, which avoids flicker in a control that paints its whole area.
    a.background_pixmap = None;
    a.bit_gravity = NorthWestGravity;
    mask |= CWBackPixmap | CWBitGravity;
  } else {
    a.background_pixel = ctx.Pixel(p.Color, visual, colormap);
    mask |= CWBackPixel;
  }

  // XCreateWindow returns an id before the server has answered, so a nonzero window does not prove
  // success; the trap decides.
  TXErrorTrap trap(ctx.display);
  const Window parentWindow = p.WndParent != 0 ? p.WndParent : ctx.root;
  const Window window =
      XCreateWindow(ctx.display, parentWindow, p.X, p.Y, static_cast<unsigned>(ClampSize(p.Width)),
                    static_cast<unsigned>(ClampSize(p.Height)), 0, depth, InputOutput, visual, mask, &a);
  if (trap.Check()) {
    const std::string text = trap.Text();
    if (window != 0) XDestroyWindow(ctx.display, window);
    if (ownColormap != 0) XFreeColormap(ctx.display, ownColormap);
    throw EOSError("cannot create the window: " + text);
  }

  handle_ = window;
  ownColormap_ = ownColormap;
  mapped_ = false;
  originKnown_ = false;
  reparented_ = false;
  canvasTarget_ = std::make_unique<TCanvas::TTarget>(
      TCanvas::TTarget{ctx.display, window, visual, colormap, depth});
  canvas_.AttachTarget(*canvasTarget_);
  // Registered before the children are created, because each child's CreateWnd looks its parent up
  // by window to inherit the visual.
  TMessageQueue::Instance().RegisterWindow(handle_, this);
  WindowCreated();
  // With handle_ set, a child's call to HandleNeeded on this control returns at once instead of
  // starting creation again. Children are made before this window is mapped, so they appear
  // together with it.
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr && w->Visible()) w->CreateHandle();
  if (Visible()) ShowWindowState(true);
}

void TWinControl::ShowWindowState(bool show) {
  if (handle_ == 0) return;
  if (show)
    XMapWindow(XDisplay(), handle_);
  else
    XUnmapWindow(XDisplay(), handle_);
}

void TWinControl::DestroyHandle() {
  if (handle_ != 0) DestroyWnd();
}

// Destroying the window takes the descendants' windows too; CreateWnd makes those of visible
// children again. A hidden control stays without a window until one is needed.
void TWinControl::RecreateWnd() {
  if (handle_ == 0) return;
  DestroyHandle();
  if (Visible() && (IsTopLevel() || (Parent() != nullptr && Parent()->HandleAllocated())))
    CreateHandle();
}

// A parent hears before its children, and the records are dropped only afterwards, so handlers
// still find their windows.
void TWinControl::SendDestroyMessages() {
  if (handle_ == 0) return;
  // Every window gets its message, whatever an earlier handler did.
  RunTeardownStep(this, [this] { Perform(WM_DESTROY, 0, 0); });
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->SendDestroyMessages();
}

// Clears the client's records of this window and its descendants, children first, without
// destroying the window itself. With releaseX false the canvas only forgets its target, since
// nothing can be sent on a closed connection.
void TWinControl::ForgetWindow(bool releaseX) noexcept {
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->ForgetWindow(releaseX);
  if (handle_ == 0) return;
  if (releaseX)
    canvas_.DetachTarget();
  else
    canvas_.ForgetTarget();
  canvasTarget_.reset();
  ownColormap_ = 0;
  TMessageQueue::Instance().UnregisterWindow(handle_);
  TMessageQueue::Instance().CancelPaint(this);
  handle_ = 0;
  mapped_ = false;
  originKnown_ = false;
}

void TWinControl::DestroyWnd() {
  if (handle_ == 0) return;
  Display* display = canvasTarget_ ? canvasTarget_->display : nullptr;
  if (!IsOpenXDisplay(display)) {
    // The connection is closed: the server destroyed the windows and colormaps with it.
    ForgetWindow(false);
    return;
  }
  // Kept for the request below, and to notice a WM_DESTROY handler that destroyed this window or
  // replaced it with another.
  const Window window = handle_;
  WindowDestroyNotice::NotifyDestroying(display, window);
  SendDestroyMessages();
  if (handle_ != window) return;  // a handler already destroyed it
  // Colormaps made for this window and its descendants go after the windows.
  std::vector<unsigned long> colormaps;
  std::vector<TWinControl*> stack{this};
  while (!stack.empty()) {
    TWinControl* w = stack.back();
    stack.pop_back();
    if (w->ownColormap_ != 0) colormaps.push_back(w->ownColormap_);
    w->ownColormap_ = 0;
    for (TControl* c : w->controls_)
      if (auto* cw = dynamic_cast<TWinControl*>(c)) stack.push_back(cw);
  }
  // The records go while the X window still exists. One XDestroyWindow is then enough, as the
  // server destroys the subwindows with it.
  ForgetWindow();
  XDestroyWindow(display, window);
  for (unsigned long cm : colormaps) XFreeColormap(display, cm);
}

// Cleans up after a window that is already gone, so no XDestroyWindow is sent. It walks a copy of
// controls_ because a WM_DESTROY handler may change the list.
void TWinControl::WindowLost() {
  for (TControl* c : std::vector<TControl*>(controls_))
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->WindowLost();
  if (handle_ == 0) return;
  RunTeardownStep(this, [this] { Perform(WM_DESTROY, 0, 0); });
  if (handle_ == 0) return;  // a handler dealt with it
  Display* display = canvasTarget_ ? canvasTarget_->display : nullptr;
  if (!IsOpenXDisplay(display)) {
    ForgetWindow(false);
    return;
  }
  // What the client made for the window (drawing state, a colormap) is released; requests on
  // resources that went with the window only give errors, which the trap takes.
  TXErrorTrap trap(display);
  const unsigned long colormap = ownColormap_;
  ForgetWindow();
  if (colormap != 0) XFreeColormap(display, colormap);
}

// A child counts as showing when it and its ancestors are visible and have windows, up to the
// top-level control, where mapped_ decides.
bool TWinControl::Showing() const {
  if (!Visible() || handle_ == 0) return false;
  if (IsTopLevel()) return mapped_;
  return Parent() != nullptr && Parent()->Showing();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == Left() && ATop == Top() && AWidth == Width() && AHeight == Height()) return;
  const bool sized = AWidth != Width() || AHeight != Height();
  left_ = ALeft;
  top_ = ATop;
  width_ = AWidth;
  height_ = AHeight;
  if (handle_ != 0) {
    const TRect g = WindowGeometry();
    XMoveResizeWindow(XDisplay(), handle_, g.Left, g.Top, static_cast<unsigned>(ClampSize(g.Width())),
                      static_cast<unsigned>(ClampSize(g.Height())));
  }
  // A pure move leaves the contents as they are, so only a new size lays out the children and
  // repaints.
  if (sized) {
    Realign();
    if (handle_ != 0) {
      SendSize();
      Invalidate();
    }
  }
  RequestAlign();
}

void TWinControl::SendSize() {
  // Negative sizes are raised to 0 before the cast, as -1 would turn into 65535 in a WORD.
  Perform(WM_SIZE, SIZE_RESTORED,
          MakeLParam(static_cast<WORD>(std::max(0, ClientWidth())), static_cast<WORD>(std::max(0, ClientHeight()))));
}

void TWinControl::WindowResized(int clientWidth, int clientHeight) {
  const TRect g = WindowGeometry();
  // Stops the echo of a resize that SetBounds asked for and has already handled. Clamped sizes are
  // compared, so a control of width 0 with a window 1 pixel wide counts as unchanged.
  if (ClampSize(g.Width()) == clientWidth && ClampSize(g.Height()) == clientHeight) return;
  // The difference is added because the control's width may not equal its window's: with width_
  // 104, a window width of 100 and a new one of 120, width_ becomes 124.
  width_ += clientWidth - g.Width();
  height_ += clientHeight - g.Height();
  Realign();
  SendSize();
  Invalidate();
  RequestAlign();
}

void TWinControl::SetVisible(bool value) {
  const bool changed = value != Visible();
  // Stored before CreateHandle runs, because CreateWnd maps the window only when Visible() is
  // true.
  visible_ = value;
  if (value) {
    // Also makes the window again for a visible control whose window was destroyed.
    if (handle_ != 0) {
      if (changed) ShowWindowState(true);
    } else if (IsTopLevel() || (Parent() != nullptr && Parent()->HandleAllocated())) {
      CreateHandle();
    }
  } else if (changed && handle_ != 0) {
    ShowWindowState(false);
  }
  if (changed) RequestAlign();
}

void TWinControl::Invalidate() {
  if (handle_ != 0) TMessageQueue::Instance().Invalidate(this);
}

void TWinControl::Update() { TMessageQueue::Instance().PaintNow(this); }

void TWinControl::ColorChanged() {
  // An opaque control's window was made without a background, so there is none to change. Setting
  // one does not redraw what is on screen, hence the Invalidate.
  if (handle_ != 0 && !ControlStyle().Contains(csOpaque) && canvasTarget_) {
    TXContext& ctx = RequireXContext();
    XSetWindowBackground(ctx.display, handle_,
                         ctx.Pixel(Color(), canvasTarget_->visual, canvasTarget_->colormap));
  }
  Invalidate();
}

// The background is erased before painting, and an exception while erasing skips the paint.
// Exceptions go to HandleDispatchException.
void TWinControl::PaintHandler() {
  if (handle_ == 0) return;
  try {
    if (!ControlStyle().Contains(csOpaque)) Perform(WM_ERASEBKGND, 0, 0);
    Perform(WM_PAINT, 0, 0);
  } catch (...) {
    HandleDispatchException(this);
  }
}

TPoint TWinControl::ScreenOrigin() const {
  if (handle_ == 0) return TPoint{WindowGeometry().Left, WindowGeometry().Top};
  // XTranslateCoordinates waits for the server's reply, so the answer is kept until originKnown_
  // is cleared, as CreateWnd and ForgetWindow do.
  if (!originKnown_) {
    TXContext& ctx = RequireXContext();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(ctx.display, handle_, ctx.root, 0, 0, &x, &y, &child);
    origin_ = TPoint{x, y};
    originKnown_ = true;
  }
  return origin_;
}

}  // namespace WaterBasin
