#include "Controls.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

#include "Application.h"
#include "Forms.h"
#include "FrameworkErrors.h"
#include "MessageQueue.h"
#include "WindowDestroyNotice.h"
#include "XErrorTrap.h"
#include "XOwners.h"
#include "XSupport.h"

namespace WaterBasin {

namespace {

constexpr unsigned long DoubleClickTimeMs = 500;  // the original platform's default
constexpr int DoubleClickDistance = 2;            // half its double-click rectangle

TShiftState StateToShift(unsigned state) {
  TShiftState s;
  if (state & ShiftMask) s.Include(ssShift);
  if (state & ControlMask) s.Include(ssCtrl);
  if (state & Mod1Mask) s.Include(ssAlt);
  if (state & Button1Mask) s.Include(ssLeft);
  if (state & Button2Mask) s.Include(ssMiddle);
  if (state & Button3Mask) s.Include(ssRight);
  return s;
}

bool IsKeypadKeysym(KeySym sym) { return sym >= XK_KP_Space && sym <= XK_KP_Equal; }

Visual* VisualFromId(TXContext& ctx, unsigned long id, int* depth) {
  XVisualInfo tmpl{};
  tmpl.visualid = id;
  int count = 0;
  const TXMemory<XVisualInfo> info(XGetVisualInfo(ctx.display, VisualIDMask, &tmpl, &count));
  if (info == nullptr || count == 0) return nullptr;
  if (depth != nullptr && *depth == 0) *depth = info.get()[0].depth;
  return info.get()[0].visual;
}

int ClampSize(int v) { return v < 1 ? 1 : v; }

}  // namespace

WORD KeysymToVirtualKey(unsigned long keysym) {
  const KeySym k = keysym;
  if (k >= XK_a && k <= XK_z) return static_cast<WORD>('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return static_cast<WORD>('A' + (k - XK_A));
  if (k >= XK_0 && k <= XK_9) return static_cast<WORD>('0' + (k - XK_0));
  if (k >= XK_F1 && k <= XK_F24) return static_cast<WORD>(VK_F1 + (k - XK_F1));
  if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<WORD>(VK_NUMPAD0 + (k - XK_KP_0));
  switch (k) {
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space:
    case XK_KP_Space: return VK_SPACE;
    case XK_Tab:
    case XK_ISO_Left_Tab:
    case XK_KP_Tab: return VK_TAB;
    case XK_BackSpace: return VK_BACK;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    case XK_Insert:
    case XK_KP_Insert: return VK_INSERT;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Prior:
    case XK_KP_Prior: return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next: return VK_NEXT;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_KP_Begin:
    case XK_Clear: return VK_CLEAR;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_MENU;
    case XK_Pause: return VK_PAUSE;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Scroll_Lock: return VK_SCROLL;
    case XK_Print: return VK_SNAPSHOT;
    case XK_Help: return VK_HELP;
    case XK_Super_L: return VK_LWIN;
    case XK_Super_R: return VK_RWIN;
    case XK_Menu: return VK_APPS;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Separator: return VK_SEPARATOR;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_semicolon:
    case XK_colon: return VK_OEM_1;
    case XK_equal:
    case XK_plus: return VK_OEM_PLUS;
    case XK_comma:
    case XK_less: return VK_OEM_COMMA;
    case XK_minus:
    case XK_underscore: return VK_OEM_MINUS;
    case XK_period:
    case XK_greater: return VK_OEM_PERIOD;
    case XK_slash:
    case XK_question: return VK_OEM_2;
    case XK_grave:
    case XK_asciitilde: return VK_OEM_3;
    case XK_bracketleft:
    case XK_braceleft: return VK_OEM_4;
    case XK_backslash:
    case XK_bar: return VK_OEM_5;
    case XK_bracketright:
    case XK_braceright: return VK_OEM_6;
    case XK_apostrophe:
    case XK_quotedbl: return VK_OEM_7;
    default: return 0;
  }
}

// ==== TControl ====

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  font_.SetOnChange([this](TObject*) {
    if (!settingParentFont_) parentFont_ = false;
    FontChanged();
  });
}

TControl::~TControl() {
  if (parent_ == nullptr) return;
  TWinControl* parent = parent_;
  parent->UnlinkControl(this);
  // The parent lays out and repaints what is left (resize handlers may run, and fail).
  if (!parent->ComponentState().Contains(csDestroying))
    RunTeardownStep(parent, [&] {
      if (Align() != alNone) parent->Realign();
      parent->Invalidate();
    });
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == parent_) return;
  for (TWinControl* p = AParent; p != nullptr; p = p->parent_)
    if (p == this) throw EInvalidOperation("A control cannot have itself or a child as its parent");
  if (parent_ != nullptr) parent_->RemoveControl(this);
  if (AParent != nullptr) AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
  left_ = ALeft;
  top_ = ATop;
  width_ = AWidth;
  height_ = AHeight;
  Invalidate();
  RequestAlign();
}

