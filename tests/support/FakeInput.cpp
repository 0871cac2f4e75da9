/*
 * Injects pointer and key events through XTest and waits after each for the server to process it,
 * so that taps and clicks, built from the single events, arrive in order.
 */
#include "FakeInput.h"

#include <X11/extensions/XTest.h>

namespace WaterBasin::Testing {

namespace FakeInput {

void MoveTo(Display* display, int rootX, int rootY) {
  XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
  XSync(display, False);
}

void Button(Display* display, unsigned button, bool press) {
  XTestFakeButtonEvent(display, button, press ? True : False, CurrentTime);
  XSync(display, False);
}

void Key(Display* display, unsigned long keysym, bool press) {
  // XTest takes keycodes; no modifier is pressed for a keysym that needs Shift.
  const KeyCode code = XKeysymToKeycode(display, keysym);
  XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
  XSync(display, False);
}

void TapKey(Display* display, unsigned long keysym) {
  Key(display, keysym, true);
  Key(display, keysym, false);
}

void Click(Display* display, int rootX, int rootY, unsigned button) {
  MoveTo(display, rootX, rootY);
  Button(display, button, true);
  Button(display, button, false);
}

}  // namespace FakeInput

}  // namespace WaterBasin::Testing
