/*
 * Gives tests an application object, bounded message loops, synthetic X events and checks on
 * painted pixels. The event and capture helpers work through the global Application and its
 * display connection, so it must exist before they are called. Senders only queue an event; its
 * handlers run when the test next pumps messages, for instance with Settle or RunUntil. Waits go
 * through RunUntil, which gives up after a guard time.
 */
#include "FrameworkTestSupport.h"

#include <X11/Xlib.h>

#include "Framework/Forms.h"
#include "Framework/Graphics.h"
#include "TestDisplay.h"

namespace WaterBasin::Testing {

std::unique_ptr<TApplication> MakeTestApplication() {
  std::unique_ptr<TApplication> app;
  std::exception_ptr error;
  RetryConnect("TApplication", [&] {
    try {
      app = std::make_unique<TApplication>();
      return true;
    } catch (const EDisplayError&) {
      // Kept so that, when no attempt succeeds, the caller gets the last connection error; other
      // exceptions are not caught here.
      error = std::current_exception();
      return false;
    }
  });
  if (app == nullptr) std::rethrow_exception(error);
  return app;
}

bool RunUntil(const std::function<bool()>& done, unsigned guardMs) {
  // A ticking utility window keeps the loop from sleeping past the guard.
  const HWND waker = AllocateHWnd([](TMessage&) {});
  SetTimer(waker, 1, 10);
  const DWORD start = GetTickCount();
  while (!done() && GetTickCount() - start < guardMs) Application->HandleMessage();
  KillTimer(waker, 1);
  DeallocateHWnd(waker);
  // Asked once more, so a condition met by the last message counts even if the guard has passed;
  // `done` must bear repeated calls.
  return done();
}

void RunThroughTimerTicks(unsigned intervalMs, int ticks) {
  int fired = 0;
  // The handler writes to the local `fired`, so the window must be deallocated before returning.
  const HWND reference = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_TIMER) ++fired;
  });
  SetTimer(reference, 1, intervalMs);
  const bool done = RunUntil([&] { return fired >= ticks; });
  DeallocateHWnd(reference);
  EXPECT_TRUE(done) << "the reference timer did not fire";
}

void Settle() {
  // The sync brings in the events caused by earlier requests before the queue is worked off.
  XSync(Application->XDisplay(), False);
  Application->ProcessMessages();
}

bool ShowAndSettle(TWinControl* control) {
  TControl* top = control;
  while (top->Parent() != nullptr) top = top->Parent();
  auto* form = dynamic_cast<TCustomForm*>(top);
  if (form != nullptr && !form->Visible()) form->Show();
  const bool shown = RunUntil([control] { return control->Showing(); });
  Settle();
  // Handling the first round can send requests whose events arrive only for the second.
  Settle();
  return shown;
}

namespace {

// Server-like timestamps for synthetic events, a millisecond apart.
Time NextFakeTime() {
  static Time time = 1000;
  // Shared by the key, button, motion and crossing senders: two clicks at the start are stamped
  // 1001 to 1004, however long the test waits between them.
  return ++time;
}

void SendToControl(TWinControl* target, XEvent& event) {
  Display* d = Application->XDisplay();
  // Mask 0: delivered to the client that made the window, whatever it selected.
  XSendEvent(d, target->Handle(), False, 0, &event);
  XSync(d, False);
}

}  // namespace

// A sent event changes no server state: XQueryKeymap would not show the key as held, so modifiers
// must be given in `state`.
void SendKey(TWinControl* target, unsigned long keysym, bool press, unsigned state) {
  Display* d = Application->XDisplay();
  XEvent e{};
  e.xkey.type = press ? KeyPress : KeyRelease;
  e.xkey.display = d;
  e.xkey.window = target->Handle();
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.time = NextFakeTime();
  e.xkey.state = state;
  e.xkey.keycode = XKeysymToKeycode(d, keysym);
  e.xkey.same_screen = True;
  SendToControl(target, e);
}

