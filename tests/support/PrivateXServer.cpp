/*
 * Runs an Xvfb child process and learns its display number through a pipe. The child hands the
 * pipe's write end to Xvfb as -displayfd; the constructor reads digits up to the newline and
 * builds the name that Connection opens. The process id is the state the methods share: Kill sets
 * it to -1 once the child is reaped, after which Connection returns null and another Kill does
 * nothing.
 */
#include "PrivateXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

#include "TestDisplay.h"

namespace WaterBasin::Testing {

PrivateXServer::PrivateXServer(const std::vector<std::string>& arguments) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("test: pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("test: fork failed");
  if (pid_ == 0) {
    // The kernel kills the server when the thread that forked it ends, so a crashed test leaves
    // none running; the setting outlives execvp.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(pipeFds[0]);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    const std::string fd = std::to_string(pipeFds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-noreset"};
    bool screenGiven = false;
    for (const std::string& a : arguments) screenGiven = screenGiven || a == "-screen";
    if (!screenGiven) args.insert(args.end(), {"-screen", "0", "640x480x24"});
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("Xvfb", argv.data());
    // Reached only when execvp fails. The exit handlers copied from the test do not run, and the
    // parent sees the pipe close.
    _exit(127);
  }
  // With this copy still open, a dead child would never show as end of file.
  close(pipeFds[1]);
  // Xvfb writes its display number once it listens; end of file means it failed.
  std::string number;
  for (;;) {
    pollfd fd{pipeFds[0], POLLIN, 0};
    // The 20 seconds start anew for each character.
    if (poll(&fd, 1, 20000) <= 0) break;
    char c = 0;
    if (read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
    if (std::isdigit(static_cast<unsigned char>(c))) number += c;
  }
  close(pipeFds[0]);
  if (number.empty()) {
    Kill();
    throw std::runtime_error("test: the private Xvfb did not start");
  }
  name_ = ":" + number;
}

PrivateXServer::~PrivateXServer() { Kill(); }

Display* PrivateXServer::Connection() {
  if (connection_ == nullptr && pid_ > 0)
    RetryConnect("XOpenDisplay (private server)",
                 [&] { return (connection_ = XOpenDisplay(name_.c_str())) != nullptr; });
  return connection_;
}

void PrivateXServer::Kill() {
  // Our connection goes first: Xlib would end the test on a connection to a dead server.
  if (connection_ != nullptr) {
    XCloseDisplay(connection_);
    connection_ = nullptr;
  }
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace WaterBasin::Testing
