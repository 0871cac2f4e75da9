#include "GLXErrorTrap.h"

namespace {
// The innermost trap; traps nest on the GUI thread only.
TXErrorTrap* activeTrap = nullptr;
}  // namespace

TXErrorTrap::TXErrorTrap(Display* display) : display_(display), outer_(activeTrap) {
  // Errors of earlier requests belong to whoever sent them.
  if (display_) XSync(display_, False);
  previousHandler_ = XSetErrorHandler(&TXErrorTrap::Handler);
  activeTrap = this;
}

TXErrorTrap::~TXErrorTrap() {
  if (display_) XSync(display_, False);
  activeTrap = outer_;
  XSetErrorHandler(previousHandler_);
}

int TXErrorTrap::Sync() {
  if (display_) XSync(display_, False);
  return errorCode_;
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
