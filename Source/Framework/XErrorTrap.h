// X protocol errors. Xlib's default handler ends the process; instead the application
// installs a handler that records every error, and code whose requests may fail (creating a
// GLX context, setting the input focus) catches their errors with a TXErrorTrap. A lost
// connection (the server ended) cannot be survived: the application's handler of it writes
// one line on stderr and ends the process with status 1 at once, without exit handlers.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace WaterBasin {

struct TXErrorRecord {
  unsigned long serial = 0;  // number of errors recorded so far in the process
  int errorCode = 0;
  int requestCode = 0;
  int minorCode = 0;
  std::string text;  // Xlib's text for the error code, e.g. "BadWindow (invalid Window parameter)"
};

// The last error recorded by the application's handler (errorCode 0 when none has been).
const TXErrorRecord& LastXError();

// Installs the recording handler and the handler of a lost connection; returns false if they
// were already installed. Called by the application when it opens its display.
bool InstallXErrorHandler();
void RemoveXErrorHandler();

class TXErrorTrap;

// The process's X error state: the last error recorded, the handler the recording one
// replaced, and the stack of error traps. Xlib has one error handler per process, so there
// is one of these per process too (FrameworkGlobals.cpp), made at first use and never
// destroyed. GUI thread only: Xlib calls the handler on the thread whose request failed.
class TXErrorHandling {
public:
  static TXErrorHandling& Instance();
  TXErrorHandling(const TXErrorHandling&) = delete;
  TXErrorHandling& operator=(const TXErrorHandling&) = delete;

  const TXErrorRecord& LastError() const { return lastError_; }
  // See InstallXErrorHandler and RemoveXErrorHandler.
  bool InstallRecorder();
  void RemoveRecorder();
  // The innermost trap, null when none is set.
  TXErrorTrap* InnermostTrap() const { return innermostTrap_; }

private:
  friend class TXErrorTrap;
  TXErrorHandling() = default;
  static int Record(Display* display, XErrorEvent* event);
  [[noreturn]] static int ConnectionLost(Display* display);

  TXErrorRecord lastError_;
  XErrorHandler replacedHandler_ = nullptr;
  XIOErrorHandler replacedIOHandler_ = nullptr;
  bool recorderInstalled_ = false;
  // Top of the trap stack; each trap links to the one it nests in.
  TXErrorTrap* innermostTrap_ = nullptr;
};

// Catches the X errors of a group of requests: installs its own handler for its lifetime
// (works with or without the application's), then restores the previous one. Traps nest on
// the GUI thread; the innermost one gets the errors.
class TXErrorTrap {
public:
  explicit TXErrorTrap(Display* display);
  ~TXErrorTrap();
  TXErrorTrap(const TXErrorTrap&) = delete;
  TXErrorTrap& operator=(const TXErrorTrap&) = delete;

  // Waits until the server has answered every request sent so far; the first error code
  // seen since the trap was set (0 for none). The destructor only waits when Sync was never
  // called, which keeps a trapped activation at two round trips.
  int Sync();
  // Sync, then whether an error arrived.
  bool Check() { return Sync() != 0; }
  int ErrorCode() const { return errorCode_; }
  // Xlib's text of the first error, "" when none arrived.
  std::string Text() const;

private:
  static int Handler(Display* display, XErrorEvent* event);

  Display* display_;
  XErrorHandler previousHandler_;
  TXErrorTrap* outer_;  // the trap this one nests in, restored as the innermost at the end
  int errorCode_ = 0;
  bool synced_ = false;
};

// Xlib's text for an error code, such as "BadMatch (invalid parameter attributes)".
std::string XErrorText(Display* display, int errorCode);

}  // namespace WaterBasin
