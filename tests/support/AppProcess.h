// Drives the real demo executable in end-to-end tests: starts it, finds its window,
// reads its title and pixels, and injects mouse and keyboard input with XTest.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WindowCapture.h"

class AppProcess {
public:
  // Starts `path` with the given working directory and extra environment entries.
  AppProcess(const std::string& path, const std::string& workingDirectory = {},
             const std::vector<std::string>& environment = {});
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  bool Running();
  // Waits for the process to end; returns its exit status, or nullopt on timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  // Ends the process (SIGTERM, then SIGKILL) and reaps it.
  void Stop();
  // Text the process wrote on stderr so far (read after it ended).
  std::string Stderr();
  // The most memory the running process has held resident so far (VmHWM), in bytes.
  std::optional<long long> PeakResidentBytes() const;

  Display* display() const { return display_; }

private:
  pid_t pid_ = -1;
  int stderrFd_ = -1;
  std::string stderrText_;
  Display* display_ = nullptr;
};

// Polls `condition` every 20 ms until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// A top-level window of another process, seen through our own display connection.
struct TopWindow {
  Display* display;
  Window window;

  std::string Title() const { return WindowTitle(display, window); }
  // Client size of the window.
  std::pair<int, int> Size() const;
  std::optional<RgbImage> Capture() const { return CaptureWindow(display, window); }
  // Root coordinates of a client point.
  std::pair<int, int> ToRoot(int x, int y) const;
};

// The first viewable window whose _NET_WM_NAME/WM_NAME passes `match`, waiting up to `timeout`.
std::optional<TopWindow> WaitForWindow(Display* display,
                                       const std::function<bool(const std::string&)>& match,
                                       std::chrono::milliseconds timeout);
// All viewable windows with a title.
std::vector<TopWindow> TitledWindows(Display* display);

// XTest input, in root coordinates; each call flushes and syncs.
namespace FakeInput {
void MoveTo(Display* display, int rootX, int rootY);
void Button(Display* display, unsigned button, bool press);
void Key(Display* display, unsigned long keysym, bool press);
void TapKey(Display* display, unsigned long keysym);
}  // namespace FakeInput
