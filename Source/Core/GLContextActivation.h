// Keeps a rendering context active for the length of a scope. Every block of GL calls runs
// between an Activate and its Deactivate; written out by hand, each block needs a try/catch
// to give the context up on an error, and a failing Deactivate in that catch would replace
// the error being reported. This guard does both in one place.
#pragma once

#include <utility>

#include "GLContext.h"

namespace WaterBasin {

class TGLContextActivation {
public:
  // Activates `context` (nested when it is current already); an error leaves it as it was.
  explicit TGLContextActivation(TGLContext& context) : context_(&context) { context.Activate(); }

  // Leaving the scope by an error: deactivates quietly, the error in flight is the one that
  // counts.
  ~TGLContextActivation() {
    if (context_ == nullptr) return;
    try {
      context_->Deactivate();
    } catch (...) {
      // Nothing can be reported from here.
    }
  }

  TGLContextActivation(const TGLContextActivation&) = delete;
  TGLContextActivation& operator=(const TGLContextActivation&) = delete;

  // The normal end of the scope: deactivates now and lets a failure to do so be reported.
  void Deactivate() { std::exchange(context_, nullptr)->Deactivate(); }

private:
  TGLContext* context_;
};

}  // namespace WaterBasin
