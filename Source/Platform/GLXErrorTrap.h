// Catches the X errors of a group of requests instead of letting Xlib's default handler end
// the process: installs a handler for its lifetime, then restores the previous one.
#pragma once

#include <X11/Xlib.h>

#include <string>

class TXErrorTrap {
public:
  explicit TXErrorTrap(Display* display);
  ~TXErrorTrap();
  TXErrorTrap(const TXErrorTrap&) = delete;
  TXErrorTrap& operator=(const TXErrorTrap&) = delete;

  // Waits until the server has answered every request sent so far; the first error code
  // seen since the trap was set (0 for none).
  int Sync();
  int ErrorCode() const { return errorCode_; }

private:
  static int Handler(Display* display, XErrorEvent* event);

  Display* display_;
  XErrorHandler previousHandler_;
  TXErrorTrap* outer_;
  int errorCode_ = 0;
};

// Xlib's text for an error code, such as "BadMatch (invalid parameter attributes)".
std::string XErrorText(Display* display, int errorCode);
