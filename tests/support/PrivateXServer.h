// An X server of a test's own, for cases that change the server itself: one started without
// an extension or with another screen depth, or one that is killed while a program uses it.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace WaterBasin::Testing {

class PrivateXServer {
public:
  // Starts Xvfb on a free display with the given extra arguments (such as "-extension",
  // "GLX", or "-screen", "0", "640x480x8") and waits until it accepts clients; throws
  // std::runtime_error when it does not start.
  explicit PrivateXServer(const std::vector<std::string>& arguments = {});
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }
  // "DISPLAY=:N", for a program's environment.
  std::string DisplayVariable() const { return "DISPLAY=" + name_; }
  // A connection of the test to this server (opened at the first call, with the bounded
  // retry of TestDisplay.h); closed by Kill and by the destructor.
  Display* Connection();
  // Kills the server at once (SIGKILL) and waits for it to end.
  void Kill();

private:
  pid_t pid_ = -1;
  std::string name_;
  Display* connection_ = nullptr;
};

}  // namespace WaterBasin::Testing
