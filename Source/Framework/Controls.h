// Controls: TControl (position, alignment, colour, font, mouse events) and TWinControl, a
// control that owns an X window (created lazily, destroyed before its object goes away) and
// receives messages through its window procedure WndProc.
//
// A windowed control's handle is its X window id. Window creation goes through the virtual
// CreateParams (geometry, visual, depth, colormap) and CreateWnd, so a subclass can ask for
// a visual of its own (an OpenGL viewer does). Before any window is destroyed, its owner calls
// WindowDestroyNotice::NotifyDestroying, then sends WM_DESTROY to the control and every
// windowed descendant (parent first), then destroys the X window.
//
// Destruction: a control freed through its owner (or TComponent::Free) destroys its window
// from Destroying(), while the whole object is still intact, so overrides of DestroyWnd and
// WndProc(WM_DESTROY) run. A control deleted directly destroys its window in ~TWinControl,
// where only the base class's handling runs; a subclass that must see its window go away
// then calls DestroyHandle() in its own destructor. A parent deletes its child controls.
// Window destruction always completes: a handler that throws meanwhile (WM_DESTROY, a
// DestroyWnd override, a destruction notice) is reported, the other windows still get their
// messages and the X window is destroyed. When the X connection is already closed the
// window is only forgotten: the server freed it with the connection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "Messages.h"
#include "Sets.h"
#include "SysUtils.h"
#include "Types.h"

typedef struct _XDisplay Display;
union _XEvent;

namespace WaterBasin {

class TWinControl;
class TCustomForm;
class TMessageQueue;

// Raised for calls that are not allowed in the control's state (showing a visible form
// modally, a control made its own parent...).
class EInvalidOperation : public Exception {
public:
  using Exception::Exception;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TControlStyleItem {
  csAcceptsControls,
  csCaptureMouse,
  csClickEvents,
  csFramed,
  csSetCaption,
  csOpaque,  // paints all of its area itself: no background erase, the server never clears it
  csDoubleClicks
};
using TControlStyle = TSet<TControlStyleItem>;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;

// The virtual key code of an X keysym (as the unshifted key: shift+1 is '1'); 0 when the
// key has none.
WORD KeysymToVirtualKey(unsigned long keysym);

// What CreateWnd makes. X ids are passed as plain integers to keep Xlib out of this header.
struct TCreateParams {
  std::string Caption;
  int X = 0;
  int Y = 0;
  int Width = 1;
  int Height = 1;
  HWND WndParent = 0;          // 0: the root window (a top-level window)
  unsigned long VisualID = 0;  // 0: the parent's visual and depth
  int Depth = 0;               // depth of VisualID (0: looked up from the visual)
  unsigned long Colormap = 0;  // 0 with a visual of its own: one is created and freed with the window
  TColor Color = clBtnFace;    // background
  bool Opaque = false;         // no background: the server never clears the window
  std::string WinClassName;    // WM_CLASS class of a top-level window
};

class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* AParent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
  void SetTop(int value) { SetBounds(left_, value, width_, height_); }
  void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
  void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }

  // The client area in client coordinates: (0, 0, ClientWidth, ClientHeight).
  virtual TRect ClientRect() const { return Rect(0, 0, width_, height_); }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  virtual void SetClientWidth(int value) { SetWidth(value); }
  virtual void SetClientHeight(int value) { SetHeight(value); }

  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  // The control's font; while ParentFont is true it follows the parent's font.
  TFont* Font() { return &font_; }
  const TFont* Font() const { return &font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& value);
  TControlStyle ControlStyle() const { return controlStyle_; }
  void SetControlStyle(TControlStyle value) { controlStyle_ = value; }

  // Requests a paint (of the parent for a control without a window).
  virtual void Invalidate();
  TPoint ClientToScreen(TPoint point) const;
  TPoint ScreenToClient(TPoint point) const;
  // Calls the control's window procedure directly.
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
  // The control's window procedure: WM_SIZE calls Resize; anything else has result 0.
  virtual void WndProc(TMessage& Message);

  const TMouseEvent& OnMouseDown() const { return onMouseDown_; }
  void SetOnMouseDown(TMouseEvent value) { onMouseDown_ = std::move(value); }
  const TMouseEvent& OnMouseUp() const { return onMouseUp_; }
  void SetOnMouseUp(TMouseEvent value) { onMouseUp_ = std::move(value); }
  const TMouseMoveEvent& OnMouseMove() const { return onMouseMove_; }
  void SetOnMouseMove(TMouseMoveEvent value) { onMouseMove_ = std::move(value); }
  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(TNotifyEvent value) { onClick_ = std::move(value); }
  const TNotifyEvent& OnDblClick() const { return onDblClick_; }
  void SetOnDblClick(TNotifyEvent value) { onDblClick_ = std::move(value); }
  const TNotifyEvent& OnResize() const { return onResize_; }
  void SetOnResize(TNotifyEvent value) { onResize_ = std::move(value); }

protected:
  // Mouse and crossing notifications; the base versions fire the events.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void Click();
  virtual void DblClick();
  virtual void Resize();
  virtual void FontChanged() { Invalidate(); }
  virtual void CaptionChanged() { Invalidate(); }
  virtual void ColorChanged() { Invalidate(); }
  // Asks the parent to lay its aligned children out again.
  void RequestAlign();

private:
  friend class TWinControl;
  friend class TCustomForm;

