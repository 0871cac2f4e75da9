// Early warning of window destruction: code that keeps resources tied to an X window
// (a rendering context, for instance) asks to be told before that window, or any of its
// ancestors, is destroyed, so that it can release them while the window still exists.
#pragma once

#include <X11/Xlib.h>

#include <functional>

namespace WaterBasin {

using TWindowDestroyCallback = std::function<void()>;

namespace WindowDestroyNotice {

// Calls `callback` once, just before `window` or one of its ancestors is destroyed by the
// framework. Returns a token for Remove; the registration ends after the call.
int Add(Display* display, Window window, TWindowDestroyCallback callback);
void Remove(int token);

// Called by whoever is about to destroy `window`: runs, then drops, the callbacks of every
// registered window that is `window` itself or one of its descendants.
void NotifyDestroying(Display* display, Window window);

}  // namespace WindowDestroyNotice

}  // namespace WaterBasin
