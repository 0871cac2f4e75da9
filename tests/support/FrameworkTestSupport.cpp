#include "FrameworkTestSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "Forms.h"
#include "Graphics.h"

bool RunUntil(const std::function<bool()>& done, unsigned guardMs) {
  // A ticking utility window keeps the loop from sleeping past the guard.
  const HWND waker = AllocateHWnd([](TMessage&) {});
  SetTimer(waker, 1, 10);
  const DWORD start = GetTickCount();
  while (!done() && GetTickCount() - start < guardMs) Application->HandleMessage();
  KillTimer(waker, 1);
  DeallocateHWnd(waker);
  return done();
}

void Settle() {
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
  Settle();
  return shown;
}

void FakeKey(unsigned long keysym, bool press) {
  Display* d = Application->XDisplay();
  const KeyCode code = XKeysymToKeycode(d, keysym);
  XTestFakeKeyEvent(d, code, press ? True : False, CurrentTime);
  XSync(d, False);
}

void TapKey(unsigned long keysym) {
  FakeKey(keysym, true);
  FakeKey(keysym, false);
}

void FakeMotion(int screenX, int screenY) {
  Display* d = Application->XDisplay();
  XTestFakeMotionEvent(d, -1, screenX, screenY, CurrentTime);
  XSync(d, False);
}

void FakeButton(unsigned button, bool press) {
  Display* d = Application->XDisplay();
  XTestFakeButtonEvent(d, button, press ? True : False, CurrentTime);
  XSync(d, False);
}

void ClickAt(int screenX, int screenY, unsigned button) {
  FakeMotion(screenX, screenY);
  FakeButton(button, true);
  FakeButton(button, false);
}

std::optional<RgbImage> CaptureControl(TWinControl* control) {
  XSync(Application->XDisplay(), False);
  return CaptureWindow(Application->XDisplay(), control->Handle());
}

bool PixelIs(const RgbImage& image, int x, int y, TColor color) {
  const TColor rgb = ColorToRGB(color);
  const std::uint8_t* p = image.At(x, y);
  return p[0] == GetRValue(rgb) && p[1] == GetGValue(rgb) && p[2] == GetBValue(rgb);
}