void TControl::SetAlign(TAlign value) {
  if (value == align_) return;
  align_ = value;
  RequestAlign();
}

void TControl::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Invalidate();
  RequestAlign();
}

void TControl::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  ColorChanged();
}

void TControl::SetParentFont(bool value) {
  parentFont_ = value;
  if (value && parent_ != nullptr) {
    settingParentFont_ = true;
    font_.Assign(parent_->Font());
    settingParentFont_ = false;
  }
}

void TControl::SetCaption(const std::string& value) {
  if (value == caption_) return;
  caption_ = value;
  CaptionChanged();
}

void TControl::Invalidate() {
  if (parent_ != nullptr) parent_->Invalidate();
}

TPoint TControl::ClientToScreen(TPoint point) const {
  TPoint p = point;
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (auto* w = dynamic_cast<const TWinControl*>(c); w != nullptr && w->IsTopLevel()) {
      const TPoint origin = w->ScreenOrigin();
      return TPoint{p.X + origin.X, p.Y + origin.Y};
    }
    p.X += c->left_;
    p.Y += c->top_;
  }
  return p;
}

TPoint TControl::ScreenToClient(TPoint point) const {
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  return TPoint{point.X - origin.X, point.Y - origin.Y};
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE: Resize(); break;
    case CM_MOUSEENTER: MouseEnter(); break;
    case CM_MOUSELEAVE: MouseLeave(); break;
    default: break;
  }
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (onMouseDown_) onMouseDown_(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (onMouseUp_) onMouseUp_(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (onMouseMove_) onMouseMove_(this, Shift, X, Y);
}

void TControl::Click() {
  if (onClick_) onClick_(this);
}

void TControl::DblClick() {
  if (onDblClick_) onDblClick_(this);
}

void TControl::Resize() {
  if (onResize_) onResize_(this);
}

void TControl::RequestAlign() {
  if (parent_ == nullptr || align_ == alNone || parent_->aligning_) return;
  if (parent_->ComponentState().Contains(csDestroying)) return;
  parent_->Realign();
}

TCustomForm* GetParentForm(TControl* control) {
  for (TControl* c = control; c != nullptr; c = c->Parent())
    if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
  return nullptr;
}

// ==== TWinControl ====

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Marks this control and what it owns as being destroyed; owned controls and this one
  // give up their windows while their objects are still whole.
  DestroyingDuringTeardown();
  ReleaseWindow();
  TMessageQueue::Instance().CancelPaint(this);
  // A parent frees its child controls.
  std::vector<TControl*> children;
  children.swap(controls_);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->parent_ = nullptr;
    delete *it;
  }
}

void TWinControl::Destroying() {
  const bool first = !ComponentState().Contains(csDestroying);
  TControl::Destroying();
  if (first) ReleaseWindow();
}

