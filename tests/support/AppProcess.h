// Drives the real demo executable (or another program) in end-to-end tests: starts it, finds its window,
// reads its title and pixels; input to it goes through FakeInput.h.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WaitUntil.h"
#include "WindowCapture.h"

namespace WaterBasin::Testing {

class AppProcess {
public:
  // Starts `path` with the given working directory, extra environment entries and
  // command-line arguments.
  AppProcess(const std::string& path, const std::string& workingDirectory = {},
             const std::vector<std::string>& environment = {}, const std::vector<std::string>& arguments = {});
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
  // The most memory the running process has allocated so far, in bytes: its resident peak
  // (VmHWM) less the file-backed and shared pages resident now. Mapped libraries are left out:
  // how much of them is resident differs between machines, by a hundred megabytes and more.
  // Under AddressSanitizer the program runs with a bounded quarantine of freed blocks, so the
  // figure does not grow with its running time.
  std::optional<long long> PeakAllocatedBytes() const;

  Display* display() const { return display_; }

private:
  pid_t pid_ = -1;
  int stderrFd_ = -1;
  std::string stderrText_;
  Display* display_ = nullptr;
};

// A top-level window of another process, seen through our own display connection.
struct TopWindow {
  Display* display;
  Window window;

  std::string Title() const { return WindowTitle(display, window); }
  // Client size of the window.
  std::pair<int, int> Size() const;
  std::optional<RgbImage> Capture() const { return CaptureWindow(display, window); }
  // True when the window has the keyboard focus (keys from XTest go to it).
  bool HasFocus() const;
  // Root coordinates of a client point.
  std::pair<int, int> ToRoot(int x, int y) const;
};

// True when the image is a painted message box: mostly the button face, with a few hundred
// dark pixels of text (a window not painted yet reads black or as what was there before).
bool ShowsMessageBox(const std::optional<RgbImage>& image);

// The status the demo's timer writes into the main window's title every second
// ("12.3 FPS / 0.456 ms").
bool IsStatusTitle(const std::string& title);
// The demo's main window: titled "Form1" until the first status, a second after start,
// which may come right after the window maps.
bool IsMainWindowTitle(const std::string& title);

// The first viewable window whose _NET_WM_NAME/WM_NAME passes `match`, waiting up to `timeout`.
std::optional<TopWindow> WaitForWindow(Display* display,
                                       const std::function<bool(const std::string&)>& match,
                                       std::chrono::milliseconds timeout);
// All viewable windows with a title.
std::vector<TopWindow> TitledWindows(Display* display);

}  // namespace WaterBasin::Testing
