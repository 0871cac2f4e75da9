// Start-up time of the demo: from the start of its process to the map of its first top-level
// window (the form is built, its description loaded and its images read by then). Several
// programs are timed in turn, run after run, so that a change in the machine's load touches
// them alike; the median and the quartiles of each are printed. Run it under an X server
// with no other client making windows (scripts/xrun):
//
//   startup_bench [--runs N] [PROGRAM...]   the demo of this tree when no program is named
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(30);

struct TDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// Starts `program` with its output discarded; returns its process id.
pid_t Start(const std::string& program) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Milliseconds from the start of `program` to the map of a window on the root, or nothing
// when the program ends or no window maps in time.
std::optional<double> TimeToMap(Display* display, const std::string& program) {
  const Window root = DefaultRootWindow(display);
  XSync(display, True);  // drop the events of earlier runs
  const auto start = Clock::now();
  const pid_t pid = Start(program);
  if (pid < 0) return std::nullopt;
  std::optional<double> result;
  while (!result && Clock::now() - start < kTimeout) {
    while (!result && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.event == root)
        result = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (result) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;  // ended without a window
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  Stop(pid);
  return result;
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else
      programs.push_back(arg);
  }
  if (programs.empty()) programs.push_back(WB_APP_PATH);
  if (runs <= 0) {
    std::fprintf(stderr, "usage: startup_bench [--runs N] [PROGRAM...]\n");
    return 2;
  }
  const std::unique_ptr<Display, TDisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "startup_bench: cannot open the display\n");
    return 1;
  }
  XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);

  std::vector<std::vector<double>> times(programs.size());
  for (int run = 0; run < runs; ++run)
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const std::optional<double> ms = TimeToMap(display.get(), programs[p]);
      if (!ms) {
        std::fprintf(stderr, "startup_bench: %s showed no window\n", programs[p].c_str());
        return 1;
      }
      times[p].push_back(*ms);
    }
  for (std::size_t p = 0; p < programs.size(); ++p)
    std::printf("%s: time to the window's map over %d runs: median %.1f ms (quartiles %.1f, %.1f)\n",
                programs[p].c_str(), runs, Quantile(times[p], 0.5), Quantile(times[p], 0.25),
                Quantile(times[p], 0.75));
  return 0;
}
