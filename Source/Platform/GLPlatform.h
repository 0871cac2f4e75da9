// How a program chooses the window system its rendering contexts come from, and with it
// window, pbuffer or headless rendering.
//
// No context class registers itself (a static library would drop a unit that nothing names).
// A program calls UseGLPlatform once at start-up, before its first scene buffer creates a
// rendering context; a program that shows a scene viewer need not, as the viewer registers the
// GLX class itself.
//   - In a window: a scene viewer; or, with a window of its own, UseGLPlatform(GLX), the window
//     made with the visual TGLGLXContext::ChooseVisualInfo gives for the buffer's request, and
//     the buffer's CreateRenderingContext(XOutputDevice(display, window), false).
//   - Off-screen with an X server: UseGLPlatform(GLX) and memory contexts (GLX pbuffers), for
//     example through TGLMemoryViewer.
//   - Headless, with no X server at all: UseGLPlatform(EGL) (or Auto with DISPLAY unset) and
//     memory contexts on EGL pbuffers; window contexts are refused there.
#pragma once

namespace WaterBasin {

enum class TGLPlatform {
  Auto,  // GLX when the DISPLAY variable names a display, else EGL
  GLX,   // X11 windows and pbuffers through GLX
  EGL,   // headless pbuffers through EGL, no X server needed
};

// Makes the context class of `platform` the one ContextManager()->NewContext creates, in
// place of the other platform's class, and answers the platform chosen. Calling it again with
// the same platform changes nothing; contexts that exist already keep their class.
TGLPlatform UseGLPlatform(TGLPlatform platform = TGLPlatform::Auto);

}  // namespace WaterBasin