void TWinControl::ReleaseWindow() noexcept {
  if (handle_ == 0) return;
  RunTeardownStep(this, [this] { DestroyHandle(); });
  // An override that failed before the base destruction: the base destruction still runs.
  if (handle_ != 0) RunTeardownStep(this, [this] { TWinControl::DestroyWnd(); });
  if (handle_ == 0) return;
  // Last resort: the window goes without its messages.
  Display* display = canvasTarget_ ? canvasTarget_->display : nullptr;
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
  if (colormap == 0) {
    colormap = XCreateColormap(ctx.display, ctx.root, visual, AllocNone);
    ownColormap = colormap;
  }

  XSetWindowAttributes a{};
  unsigned long mask = CWEventMask | CWBorderPixel | CWColormap;
  a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                 PointerMotionMask | EnterWindowMask | LeaveWindowMask;
  if (IsTopLevel()) a.event_mask |= KeyPressMask | KeyReleaseMask | FocusChangeMask;
  a.border_pixel = 0;
  a.colormap = colormap;
  if (p.Opaque) {
    a.background_pixmap = None;
    a.bit_gravity = NorthWestGravity;
    mask |= CWBackPixmap | CWBitGravity;
  } else {
    a.background_pixel = ctx.Pixel(p.Color, visual, colormap);
    mask |= CWBackPixel;
  }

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
  TMessageQueue::Instance().RegisterWindow(handle_, this);
  WindowCreated();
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

void TWinControl::RecreateWnd() {
  if (handle_ == 0) return;
  DestroyHandle();
  if (Visible() && (IsTopLevel() || (Parent() != nullptr && Parent()->HandleAllocated())))
    CreateHandle();
}

void TWinControl::SendDestroyMessages() {
  if (handle_ == 0) return;
  // Every window gets its message, whatever an earlier handler did.
  RunTeardownStep(this, [this] { Perform(WM_DESTROY, 0, 0); });
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->SendDestroyMessages();
}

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
  ForgetWindow();
  XDestroyWindow(display, window);
  for (unsigned long cm : colormaps) XFreeColormap(display, cm);
}

bool TWinControl::Showing() const {
  if (!Visible() || handle_ == 0) return false;
  if (IsTopLevel()) return mapped_;
  return Parent() != nullptr && Parent()->Showing();
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  control->parent_ = this;
  if (control->parentFont_) control->SetParentFont(true);
  if (auto* w = dynamic_cast<TWinControl*>(control); w != nullptr && handle_ != 0 && w->Visible())
    w->CreateHandle();
  control->RequestAlign();
  control->Invalidate();
}

void TWinControl::UnlinkControl(TControl* control) noexcept {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it != controls_.end()) controls_.erase(it);
  control->parent_ = nullptr;
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  // A windowed child loses its window with its parent; it gets a new one under the next.
  if (auto* w = dynamic_cast<TWinControl*>(control); w != nullptr && w->handle_ != 0 &&
                                                      !w->ComponentState().Contains(csDestroying))
    w->DestroyHandle();
  UnlinkControl(control);
  if (!ComponentState().Contains(csDestroying)) {
    if (control->Align() != alNone) Realign();
    Invalidate();
  }
}

void TWinControl::Realign() {
  if (aligning_) return;
  aligning_ = true;
  TRect r = ClientRect();
  const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
  std::vector<TControl*> group;
  for (TAlign a : order) {
    group.clear();
    for (TControl* c : controls_)
      if (c->visible_ && c->align_ == a) group.push_back(c);
    // Within one alignment, controls keep their order of position.
    std::stable_sort(group.begin(), group.end(), [a](const TControl* x, const TControl* y) {
      switch (a) {
        case alTop: return x->top_ < y->top_;
        case alBottom: return x->top_ + x->height_ > y->top_ + y->height_;
        case alLeft: return x->left_ < y->left_;
        case alRight: return x->left_ + x->width_ > y->left_ + y->width_;
        default: return false;
      }
    });
    for (TControl* c : group) {
      const int w = std::max(0, r.Width());
      const int h = std::max(0, r.Height());
      switch (a) {
        case alTop:
          c->SetBounds(r.Left, r.Top, w, c->height_);
          r.Top += c->height_;
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - c->height_, w, c->height_);
          r.Bottom -= c->height_;
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, c->width_, h);
          r.Left += c->width_;
          break;
        case alRight:
          c->SetBounds(r.Right - c->width_, r.Top, c->width_, h);
          r.Right -= c->width_;
          break;
        case alClient: c->SetBounds(r.Left, r.Top, w, h); break;
        default: break;
      }
    }
  }
  aligning_ = false;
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
  Perform(WM_SIZE, SIZE_RESTORED,
          MakeLParam(static_cast<WORD>(std::max(0, ClientWidth())), static_cast<WORD>(std::max(0, ClientHeight()))));
}

