#include "XErrorTrap.h"

namespace WaterBasin {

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
  ++r.serial;
  r.errorCode = event->error_code;
  r.requestCode = event->request_code;
  r.minorCode = event->minor_code;
  // A local lookup in Xlib's error database; no protocol request.
  r.text = XErrorText(display, event->error_code);
  return 0;
}

// The innermost trap.
TXErrorTrap* activeTrap = nullptr;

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
  XSetErrorHandler(PreviousHandler());
  PreviousHandler() = nullptr;
  Installed() = false;
}

TXErrorTrap::TXErrorTrap(Display* display) : display_(display), outer_(activeTrap) {
  // Errors of earlier requests belong to whoever sent them.
  if (display_) XSync(display_, False);
  previousHandler_ = XSetErrorHandler(&TXErrorTrap::Handler);
  activeTrap = this;
}

TXErrorTrap::~TXErrorTrap() {
  // Errors of requests sent after the last Sync still belong to this trap.
  if (display_ && !synced_) XSync(display_, False);
  activeTrap = outer_;
  XSetErrorHandler(previousHandler_);
}

int TXErrorTrap::Sync() {
  if (display_) XSync(display_, False);
  synced_ = true;
  return errorCode_;
}

std::string TXErrorTrap::Text() const {
  return errorCode_ != 0 ? XErrorText(display_, errorCode_) : std::string();
}

int TXErrorTrap::Handler(Display*, XErrorEvent* event) {
  if (activeTrap && activeTrap->errorCode_ == 0) activeTrap->errorCode_ = event->error_code;
  return 0;
}

std::string XErrorText(Display* display, int errorCode) {
  char buffer[256] = {};
  if (display) XGetErrorText(display, errorCode, buffer, sizeof buffer);
  return buffer[0] ? std::string(buffer) : "X error " + std::to_string(errorCode);
}

}  // namespace WaterBasin
