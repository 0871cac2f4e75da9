// Helpers for tests of the component framework: an application per test, running the
// message loop until a condition holds, XTest input on the application's own connection
// (so it reaches the server after every request the framework made before) and pixel grabs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "Application.h"
#include "Controls.h"
#include "WindowCapture.h"

class FrameworkTest : public ::testing::Test {
protected:
  void SetUp() override { app_ = std::make_unique<TApplication>(); }
  void TearDown() override { app_.reset(); }

  std::unique_ptr<TApplication> app_;
};

// Handles messages (waiting when there are none) until `done` holds; gives up after
// `guardMs` so that a broken test fails instead of hanging. Returns done().
bool RunUntil(const std::function<bool()>& done, unsigned guardMs = 10000);

// Handles messages until the control's top-level window is mapped and nothing is pending.
bool ShowAndSettle(TWinControl* control);

// Handles what is pending after making sure the server has answered every request so far.
void Settle();

// XTest input on the application's display, flushed and synchronised.
void FakeKey(unsigned long keysym, bool press);
void TapKey(unsigned long keysym);
void FakeMotion(int screenX, int screenY);
void FakeButton(unsigned button, bool press);
void ClickAt(int screenX, int screenY, unsigned button = 1);

std::optional<RgbImage> CaptureControl(TWinControl* control);

// True when the image pixel equals the colour (0x00BBGGRR, system colours resolved).
bool PixelIs(const RgbImage& image, int x, int y, TColor color);
