// The demo in a hostile window system: no usable OpenGL, an X server that dies while it
// starts, its window destroyed or unmapped by another client. Each ends in a clear message
// and an exit status, or in recovery; never in a signal, a hang or endless message boxes.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppProcess.h"
#include "CaseNames.h"
#include "PrivateXServer.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using namespace std::chrono_literals;

// A process that ends by a signal reads as 128 + the signal's number; a hang as no status.
constexpr auto kExitTimeout = 20s;

// The line of stderr that starts with `prefix`, "" when none does.
std::string LineStartingWith(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) return line;
  return {};
}

// ---------------------------------------------------------------------------------------
// No usable OpenGL at start-up

struct NoGLCase {
  const char* name;
  std::vector<std::string> serverArguments;
  std::vector<std::string> environment;  // besides DISPLAY
  const char* reason;                    // what the message must say
};
void PrintTo(const NoGLCase& c, std::ostream* os) { *os << c.name; }

class WithoutUsableGL : public ::testing::TestWithParam<NoGLCase> {};

TEST_P(WithoutUsableGL, StartupEndsWithItsReasonAndStatusOne) {
  const NoGLCase& c = GetParam();
  PrivateXServer server(c.serverArguments);
  std::vector<std::string> environment = c.environment;
  environment.push_back(server.DisplayVariable());
  AppProcess app(WB_APP_PATH, "/", environment);
  const auto status = app.WaitExit(kExitTimeout);
  ASSERT_TRUE(status) << "still running: " << app.Stderr();
  EXPECT_EQ(*status, 1) << app.Stderr();
  const std::string text = app.Stderr();
  const std::string line = LineStartingWith(text, "waterbasin: ");
  EXPECT_NE(line.find(c.reason), std::string::npos) << text;
  EXPECT_EQ(text.find("terminate called"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Startup, WithoutUsableGL,
    ::testing::Values(NoGLCase{"ServerWithoutGLX", {"-extension", "GLX"}, {}, "no GLX"},
                      NoGLCase{"EightBitScreen", {"-screen", "0", "640x480x8"}, {}, "no GLX"},
                      NoGLCase{"MissingDriver", {}, {"LIBGL_DRIVERS_PATH=/nonexistent-gl-drivers"}, "OpenGL driver"}),
    PrintedCaseName());

// ---------------------------------------------------------------------------------------
// The X server dies during start-up

bool HasAnyWindow(Display* display) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  if (children != nullptr) XFree(children);
  return count > 0;
}

struct KillPoint {
  const char* name;
  // True once the start-up has reached the point where the server is killed.
  std::function<bool(Display*)> reached;
  // Then the server is killed this much later. Not a wait for anything: every moment must
  // give the same outcome, and this one falls inside the GL library's set-up for the display
  // (it loads the driver, for a few hundred milliseconds), where a lost connection crashed it.
  std::chrono::milliseconds later{0};
};
void PrintTo(const KillPoint& c, std::ostream* os) { *os << c.name; }

class ServerKilled : public ::testing::TestWithParam<KillPoint> {};

TEST_P(ServerKilled, DuringStartupEndsWithAMessageAndStatusOne) {
  PrivateXServer server;
  Display* watch = server.Connection();
  ASSERT_NE(watch, nullptr);
  AppProcess app(WB_APP_PATH, "/", {server.DisplayVariable()});
  ASSERT_TRUE(WaitUntil([&] { return GetParam().reached(watch) || !app.Running(); }, 20s)) << app.Stderr();
  ASSERT_TRUE(app.Running()) << app.Stderr();
  std::this_thread::sleep_for(GetParam().later);
  server.Kill();
  const auto status = app.WaitExit(kExitTimeout);
  ASSERT_TRUE(status) << "still running: " << app.Stderr();
  EXPECT_EQ(*status, 1) << app.Stderr();
  const std::string text = app.Stderr();
  EXPECT_NE(LineStartingWith(text, "waterbasin: the connection to the X server \"" + server.Name()),
            "")
      << text;
}

INSTANTIATE_TEST_SUITE_P(
    Startup, ServerKilled,
    ::testing::Values(
        // The form's window exists; the OpenGL set-up of the viewer comes next.
        KillPoint{"WhenItsFirstWindowExists", HasAnyWindow},
        KillPoint{"WhileItsOpenGLIsSetUp", HasAnyWindow, 150ms},
        KillPoint{"WhenItsWindowShows",
                  [](Display* d) { return WaitForWindow(d, IsMainWindowTitle, 0ms).has_value(); }},
        KillPoint{"AfterItsFirstStatus",
                  [](Display* d) { return WaitForWindow(d, IsStatusTitle, 0ms).has_value(); }}),
    PrintedCaseName());

// ---------------------------------------------------------------------------------------
// Another client destroys or unmaps the main window

struct DestroyPoint {
  const char* name;
  bool (*title)(const std::string&);  // the window is destroyed once its title passes this
};
void PrintTo(const DestroyPoint& c, std::ostream* os) { *os << c.name; }

// The demo's own exit status decides here. Under the sanitizer its end-of-run leak check
// would decide instead, and that check finds a few bytes or none depending on how far the
// OpenGL driver got before the end, so it is off for these runs.
const std::vector<std::string> kOwnExitStatus = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"};

// The exit status of the demo closed by the window manager's close request, once it draws.
std::optional<int> StatusAfterAClose() {
  AppProcess app(WB_APP_PATH, "/", kOwnExitStatus);
  const auto window = WaitForWindow(app.display(), IsStatusTitle, 20s);
  if (!window) return std::nullopt;
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window->window;
  close.xclient.format = 32;
  close.xclient.message_type = XInternAtom(app.display(), "WM_PROTOCOLS", False);
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(app.display(), "WM_DELETE_WINDOW", False));
  XSendEvent(app.display(), window->window, False, NoEventMask, &close);
  XSync(app.display(), False);
  return app.WaitExit(kExitTimeout);
}