void SendKeyTap(TWinControl* target, unsigned long keysym, unsigned state) {
  SendKey(target, keysym, true, state);
  SendKey(target, keysym, false, state);
}

void SendButton(TWinControl* target, unsigned button, bool press, int x, int y, unsigned state) {
  Display* d = Application->XDisplay();
  const TPoint screen = target->ClientToScreen(Point(x, y));
  XEvent e{};
  e.xbutton.type = press ? ButtonPress : ButtonRelease;
  e.xbutton.display = d;
  e.xbutton.window = target->Handle();
  e.xbutton.root = DefaultRootWindow(d);
  e.xbutton.time = NextFakeTime();
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.x_root = screen.X;
  e.xbutton.y_root = screen.Y;
  e.xbutton.state = state;
  e.xbutton.button = button;
  e.xbutton.same_screen = True;
  SendToControl(target, e);
}

void SendMotion(TWinControl* target, int x, int y, unsigned state) {
  Display* d = Application->XDisplay();
  const TPoint screen = target->ClientToScreen(Point(x, y));
  XEvent e{};
  e.xmotion.type = MotionNotify;
  e.xmotion.display = d;
  e.xmotion.window = target->Handle();
  e.xmotion.root = DefaultRootWindow(d);
  e.xmotion.time = NextFakeTime();
  e.xmotion.x = x;
  e.xmotion.y = y;
  e.xmotion.x_root = screen.X;
  e.xmotion.y_root = screen.Y;
  e.xmotion.state = state;
  e.xmotion.same_screen = True;
  SendToControl(target, e);
}

void SendCrossing(TWinControl* target, bool enter, int x, int y) {
  Display* d = Application->XDisplay();
  const TPoint screen = target->ClientToScreen(Point(x, y));
  XEvent e{};
  e.xcrossing.type = enter ? EnterNotify : LeaveNotify;
  e.xcrossing.display = d;
  e.xcrossing.window = target->Handle();
  e.xcrossing.root = DefaultRootWindow(d);
  e.xcrossing.time = NextFakeTime();
  e.xcrossing.x = x;
  e.xcrossing.y = y;
  e.xcrossing.x_root = screen.X;
  e.xcrossing.y_root = screen.Y;
  // Reported as a move from or to an unrelated window, without a grab.
  e.xcrossing.mode = NotifyNormal;
  e.xcrossing.detail = NotifyNonlinear;
  e.xcrossing.same_screen = True;
  SendToControl(target, e);
}

void SendClick(TWinControl* target) {
  const int x = target->ClientWidth() / 2;
  const int y = target->ClientHeight() / 2;
  SendButton(target, Button1, true, x, y, 0);
  // X reports the buttons held just before an event: none at the press, button 1 at the release.
  SendButton(target, Button1, false, x, y, Button1Mask);
}

std::optional<RgbImage> CaptureControl(TWinControl* control) {
  // Other tests' windows may cover this one (tests run side by side on one server): with
  // backing store, the server keeps the covered parts of what is painted from now on, and
  // reading the window returns them.
  Display* d = Application->XDisplay();
  XSetWindowAttributes a{};
  // Only a request: a server may decline to keep covered parts.
  a.backing_store = WhenMapped;
  XChangeWindowAttributes(d, control->Handle(), CWBackingStore, &a);
  control->Invalidate();
  control->Update();
  // Makes sure the server has handled the painting requests before the window is read.
  XSync(d, False);
  return CaptureWindow(d, control->Handle());
}

bool PixelIs(const RgbImage& image, int x, int y, TColor color) {
  // Resolves system colours to RGB first; the match is exact, so a blended edge pixel fails.
  const TColor rgb = ColorToRGB(color);
  const std::uint8_t* p = image.At(x, y);
  return p[0] == GetRValue(rgb) && p[1] == GetGValue(rgb) && p[2] == GetBValue(rgb);
}

}  // namespace WaterBasin::Testing
