// X input of controls: X events routed to controls and turned into their mouse and key events.
#include "Controls.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>

#include "Application.h"
#include "Forms.h"
#include "FrameworkErrors.h"
#include "MessageQueue.h"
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
    case DestroyNotify:
      // Our own destructions unregister the window first: this one came from elsewhere.
      if (event.xdestroywindow.window == handle_) WindowLost();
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
