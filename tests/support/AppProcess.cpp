#include "AppProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestDisplay.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace WaterBasin::Testing {

namespace {
// Windows of the program under test come and go while we look at them: a request on a
// window that has just gone is not an error of the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The sanitizer options for the program: ours, with a freed-block quarantine of 16 MB unless
// one is set. Under AddressSanitizer a freed block waits in a quarantine of up to 256 MB
// before it is reused, so a program's resident memory climbs with its running time until that
// is full (seen on the demo: 359 MB two seconds after the start, 417 MB two seconds later,
// flat at 100 MB with 16 MB), and PeakAllocatedBytes would measure how long it ran rather
// than what it holds. Builds without the sanitizer ignore the setting.
std::string ProgramSanitizerOptions() {
  const char* current = std::getenv("ASAN_OPTIONS");
  std::string options = current != nullptr ? current : "";
  if (options.find("quarantine_size_mb") == std::string::npos)
    options += options.empty() ? "quarantine_size_mb=16" : ":quarantine_size_mb=16";
  return "ASAN_OPTIONS=" + options;
}
}  // namespace

AppProcess::AppProcess(const std::string& path, const std::string& workingDirectory,
                       const std::vector<std::string>& environment, const std::vector<std::string>& arguments) {
  XSetErrorHandler(IgnoreXError);
  display_ = OpenTestDisplay();
  if (display_ == nullptr) throw std::runtime_error("test: cannot open the X display");
  // Made before the fork: the child only sets it.
  const std::string sanitizerOptions = ProgramSanitizerOptions();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("test: pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("test: fork failed");
  if (pid_ == 0) {
    // The program ends with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
    putenv(const_cast<char*>(sanitizerOptions.c_str()));
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  stderrFd_ = pipeFds[0];
  fcntl(stderrFd_, F_SETFL, O_NONBLOCK);
}

AppProcess::~AppProcess() {
  Stop();
  if (stderrFd_ >= 0) close(stderrFd_);
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool AppProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  return waitpid(pid_, &status, WNOHANG) == 0;
}

std::optional<int> AppProcess::WaitExit(std::chrono::milliseconds timeout) {
  std::optional<int> result;
  WaitUntil(
      [&] {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
          result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          pid_ = -1;
          return true;
        }
        return r < 0;
      },
      timeout);
  return result;
}

void AppProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!WaitExit(std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    WaitExit(std::chrono::seconds(5));
  }
  pid_ = -1;
}

std::string AppProcess::Stderr() {
  char buffer[4096];
  ssize_t n;
  while (stderrFd_ >= 0 && (n = read(stderrFd_, buffer, sizeof buffer)) > 0)
    stderrText_.append(buffer, static_cast<size_t>(n));
  return stderrText_;
}

std::optional<long long> AppProcess::PeakAllocatedBytes() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::optional<long long> peak, file, shared;
  // Lines such as "VmHWM:  1234 kB".
  const auto kilobytes = [](const std::string& line, const char* key, std::optional<long long>& into) {
    if (line.rfind(key, 0) == 0) into = std::stoll(line.substr(std::char_traits<char>::length(key))) * 1024;
  };
  for (std::string line; std::getline(status, line);) {
    kilobytes(line, "VmHWM:", peak);
    kilobytes(line, "RssFile:", file);
    kilobytes(line, "RssShmem:", shared);
  }
  if (!peak || !file || !shared) return std::nullopt;
  return *peak - *file - *shared;
}

std::pair<int, int> TopWindow::Size() const {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  return {attributes.width, attributes.height};
}

bool TopWindow::HasFocus() const {
  Window focus = 0;
  int revertTo = 0;
  XGetInputFocus(display, &focus, &revertTo);
  return focus == window;
}

std::pair<int, int> TopWindow::ToRoot(int x, int y) const {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
  return {rx, ry};
}

bool ShowsMessageBox(const std::optional<RgbImage>& image) {
  if (!image) return false;
  long face = 0, dark = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const std::uint8_t* p = image->At(x, y);
      if (p[0] == 212 && p[1] == 208 && p[2] == 200) ++face;  // clBtnFace
      if (p[0] + p[1] + p[2] < 200) ++dark;
    }
  return face * 2 > long(image->width) * image->height && dark > 200;
}

bool IsStatusTitle(const std::string& title) {
  static const std::regex status(R"(\d+\.\d FPS / \d+\.\d{3} ms)");
  return std::regex_match(title, status);
}

bool IsMainWindowTitle(const std::string& title) { return title == "Form1" || IsStatusTitle(title); }

namespace {

void Collect(Display* display, Window window, std::vector<TopWindow>& out) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
      !WindowTitle(display, window).empty())
    out.push_back({display, window});
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) Collect(display, children[i], out);
  if (children) XFree(children);
}

}  // namespace

std::vector<TopWindow> TitledWindows(Display* display) {
  std::vector<TopWindow> out;
  Collect(display, DefaultRootWindow(display), out);
  return out;
}

std::optional<TopWindow> WaitForWindow(Display* display,
                                       const std::function<bool(const std::string&)>& match,
                                       std::chrono::milliseconds timeout) {
  std::optional<TopWindow> found;
  WaitUntil(
      [&] {
        for (const TopWindow& w : TitledWindows(display))
          if (match(w.Title())) {
            found = w;
            return true;
          }
        return false;
      },
      timeout);
  return found;
}

}  // namespace WaterBasin::Testing
