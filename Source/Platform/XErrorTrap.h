// X protocol errors: the application installs a handler that records every error instead of
// ending the process (Xlib's default). Code that issues requests which may fail (creating a
// GLX context, setting the input focus) traps them with TXErrorTrap.
#pragma once

#include <string>

typedef struct _XDisplay Display;

struct TXErrorRecord {
  unsigned long serial = 0;  // number of errors recorded so far in the process
  int errorCode = 0;
  int requestCode = 0;
  int minorCode = 0;
  std::string text;  // Xlib's text for the error code, e.g. "BadWindow (invalid Window parameter)"
};

// The last error recorded by the handler (errorCode 0 when none has been).
const TXErrorRecord& LastXError();

// Installs the recording handler; returns false if it was already installed. Called by the
// application when it opens its display.
bool InstallXErrorHandler();
void RemoveXErrorHandler();

// Notes the error count at construction; Check waits for the server to process every request
// sent so far (XSync) and tells whether an error arrived since.
class TXErrorTrap {
public:
  explicit TXErrorTrap(Display* display);
  bool Check();
  // Text of the last error, "" when none arrived since construction.
  std::string Text() const;
  int ErrorCode() const;

private:
  Display* display_;
  unsigned long startSerial_;
};
