#include "XErrorTrap.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>

namespace WaterBasin {

int TXErrorHandling::Record(Display* display, XErrorEvent* event) {
  TXErrorRecord& r = Instance().lastError_;
  ++r.serial;
  r.errorCode = event->error_code;
  r.requestCode = event->request_code;
  r.minorCode = event->minor_code;
  // A local lookup in Xlib's error database; no protocol request.
  r.text = XErrorText(display, event->error_code);
  return 0;
}

int TXErrorHandling::ConnectionLost(Display* display) {
  // Nothing may use the connection any more, and the process's exit handlers would (the GL
  // driver's among them, with threads still drawing): one line, then the process ends now.
  std::fprintf(stderr, "%s: the connection to the X server \"%s\" is lost (the server ended or closed it)\n",
               program_invocation_short_name, display != nullptr ? DisplayString(display) : "");
  std::fflush(stderr);
  _exit(1);
}

bool TXErrorHandling::InstallRecorder() {
  if (recorderInstalled_) return false;
  replacedHandler_ = XSetErrorHandler(&TXErrorHandling::Record);
  replacedIOHandler_ = XSetIOErrorHandler(&TXErrorHandling::ConnectionLost);
  recorderInstalled_ = true;
  return true;
}

void TXErrorHandling::RemoveRecorder() {
  if (!recorderInstalled_) return;
  XSetErrorHandler(replacedHandler_);
  XSetIOErrorHandler(replacedIOHandler_);
  replacedHandler_ = nullptr;
  replacedIOHandler_ = nullptr;
  recorderInstalled_ = false;
}

const TXErrorRecord& LastXError() { return TXErrorHandling::Instance().LastError(); }

bool InstallXErrorHandler() { return TXErrorHandling::Instance().InstallRecorder(); }

void RemoveXErrorHandler() { TXErrorHandling::Instance().RemoveRecorder(); }

TXErrorTrap::TXErrorTrap(Display* display)
    : display_(display), outer_(TXErrorHandling::Instance().innermostTrap_) {
  // Errors of earlier requests belong to whoever sent them.
  if (display_) XSync(display_, False);
  previousHandler_ = XSetErrorHandler(&TXErrorTrap::Handler);
  TXErrorHandling::Instance().innermostTrap_ = this;
}

TXErrorTrap::~TXErrorTrap() {
  // Errors of requests sent after the last Sync still belong to this trap.
  if (display_ && !synced_) XSync(display_, False);
  TXErrorHandling::Instance().innermostTrap_ = outer_;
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
  TXErrorTrap* trap = TXErrorHandling::Instance().innermostTrap_;
  if (trap && trap->errorCode_ == 0) trap->errorCode_ = event->error_code;
  return 0;
}

std::string XErrorText(Display* display, int errorCode) {
  char buffer[256] = {};
  if (display) XGetErrorText(display, errorCode, buffer, sizeof buffer);
  return buffer[0] ? std::string(buffer) : "X error " + std::to_string(errorCode);
}

}  // namespace WaterBasin