void TWinControl::WindowResized(int clientWidth, int clientHeight) {
  const TRect g = WindowGeometry();
  if (ClampSize(g.Width()) == clientWidth && ClampSize(g.Height()) == clientHeight) return;
  width_ += clientWidth - g.Width();
  height_ += clientHeight - g.Height();
  Realign();
  SendSize();
  Invalidate();
  RequestAlign();
}

void TWinControl::SetVisible(bool value) {
  const bool changed = value != Visible();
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

void TWinControl::FontChanged() {
  for (TControl* c : controls_)
    if (c->parentFont_) c->SetParentFont(true);
  Invalidate();
}

void TWinControl::ColorChanged() {
  if (handle_ != 0 && !ControlStyle().Contains(csOpaque) && canvasTarget_) {
    TXContext& ctx = RequireXContext();
    XSetWindowBackground(ctx.display, handle_,
                         ctx.Pixel(Color(), canvasTarget_->visual, canvasTarget_->colormap));
  }
  Invalidate();
}

void TWinControl::PaintHandler() {
  if (handle_ == 0) return;
  try {
    if (!ControlStyle().Contains(csOpaque)) Perform(WM_ERASEBKGND, 0, 0);
    Perform(WM_PAINT, 0, 0);
  } catch (...) {
    HandleDispatchException(this);
  }
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      canvas_.Brush()->SetColor(Color());
      canvas_.FillRect(ClientRect());
      Message.Result = 1;
      return;
    case WM_PAINT:
      canvas_.Font()->Assign(Font());
      canvas_.Brush()->SetColor(Color());
      Paint();
      Message.Result = 0;
      return;
    default: TControl::WndProc(Message); return;
  }
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (onKeyDown_) onKeyDown_(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (onKeyUp_) onKeyUp_(this, Key, Shift);
}

TPoint TWinControl::ScreenOrigin() const {
  if (handle_ == 0) return TPoint{WindowGeometry().Left, WindowGeometry().Top};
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

// ---- X events ----

void TWinControl::DispatchXEvent(const XEvent& event) {
  if (event.type == MappingNotify) {
    XMappingEvent m = event.xmapping;
    XRefreshKeyboardMapping(&m);
    return;
  }
  TWinControl* target = TMessageQueue::Instance().FindControl(event.xany.window);
  if (target == nullptr) return;
  // Keys belong to the form, as the server's propagation delivers them (only forms select
  // key events); a key event sent to a child window directly goes the same way.
  if (event.type == KeyPress || event.type == KeyRelease)
    if (TCustomForm* form = GetParentForm(target)) target = form;
  if (TCustomForm* modal = Application != nullptr ? Application->ModalForm() : nullptr) {
    switch (event.type) {
      case KeyPress:
      case KeyRelease:
        // Keys belong to the modal form, wherever the focus is.
        if (GetParentForm(target) != modal) target = modal;
        break;
      case ButtonPress:
      case ButtonRelease:
      case MotionNotify:
      case EnterNotify:
      case LeaveNotify:
        if (GetParentForm(target) != modal) return;
        break;
      default: break;
    }
  }
  try {
    target->XEventReceived(event);
  } catch (...) {
    HandleDispatchException(target);
  }
}

void TWinControl::XEventReceived(const XEvent& event) {
  switch (event.type) {
    case ConfigureNotify: {
      const XConfigureEvent& c = event.xconfigure;
      if (IsTopLevel()) {
        // Synthetic events (from a window manager) and events of a window that is still a
        // child of the root carry root coordinates; others are relative to a frame.
        if (c.send_event || !reparented_) {
          origin_ = TPoint{c.x + c.border_width, c.y + c.border_width};
          originKnown_ = true;
        } else {
          originKnown_ = false;
        }
        // Only the window manager resizes top-level windows behind our back; a child's
        // notice just confirms a size we set (perhaps already changed again since).
        WindowResized(c.width, c.height);
      }
      break;
    }
    case ReparentNotify:
      reparented_ = event.xreparent.parent != RequireXContext().root;
      originKnown_ = false;
      break;
    case MapNotify: mapped_ = true; break;
    case UnmapNotify: mapped_ = false; break;
    case ButtonPress: HandleMouseButton(event, true); break;
    case ButtonRelease: HandleMouseButton(event, false); break;
    case MotionNotify:
      if (Enabled()) MouseMove(StateToShift(event.xmotion.state), event.xmotion.x, event.xmotion.y);
      break;
    case EnterNotify:
      // Virtual crossings mean the pointer went into (or came from) a child window: the
      // child, not this control, is the one under the mouse.
      if (event.xcrossing.detail == NotifyVirtual || event.xcrossing.detail == NotifyNonlinearVirtual) break;
      if (!mouseInside_) {
        mouseInside_ = true;
        Perform(CM_MOUSEENTER, 0, 0);
      }
      break;
    case LeaveNotify:
      if (mouseInside_) {
        mouseInside_ = false;
        Perform(CM_MOUSELEAVE, 0, 0);
      }
      break;
    case KeyPress: HandleKey(event, true); break;
    case KeyRelease: HandleKey(event, false); break;
    default: break;
  }
}

void TWinControl::HandleMouseButton(const XEvent& event, bool press) {
  const XButtonEvent& b = event.xbutton;
  TMouseButton button;
  TShiftStateItem item;
  switch (b.button) {
    case Button1: button = mbLeft; item = ssLeft; break;
    case Button2: button = mbMiddle; item = ssMiddle; break;
    case Button3: button = mbRight; item = ssRight; break;
    default: return;  // wheel and extra buttons
  }
  // X reports the state before the event; the original platform's state includes a button
  // being pressed and excludes one being released.
  TShiftState shift = StateToShift(b.state);
  if (!press) {
    shift.Exclude(item);
    if (!Enabled()) return;
    if (button == mbLeft && clickPending_) {
      clickPending_ = false;
      if (ControlStyle().Contains(csClickEvents) && ClientRect().Contains(TPoint{b.x, b.y})) Click();
    }
    MouseUp(button, shift, b.x, b.y);
    return;
  }
  shift.Include(item);
  const bool isDouble = ControlStyle().Contains(csDoubleClicks) && !lastPressWasDouble_ &&
                        static_cast<int>(b.button) == lastPressButton_ &&
                        b.time - lastPressTime_ <= DoubleClickTimeMs &&
                        std::abs(b.x_root - lastPressX_) <= DoubleClickDistance &&
                        std::abs(b.y_root - lastPressY_) <= DoubleClickDistance;
  lastPressWasDouble_ = isDouble;
  lastPressButton_ = static_cast<int>(b.button);
  lastPressTime_ = b.time;
  lastPressX_ = b.x_root;
  lastPressY_ = b.y_root;
  if (!Enabled()) return;
  if (isDouble) {
    if (button == mbLeft && ControlStyle().Contains(csClickEvents)) DblClick();
    shift.Include(ssDouble);
  }
  if (button == mbLeft) clickPending_ = !isDouble;
  MouseDown(button, shift, b.x, b.y);
}

void TWinControl::HandleKey(const XEvent& event, bool press) {
  XKeyEvent k = event.xkey;
  KeySym sym = XLookupKeysym(&k, 0);
  // With Num Lock on, the keypad gives digits (the second keysym of the key).
  if (IsKeypadKeysym(sym) && (k.state & Mod2Mask)) {
    const KeySym shifted = XLookupKeysym(&k, 1);
    if (shifted != NoSymbol) sym = shifted;
  }
  WORD key = KeysymToVirtualKey(sym);
  if (key == 0) return;
  TShiftState shift;
  if (k.state & ShiftMask) shift.Include(ssShift);
  if (k.state & ControlMask) shift.Include(ssCtrl);
  if (k.state & Mod1Mask) shift.Include(ssAlt);
  // A modifier key counts itself while it is down.
  const TShiftStateItem* own = nullptr;
  static constexpr TShiftStateItem shiftItem = ssShift, ctrlItem = ssCtrl, altItem = ssAlt;
  if (key == VK_SHIFT) own = &shiftItem;
  if (key == VK_CONTROL) own = &ctrlItem;
  if (key == VK_MENU) own = &altItem;
  if (own != nullptr) {
    if (press)
      shift.Include(*own);
    else
      shift.Exclude(*own);
  }
  if (!Enabled()) return;
  if (press)
    KeyDown(key, shift);
  else
    KeyUp(key, shift);
}

}  // namespace WaterBasin
