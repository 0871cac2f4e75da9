/*
 * Keeps one kit context current for the lifetime of the object and turns exceptions from making it
 * into an error text.
 */
#include "GLTestKit.h"

#include <exception>

namespace WaterBasin::Testing {

void ApplyTestContextRequest(TGLContext& context) {
  context.SetOptions({ctxDoubleBuffered});
  context.SetColorBits(24);
  context.SetDepthBits(24);
}

TGLTestContext::TGLTestContext() {
  if (SharedTestDisplay() == nullptr) {
    error_ = "cannot open the X display (is DISPLAY set?)";
    return;
  }
  try {
    auto made = std::make_unique<TGLXTestContext<>>();
    (*made)->Activate();
    // Stored only once Activate() has returned, so an exception there leaves context_ null and
    // Valid() false.
    context_ = std::move(made);
  } catch (const std::exception& e) {
    error_ = e.what();
  }
}

TGLTestContext::~TGLTestContext() {
  if (context_ != nullptr && (*context_)->Active()) (*context_)->SetActive(false);
}

TGLContext* TGLTestContext::Context() const { return context_ != nullptr ? context_->context.get() : nullptr; }

}  // namespace WaterBasin::Testing
