// Switches one cached OpenGL state for the length of a scope. A switch set by hand and set
// back after a drawing call stays wrong when that call fails: OpenGL and the state cache keep
// the temporary value until something sets it again. This guard sets it back through the
// cache on every exit, so both agree with what was there before.
#pragma once

#include "GLState.h"

namespace WaterBasin {

class TGLStateScope {
public:
  // Sets `state` to `on`; the end of the scope gives it back the value the cache held.
  TGLStateScope(TGLStateCache& states, TGLCachedState state, bool on)
      : TGLStateScope(states, state, on, states.States().Contains(state)) {}

  // Sets `state` to `on`; the end of the scope sets it to `restore`, whatever it was before.
  TGLStateScope(TGLStateCache& states, TGLCachedState state, bool on, bool restore)
      : states_(states), state_(state), restore_(restore) {
    Set(on);
  }

  ~TGLStateScope() { Set(restore_); }

  TGLStateScope(const TGLStateScope&) = delete;
  TGLStateScope& operator=(const TGLStateScope&) = delete;

private:
  void Set(bool on) {
    if (on)
      states_.EnableState(state_);
    else
      states_.DisableState(state_);
  }

  TGLStateCache& states_;
  TGLCachedState state_;
  bool restore_;
};

}  // namespace WaterBasin
