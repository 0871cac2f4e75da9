// Real pointer and keyboard input through the XTest extension, on the connection given (the
// one whose earlier requests must reach the server first: an application's own, or the
// observer connection of a test that drives another process). The input goes to whatever
// window is under the pointer or has the focus, so only tests that run alone on their
// server use it. Positions are in root coordinates; every call flushes and syncs.
#pragma once

#include <X11/Xlib.h>

namespace WaterBasin::Testing {

namespace FakeInput {
void MoveTo(Display* display, int rootX, int rootY);
void Button(Display* display, unsigned button, bool press);
void Key(Display* display, unsigned long keysym, bool press);
void TapKey(Display* display, unsigned long keysym);
// A move to the point, then a press and release of `button` there.
void Click(Display* display, int rootX, int rootY, unsigned button = 1);
}  // namespace FakeInput

}  // namespace WaterBasin::Testing
