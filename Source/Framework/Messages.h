// Window messages: identifiers, the message record, posting, timers and utility windows.
//
// A handle (HWND) names a message target: either the X window of a windowed control (the
// handle is the X window id) or a hidden utility window made by AllocateHWnd, which has no
// X window, only a window procedure. Every message reaches its target through that target's
// window procedure (TWinControl::WndProc for a control).
//
// Order in which the message loop serves work (TApplication::HandleMessage, ProcessMessages):
//   1. Posted messages and X input events (keys, mouse, configure, close requests), in the
//      order in which they reached the queue. A posted message first moves the X events
//      that the connection has already received into the queue, so input read before a
//      post is served before it.
//   2. Paints, only when nothing of 1 is pending. Invalidate marks a control; many
//      invalidations before its paint give one WM_PAINT (after WM_ERASEBKGND unless the
//      control is opaque). X expose events become invalidations.
//   3. Timers (WM_TIMER), only when nothing of 1 or 2 is pending. A timer that is due is
//      served once and rescheduled one interval after it was served; missed periods are
//      not made up.
// Within one ProcessMessages call a given timer fires and a given control paints at most
// once, so that a timer or paint handler that takes longer than its period cannot keep the
// caller inside ProcessMessages for ever. Everything runs on the thread of the loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace WaterBasin {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
// The X window id for a control; an id above the X id range for a utility window.
using HWND = unsigned long;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;

  WORD LParamLo() const { return static_cast<WORD>(LParam & 0xFFFF); }
  WORD LParamHi() const { return static_cast<WORD>((LParam >> 16) & 0xFFFF); }
};

using TWndMethod = std::function<void(TMessage& Message)>;

constexpr LPARAM MakeLParam(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}

// Message identifiers (the original platform's values).
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
// Control messages of the component framework.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
// First identifier handed out by RegisterWindowMessage.
constexpr UINT WM_REGISTERED_FIRST = 0xC000;

// WM_SIZE WParam values.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Virtual key codes of the original platform.
constexpr WORD VK_LBUTTON = 0x01;
constexpr WORD VK_RBUTTON = 0x02;
constexpr WORD VK_CANCEL = 0x03;
constexpr WORD VK_MBUTTON = 0x04;
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_CLEAR = 0x0C;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;  // Alt
constexpr WORD VK_PAUSE = 0x13;
constexpr WORD VK_CAPITAL = 0x14;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;  // Page Up
constexpr WORD VK_NEXT = 0x22;   // Page Down
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_SNAPSHOT = 0x2C;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A, as their ASCII codes.
constexpr WORD VK_LWIN = 0x5B;
constexpr WORD VK_RWIN = 0x5C;
constexpr WORD VK_APPS = 0x5D;
constexpr WORD VK_NUMPAD0 = 0x60;  // .. VK_NUMPAD9 = 0x69
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SEPARATOR = 0x6C;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_DECIMAL = 0x6E;
constexpr WORD VK_DIVIDE = 0x6F;
constexpr WORD VK_F1 = 0x70;  // .. VK_F24 = 0x87
constexpr WORD VK_F2 = 0x71;
constexpr WORD VK_F3 = 0x72;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F5 = 0x74;
constexpr WORD VK_F6 = 0x75;
constexpr WORD VK_F7 = 0x76;
constexpr WORD VK_F8 = 0x77;
constexpr WORD VK_F9 = 0x78;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F11 = 0x7A;
constexpr WORD VK_F12 = 0x7B;
constexpr WORD VK_NUMLOCK = 0x90;
constexpr WORD VK_SCROLL = 0x91;
constexpr WORD VK_OEM_1 = 0xBA;       // ;:
constexpr WORD VK_OEM_PLUS = 0xBB;    // =+
constexpr WORD VK_OEM_COMMA = 0xBC;   // ,<
constexpr WORD VK_OEM_MINUS = 0xBD;   // -_
constexpr WORD VK_OEM_PERIOD = 0xBE;  // .>
constexpr WORD VK_OEM_2 = 0xBF;       // /?
constexpr WORD VK_OEM_3 = 0xC0;       // `~
constexpr WORD VK_OEM_4 = 0xDB;       // [{
constexpr WORD VK_OEM_5 = 0xDC;       // backslash |
constexpr WORD VK_OEM_6 = 0xDD;       // ]}
constexpr WORD VK_OEM_7 = 0xDE;       // '"

// One identifier per name for the life of the process, at or above WM_REGISTERED_FIRST;
// names compare without regard to ASCII case ("Tick" and "TICK" are one message). An empty name
// is an error (EOSError).
UINT RegisterWindowMessage(const std::string& name);

// Queues a message for the target's window procedure; false when the handle names no
// live target. A target that is gone by the time the message is served drops it.
bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls the target's window procedure at once and returns the message result (0 when the
// handle names no live target).
LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);

// A hidden message target with its own window procedure. Exceptions escaping the procedure
// go to the application's exception handler. The procedure may deallocate its own handle.
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND handle);
// True for the handle of a live control window or utility window.
bool IsWindow(HWND handle);

// Starts (or restarts, for the same handle and id) a timer that delivers WM_TIMER with
// WParam = id to the handle every `elapseMs` milliseconds (at least 1). Returns id, or 0
// when the handle is not a live target or id is 0.
UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT elapseMs);
bool KillTimer(HWND handle, UINT_PTR id);

// Milliseconds of the monotonic clock as an unsigned 32-bit count, wrapping after 49.7 days:
// compare two readings by their difference, never by their order.
DWORD GetTickCount();
// GetTickCount at the moment the message being handled was queued (a posted message when
// posted, an X event when read, a timer message when generated).
DWORD GetMessageTime();
void Sleep(DWORD milliseconds);

}  // namespace WaterBasin