class MainWindowDestroyed : public ::testing::TestWithParam<DestroyPoint> {};

TEST_P(MainWindowDestroyed, EndsTheProgramAsClosingItDoes) {
  const std::optional<int> closed = StatusAfterAClose();
  ASSERT_TRUE(closed) << "the demo did not end after a close request";
  ASSERT_EQ(*closed, 0) << "a close request ends the demo with another status";

  AppProcess app(WB_APP_PATH, "/", kOwnExitStatus);
  const auto window = WaitForWindow(app.display(), GetParam().title, 20s);
  ASSERT_TRUE(window) << app.Stderr();
  XDestroyWindow(app.display(), window->window);
  XSync(app.display(), False);
  const auto status = app.WaitExit(kExitTimeout);
  ASSERT_TRUE(status) << "still running: " << app.Stderr();
  EXPECT_EQ(*status, *closed) << app.Stderr();
  const std::string text = app.Stderr();
  EXPECT_EQ(text.find("Context activation failed"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Demo, MainWindowDestroyed,
                         ::testing::Values(DestroyPoint{"AsSoonAsItShows", IsMainWindowTitle},
                                           DestroyPoint{"WhileItDraws", IsStatusTitle}),
                         PrintedCaseName());

bool ShowsNoFrames(const std::string& title) { return title.rfind("0.0 FPS /", 0) == 0; }

TEST(Demo, DrawsNothingWhileUnmappedAndDrawsAgainWhenMapped) {
  AppProcess app(WB_APP_PATH, "/");
  const auto window = WaitForWindow(app.display(), IsStatusTitle, 20s);
  ASSERT_TRUE(window) << app.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return IsStatusTitle(window->Title()) && !ShowsNoFrames(window->Title()); }, 20s))
      << window->Title();

  // The title, written every second, gives the frames drawn in the second before.
  XUnmapWindow(app.display(), window->window);
  XSync(app.display(), False);
  EXPECT_TRUE(WaitUntil([&] { return ShowsNoFrames(window->Title()); }, 10s)) << window->Title();

  XMapWindow(app.display(), window->window);
  XSync(app.display(), False);
  EXPECT_TRUE(WaitUntil([&] { return IsStatusTitle(window->Title()) && !ShowsNoFrames(window->Title()); }, 10s))
      << window->Title();
  EXPECT_TRUE(app.Running());
}

}  // namespace
