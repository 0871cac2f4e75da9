// Helpers for tests of the component framework: an application per test, running the
// message loop until a condition holds, input sent to one control, and pixel grabs. Real
// pointer and keyboard input (XTest) is FakeInput.h, on the application's own connection so
// that it reaches the server after every request the framework made before.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "Framework/Application.h"
#include "Framework/Controls.h"
#include "WindowCapture.h"

namespace WaterBasin::Testing {

// A new application (and display connection), opened with the bounded retry of
// TestDisplay.h; throws EDisplayError when the server refuses every attempt.
std::unique_ptr<TApplication> MakeTestApplication();

class FrameworkTest : public ::testing::Test {
protected:
  void SetUp() override { app_ = MakeTestApplication(); }
  void TearDown() override { app_.reset(); }

  std::unique_ptr<TApplication> app_;
};

// Handles messages (waiting when there are none) until `done` holds; gives up after
// `guardMs` so that a broken test fails instead of hanging. Returns done().
bool RunUntil(const std::function<bool()>& done, unsigned guardMs = 10000);

// Handles messages until a timer of `intervalMs` started now has fired `ticks` times: long
// enough for any timer of that interval that was running before to have come due.
void RunThroughTimerTicks(unsigned intervalMs, int ticks = 2);

// Handles messages until the control's top-level window is mapped and nothing is pending.
bool ShowAndSettle(TWinControl* control);

// Handles what is pending after making sure the server has answered every request so far.
void Settle();

// Synthetic input: events sent (XSendEvent) to the control's own window, so that tests
// running side by side on one server cannot disturb each other. `state` is the X modifier
// and button mask before the event, as the server would report it. Synchronised.
void SendKey(TWinControl* target, unsigned long keysym, bool press, unsigned state = 0);
void SendKeyTap(TWinControl* target, unsigned long keysym, unsigned state = 0);
void SendButton(TWinControl* target, unsigned button, bool press, int x, int y, unsigned state = 0);
void SendMotion(TWinControl* target, int x, int y, unsigned state = 0);
void SendCrossing(TWinControl* target, bool enter, int x, int y);
// Press and release of button 1 in the middle of the control.
void SendClick(TWinControl* target);

// Repaints the control and reads its pixels, covered parts included.
std::optional<RgbImage> CaptureControl(TWinControl* control);

// True when the image pixel equals the colour (0x00BBGGRR, system colours resolved).
bool PixelIs(const RgbImage& image, int x, int y, TColor color);

}  // namespace WaterBasin::Testing
