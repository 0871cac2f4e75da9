// A GLX rendering context on a window made for it, for tests that need real contexts.
#pragma once

#include <functional>
#include <memory>

#include "Platform/GLGLXContext.h"
#include "XTestWindow.h"

template <typename TContext = TGLGLXContext>
struct TGLXTestContext {
  // `configure` sets the request before the visual is chosen; the window is made with the
  // chosen visual (under `parent` when given) and the context created on it.
  explicit TGLXTestContext(Display* display, std::function<void(TContext&)> configure = {},
                           Window parent = 0)
      : context(std::make_unique<TContext>()) {
    context->SetOptions({ctxDoubleBuffered});
    context->SetDepthBits(16);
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
