/*
 * Keeps the latest X error and a running count in one process-wide record; a trap compares that
 * count with the one noted at construction. Text and ErrorCode do not sync, so Check must run
 * first.
 */
#include "XErrorTrap.h"

#include <X11/Xlib.h>

namespace {

// Process-wide because Xlib's error handler is process-wide.
TXErrorRecord& Record() {
  static TXErrorRecord record;
  return record;
}

XErrorHandler& PreviousHandler() {
  static XErrorHandler previous = nullptr;
  return previous;
}

bool& Installed() {
  static bool installed = false;
  return installed;
}

int RecordError(Display* display, XErrorEvent* event) {
  TXErrorRecord& r = Record();
  // The count reveals even a repeat of the same error: 3 becomes 4 though the code stays equal.
  ++r.serial;
  r.errorCode = event->error_code;
  r.requestCode = event->request_code;
  r.minorCode = event->minor_code;
  char buffer[256] = {};
  // A local lookup in Xlib's error database; no protocol request.
  XGetErrorText(display, event->error_code, buffer, sizeof buffer);
  r.text = buffer;
  return 0;
}

}  // namespace

const TXErrorRecord& LastXError() { return Record(); }

bool InstallXErrorHandler() {
  if (Installed()) return false;
  PreviousHandler() = XSetErrorHandler(RecordError);
  Installed() = true;
  return true;
}

void RemoveXErrorHandler() {
  if (!Installed()) return;
  // Puts back the handler that XSetErrorHandler returned at installation.
  XSetErrorHandler(PreviousHandler());
  PreviousHandler() = nullptr;
  Installed() = false;
}

TXErrorTrap::TXErrorTrap(Display* display) : display_(display), startSerial_(Record().serial) {}

bool TXErrorTrap::Check() {
  // Errors arrive asynchronously; False keeps queued events. With a null display, only errors
  // already recorded count.
  if (display_ != nullptr) XSync(display_, False);
  return Record().serial != startSerial_;
}

std::string TXErrorTrap::Text() const {
  return Record().serial != startSerial_ ? Record().text : std::string();
}

int TXErrorTrap::ErrorCode() const {
  return Record().serial != startSerial_ ? Record().errorCode : 0;
}
