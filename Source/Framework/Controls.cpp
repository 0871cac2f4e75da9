// TControl and the control tree: parents and children, alignment, bounds, messages and events.
#include "Controls.h"

#include <algorithm>
#include <vector>

#include "Forms.h"
#include "FrameworkErrors.h"

namespace WaterBasin {

// ==== TControl ====

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // The handler runs for inherited changes too. settingParentFont_ tells them apart, so only a
  // direct edit of the font ends the following of the parent's font.
  font_.SetOnChange([this](TObject*) {
    if (!settingParentFont_) parentFont_ = false;
    FontChanged();
  });
}

TControl::~TControl() {
  if (parent_ == nullptr) return;
  TWinControl* parent = parent_;
  // Unlinking comes before the layout below, so Realign no longer finds this half-destroyed
  // control among the parent's children.
  parent->UnlinkControl(this);
  // The parent lays out and repaints what is left (resize handlers may run, and fail).
  if (!parent->ComponentState().Contains(csDestroying))
    RunTeardownStep(parent, [&] {
      if (Align() != alNone) parent->Realign();
      parent->Invalidate();
    });
}

// Null detaches the control, and the current parent is a no-op. The ancestor walk starts at
// AParent itself, so both the control and its descendants are refused before anything has changed.
void TControl::SetParent(TWinControl* AParent) {
  CheckAlive(AParent, "SetParent got");
  if (AParent == parent_) return;
  for (TWinControl* p = AParent; p != nullptr; p = p->parent_)
    if (p == this) throw EInvalidOperation("A control cannot have itself or a child as its parent");
  if (parent_ != nullptr) parent_->RemoveControl(this);
  if (AParent != nullptr) AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Realign calls SetBounds on each aligned child, so unchanged bounds must cost neither a repaint
  // nor another layout request.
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
    // Assigning the font can fire its change handler, which would clear parentFont_ again without
    // this flag.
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

// Adds up the offsets of each level until a top-level window supplies its screen origin; that
// window's own Left and Top are not added. With a control at (10, 20) in a form whose origin is
// (100, 200), point (1, 2) becomes (11, 22), then (111, 222). With no top-level ancestor, the
// result is only the sum of the offsets.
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
  // The mapping is a pure shift, so the screen position of (0, 0) is enough to invert it.
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  return TPoint{point.X - origin.X, point.Y - origin.Y};
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The result starts at 0, which is what the caller gets when no handler sets it.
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
  // During Realign the parent's aligning_ is set, so the SetBounds calls it makes on its children
  // stop here.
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

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  // parent_ has to be set first: SetParentFont reads the parent's font through it, and
  // RequestAlign and Invalidate do nothing without it.
  control->parent_ = this;
  if (control->parentFont_) control->SetParentFont(true);
  // While this parent has no window, none is made for the child here.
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

// Destroys the child's window while the two are still linked, then unlinks and lays out the rest.
// A child already being destroyed is left to its own teardown, and a parent being destroyed skips
// layout and repaint.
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

// Carves each child's strip off r, the space still free. In a 200x100 client area, an alTop child
// 20 high gets 200x20, an alLeft child 50 wide then gets 50x80 at (0, 20), and alClient gets the
// remaining 150x80 at (50, 20).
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
        // Compares bottom edges in descending order, so the lowest control is placed first and
        // stays nearest the bottom; alRight does the same with right edges.
        case alBottom: return x->top_ + x->height_ > y->top_ + y->height_;
        case alLeft: return x->left_ < y->left_;
        case alRight: return x->left_ + x->width_ > y->left_ + y->width_;
        default: return false;
      }
    });
    for (TControl* c : group) {
      // Strips can use up more than the client area: two alTop children 60 high in a height of 100
      // leave -20, which is clamped to 0 for later children.
      const int w = std::max(0, r.Width());
      const int h = std::max(0, r.Height());
      switch (a) {
        case alTop:
          c->SetBounds(r.Left, r.Top, w, c->height_);
          // Reads the height after SetBounds, which is virtual, so the strip matches the size the
          // control really took.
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
        // r is not reduced here, so several alClient children all get the same rectangle and
        // overlap.
        case alClient: c->SetBounds(r.Left, r.Top, w, h); break;
        default: break;
      }
    }
  }
  aligning_ = false;
}

// The change travels down the tree: a child's SetParentFont changes its font, whose handler calls
// that child's FontChanged. A child with parentFont_ false keeps its font and ends that branch.
void TWinControl::FontChanged() {
  for (TControl* c : controls_)
    if (c->parentFont_) c->SetParentFont(true);
  Invalidate();
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      canvas_.Brush()->SetColor(Color());
      canvas_.FillRect(ClientRect());
      Message.Result = 1;
      return;
    case WM_PAINT:
      // Font and brush are set again before every Paint, so what an earlier Paint left on the
      // canvas does not carry over.
      canvas_.Font()->Assign(Font());
      canvas_.Brush()->SetColor(Color());
      Paint();
      Message.Result = 0;
      return;
    default: TControl::WndProc(Message); return;
  }
}

// Key is passed by reference, so a handler's change to it reaches the caller.
void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (onKeyDown_) onKeyDown_(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (onKeyUp_) onKeyUp_(this, Key, Shift);
}

}  // namespace WaterBasin