  TWinControl* parent_ = nullptr;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  TAlign align_ = alNone;
  bool visible_ = true;
  bool enabled_ = true;
  TColor color_ = clBtnFace;
  TFont font_;
  bool parentFont_ = true;
  bool settingParentFont_ = false;
  std::string caption_;
  TControlStyle controlStyle_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TMouseEvent onMouseDown_;
  TMouseEvent onMouseUp_;
  TMouseMoveEvent onMouseMove_;
  TNotifyEvent onClick_;
  TNotifyEvent onDblClick_;
  TNotifyEvent onResize_;
};

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // The X window id, creating the window (and its parents') when needed.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != 0; }
  void HandleNeeded();
  // Destroys the window now (it is made again when next needed).
  void DestroyHandle();
  // Destroys the window and makes a new one if the control is showing: a new CreateParams.
  void RecreateWnd();
  // Visible, and so are all its parents, and the top-level window has been mapped.
  bool Showing() const;
  // The display of the application (windows always belong to it).
  static Display* XDisplay();

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
  // Lays the aligned children out in the client area: alTop, alBottom, alLeft, alRight,
  // then alClient in the space left; within one alignment in order of position.
  void Realign();

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetVisible(bool value) override;
  void Invalidate() override;
  // Paints now if a paint is pending.
  void Update();
  // A canvas on the window; drawing does nothing while there is no window.
  TCanvas* Canvas() { return &canvas_; }

  // WM_ERASEBKGND fills the client area with Color (result 1); WM_PAINT calls Paint;
  // everything else goes to TControl::WndProc.
  void WndProc(TMessage& Message) override;
  void Destroying() override;

  const TKeyEvent& OnKeyDown() const { return onKeyDown_; }
  void SetOnKeyDown(TKeyEvent value) { onKeyDown_ = std::move(value); }
  const TKeyEvent& OnKeyUp() const { return onKeyUp_; }
  void SetOnKeyUp(TKeyEvent value) { onKeyUp_ = std::move(value); }

  // Framework: routes an X event read by the message loop to the control whose window it
  // names (input to windows outside a modal form is dropped; keys go to the modal form).
  static void DispatchXEvent(const _XEvent& event);

protected:
  virtual void CreateParams(TCreateParams& Params);
  // Makes the X window from CreateParams and registers it; then the windows of visible
  // windowed children are created and the window is mapped if visible.
  virtual void CreateWnd();
  // Sends the destruction notice, WM_DESTROY (self and windowed descendants, parents first),
  // then destroys the X window (with its descendants') and forgets their handles.
  virtual void DestroyWnd();
  // Called after the window of this control was created (children not yet created).
  virtual void WindowCreated() {}
  // The window is gone without DestroyWnd: another client destroyed it or an ancestor of it.
  // Windowed descendants are told first; then WM_DESTROY, and the control forgets the window
  // without a request on it (it is made again when next needed). The message loop calls it on
  // the window's destruction notice; code that finds its window gone may call it sooner.
  virtual void WindowLost();
  // Draws the control on Canvas(); the base draws nothing.
  virtual void Paint() {}
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  // X events for this control's window.
  virtual void XEventReceived(const _XEvent& event);
  // True for a window whose parent is the root window (forms).
  virtual bool IsTopLevel() const { return false; }
  // Position and size of the X window in its parent (top-level: on the screen).
  virtual TRect WindowGeometry() const { return BoundsRect(); }
  // Applies a window size that the window system reports (top-level windows).
  virtual void WindowResized(int clientWidth, int clientHeight);
  // Maps or unmaps the window.
  virtual void ShowWindowState(bool show);
  void FontChanged() override;
  void ColorChanged() override;

private:
  friend class TControl;
  friend class TMessageQueue;
  friend class TApplication;

  void CreateHandle();
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  // Takes the control out of the child list (no layout, no paint).
  void UnlinkControl(TControl* control) noexcept;
  // DestroyHandle for teardown: never throws, and the window is gone afterwards.
  void ReleaseWindow() noexcept;
  // Forgets the window of this control and its descendants; with `releaseX` false no X
  // request is made (the connection is closed).
  void ForgetWindow(bool releaseX = true) noexcept;
  void SendDestroyMessages();
  void PaintHandler();
  TPoint ScreenOrigin() const;
  void HandleMouseButton(const _XEvent& event, bool press);
  void HandleKey(const _XEvent& event, bool press);
  void SendSize();

  HWND handle_ = 0;
  // Drawable, visual and colormap of the window while it exists (children inherit them).
  std::unique_ptr<TCanvas::TTarget> canvasTarget_;
  unsigned long ownColormap_ = 0;
  bool mapped_ = false;
  bool mouseInside_ = false;
  bool aligning_ = false;
  bool paintPending_ = false;
  unsigned lastPaintPass_ = 0;
  bool clickPending_ = false;
  // Last button press, for double-click detection (X server time, root position).
  unsigned long lastPressTime_ = 0;
  int lastPressButton_ = 0;
  int lastPressX_ = 0;
  int lastPressY_ = 0;
  bool lastPressWasDouble_ = false;
  // Top-level windows: screen position of the client origin as the window system last told.
  mutable bool originKnown_ = false;
  mutable TPoint origin_;
  bool reparented_ = false;
  std::vector<TControl*> controls_;
  TCanvas canvas_;
  TKeyEvent onKeyDown_;
  TKeyEvent onKeyUp_;
};

// The form that holds the control (the control itself when it is a form), or nullptr.
TCustomForm* GetParentForm(TControl* control);

}  // namespace WaterBasin
