// How a program chooses the window system its rendering contexts come from.
//
// No context class registers itself (a static library would drop a unit that nothing names).
// A program calls UseGLPlatform once at start-up, before its first scene buffer creates a
// rendering context; a program that shows a scene viewer need not, as the viewer registers the
// GLX class itself. To draw into an X window of its own without a viewer, a program calls
// UseGLPlatform(TGLPlatform::GLX), makes the window with the visual TGLGLXContext's
// ChooseVisualInfo gives for the buffer's request, and calls the buffer's
// CreateRenderingContext(XOutputDevice(display, window), false).
#pragma once

enum class TGLPlatform {
  Auto,  // GLX
  GLX,   // X11 windows through GLX
};

// Makes the context class of `platform` the one ContextManager()->NewContext creates, in
// place of any other platform's class, and answers the platform chosen. Calling it again with
// the same platform changes nothing; contexts that exist already keep their class.
TGLPlatform UseGLPlatform(TGLPlatform platform = TGLPlatform::Auto);
