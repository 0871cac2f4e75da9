// The GL test kit: how a test gets a display, an OpenGL context, a scene buffer or input.
//
// Every test program has one X display connection for its windows and contexts,
// SharedTestDisplay() (TestDisplay.h): opened at the first use with a short bounded retry,
// never closed, so that the GL driver stays loaded until the leak checker has run. Every
// context below asks for the same configuration unless a test changes it: double-buffered
// RGBA with a 24-bit depth buffer. One way for each need:
//   - need a current context          -> TGLTestContext gl; with WB_REQUIRE_GL(gl) in SetUp:
//                                        the engine's GLX context on a small window, current
//                                        from construction to destruction, in OpenGL's own
//                                        default state;
//   - need an engine context to make,
//     configure or examine yourself   -> TGLXTestContext<TContext> c(configure, parent):
//                                        created on its window, not current;
//   - need a window scene buffer      -> TBufferGL gl{buffer} (SceneBufferTestKit.h): the
//                                        buffer's own context on a test window, current or
//                                        not; with TTestBuffer buffer (SceneTestKit.h), the
//                                        engine's buffer counting what the scene asks of it;
//   - need fake input                 -> FakeInput::MoveTo/Button/Key/TapKey/Click (FakeInput.h)
//                                        on the connection whose windows get the input;
//                                        XSendEvent to one control: SendKey, SendButton, ...
//                                        (FrameworkTestSupport.h).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Platform/GLGLXContext.h"
#include "TestDisplay.h"
#include "XTestWindow.h"

namespace WaterBasin::Testing {

// The configuration every test context asks for before a test changes it.
void ApplyTestContextRequest(TGLContext& context);

template <typename TContext = TGLGLXContext>
struct TGLXTestContext {
  // `configure` changes the request before the visual is chosen; the window is made with the
  // chosen visual (under `parent` when given) and the context created on it.
  explicit TGLXTestContext(std::function<void(TContext&)> configure = {}, Window parent = 0,
                           Display* display = SharedTestDisplay())
      : context(std::make_unique<TContext>()) {
    ApplyTestContextRequest(*context);
    if (configure) configure(*context);
    const XVisualInfo visual = context->ChooseVisualInfo(display, DefaultScreen(display));
    window = std::make_unique<TXTestWindow>(display, visual, parent);
    context->CreateContext({display, window->Get()});
  }
  ~TGLXTestContext() { context.reset(); }  // before its window

  TContext* operator->() const { return context.get(); }
  TContext& operator*() const { return *context; }

  std::unique_ptr<TXTestWindow> window;
  std::unique_ptr<TContext> context;
};

class TGLTestContext {
public:
  // On failure Valid() is false and Error() says why.
  TGLTestContext();
  ~TGLTestContext();
  TGLTestContext(const TGLTestContext&) = delete;
  TGLTestContext& operator=(const TGLTestContext&) = delete;

  bool Valid() const { return context_ != nullptr; }
  const std::string& Error() const { return error_; }
  TGLContext* Context() const;
  // The size of its window, and so of its viewport.
  static constexpr int Width() { return 64; }
  static constexpr int Height() { return 64; }

private:
  std::unique_ptr<TGLXTestContext<>> context_;
  std::string error_;
};

// In a GoogleTest body or SetUp: fail the test when no GL context could be made (the test
// command always runs an X server, so a missing context is a fault, not a reason to skip).
// Takes a TGLTestContext or a TBufferGL.
#define WB_REQUIRE_GL(gl)                                                 \
  do {                                                                    \
    if (!(gl).Valid()) GTEST_FAIL() << "no GL context: " << (gl).Error(); \
  } while (false)

}  // namespace WaterBasin::Testing
