// The GLX rendering context: turns the context's request into a framebuffer configuration of
// an X display, creates, shares, activates and destroys the native GLX context, and re-binds
// the GL entry points and flags when a context of another configuration or driver becomes
// current.
//
// Choosing the configuration: unless the GL library is Mesa's own libGL (IsMesaLibrary) or
// LegacyFormatOnly is set, the extended path asks glXChooseFBConfig with a fixed order of
// fallbacks; when that gives nothing, the visual (descriptor) path asks glXChooseVisual with
// its own order, preferring hardware visuals. No probe context is made: GLX answers the
// extension string and the configuration queries for a display without a current context, so
// the GLX flags are read from the target display just before the choice. (The GL-side flags,
// such as GL_ARB_multisample, are those of the last context that re-bound them.)
//
// On X11 a window's visual is fixed when the window is made, so a viewer first asks
// ChooseVisualInfo for the visual of its request, makes its window with that visual, then
// calls CreateContext on it. A window of another visual is refused as X refuses it (BadMatch).
//
// Memory contexts draw into a pbuffer (GLXPbuffer.h) whose configuration is chosen by the
// extended query and its fallbacks, with the pbuffer bit in place of the window bit; there is
// no visual path for pbuffers. The output device names only the display (its window is not
// used): with none, the application's connection, or without an application a connection of
// the context's own, open until the context is destroyed. OutputDevice then names the
// pbuffer as the drawable, SwapBuffers presents nothing, and lists are shared as for windows
// (on the same display connection).
//
// The class is not registered by itself: RegisterGLXContextClass (or UseGLPlatform, see
// GLPlatform.h) makes it the class the context manager creates.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <vector>

#include "../Core/GLContext.h"
#include "GLXBinding.h"
#include "GLXConfigChooser.h"

namespace WaterBasin {

// Registers TGLGLXContext as a context class (RegisterContextClass); calling it again does
// nothing. The scene viewer calls it; a program without a viewer calls UseGLPlatform.
void RegisterGLXContextClass();
// The context class itself: a new, not yet created TGLGLXContext.
std::unique_ptr<TGLContext> NewGLXContext();

// The output device of an X window, and back.
inline TGLOutputDevice XOutputDevice(Display* display, Window window) {
  return TGLOutputDevice{display, window};
}
inline Display* XDisplayOf(const TGLOutputDevice& device) {
  return static_cast<Display*>(device.display);
}
inline Window XWindowOf(const TGLOutputDevice& device) { return device.window; }

// The configuration a choice ended with.
struct TGLXChosenConfig {
  GLXFBConfig Config = nullptr;  // set when the extended path chose it
  bool FromFBConfig = false;
  int ConfigID = 0;   // GLX_FBCONFIG_ID on the extended path
  VisualID Visual = 0;  // 0 for a pbuffer configuration without a visual
};

class TGLGLXContext : public TGLContext {
public:
  TGLGLXContext();
  ~TGLGLXContext() override;

  bool IsValid() const override { return rc_ != nullptr; }
  void SwapBuffers() override;
  TGLOutputDevice OutputDevice() const override { return dc_; }

  GLXContext RC() const { return rc_; }
  // The visual of the context's window (its pixel format); 0 when not created and for a
  // memory context.
  VisualID Visual() const { return visual_.visualid; }
  // The pbuffer of a memory context (0 otherwise) and the interface that made it.
  GLXDrawable Pbuffer() const { return pbuffer_; }
  TGLXPbufferPath PbufferPath() const { return pbufferPath_; }

  // The visual that CreateContext will want for this request on `display`/`screen`, for a
  // viewer to make its window with. Raises EOSError when no configuration fits.
  XVisualInfo ChooseVisualInfo(Display* display, int screen);

  // Skips the extended (framebuffer-configuration) path.
  bool LegacyFormatOnly() const { return legacyFormatOnly_; }
  void SetLegacyFormatOnly(bool value) { legacyFormatOnly_ = value; }

  // Replaces the display's GLX as the source of configurations (for tests); null restores it.
  void SetConfigChooser(std::unique_ptr<TGLXConfigChooser> chooser);

  // The attribute list of the extended path: (attribute, value) pairs ending with one 0.
  const std::vector<int>& IntAttribs() const { return intAttribs_; }
  void ClearIntAttribs();
  void AddIntAttrib(int attrib, int value);
  void ChangeIntAttrib(int attrib, int value);  // adds the pair when absent
  void DeleteIntAttrib(int attrib);

  // Steps of the choice, public so that they can be run without creating a context.
  // The extended query with its fallbacks, on top of the pairs already in IntAttribs.
  std::vector<TGLXConfigInfo> ChooseFBConfigs(TGLXConfigChooser& chooser, int maximum = 32);
  // Which of the returned configurations to take (the multisample rule).
  TGLXConfigInfo PickFBConfig(const std::vector<TGLXConfigInfo>& configs) const;
  // The visual path with its fallbacks; raises EOSError when nothing is found.
  TGLXVisualAnswer ChooseDescriptorVisual(TGLXConfigChooser& chooser, Display* display);
  // Both paths in order, as CreateContext runs them.
  TGLXChosenConfig ChooseConfiguration(Display* display, int screen,
                                       TGLXConfigChooser& chooser);
  // The configuration of a memory context's pbuffer; raises EGLContext when the chooser
  // offers no pbuffers and EOSError when no configuration fits.
  TGLXChosenConfig ChoosePbufferConfiguration(TGLXConfigChooser& chooser);

protected:
  void DoCreateContext(const TGLOutputDevice& outputDevice) override;
  void DoCreateMemoryContext(const TGLOutputDevice& outputDevice, int width,
                             int height) override;
  void DoShareLists(TGLContext* other) override;
  bool DoCanShareLists(const TGLContext& other) const override;
  void DoDestroyContext() override;
  void DoActivate() override;
  void DoDeactivate() override;
  bool DoCanStayCurrent() const override { return true; }
  bool DoIsStillCurrent() const override;
  void DoResume() override;

private:
  struct TDisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
  };

  // Starts the extended query: the drawable type (window or pbuffer bit), X_RENDERABLE, and
  // the stereo and double-buffer request.
  void StartFBConfigQuery(int drawableType);
  std::vector<int> DescriptorAttribs(int colorBits, int depthBits) const;
  void AddColorAttribs(int colorBits);
  void ChangeColorAttribs(int colorBits);
  GLXContext NewNativeContext(Display* display, GLXContext shareWith);
  GLXContext ShareSource(Display* display) const;
  // Why `other` cannot take this context's name space now, or null when it can.
  const char* SharingRefusal(const TGLGLXContext& other) const;
  void RecreateSharing(GLXContext shareWith);
  void RaiseIfWindowDestroyed();
  void Untrack();

  GLXContext rc_ = nullptr;
  TGLOutputDevice dc_;
  GLXDrawable pbuffer_ = 0;
  TGLXPbufferPath pbufferPath_ = TGLXPbufferPath::Unavailable;
  std::unique_ptr<Display, TDisplayCloser> ownDisplay_;
  XVisualInfo visual_{};
  TGLXChosenConfig config_;
  std::vector<int> intAttribs_;
  bool legacyFormatOnly_ = false;
  int destroyNotice_ = 0;
  std::unique_ptr<TGLXConfigChooser> chooser_;
};

}  // namespace WaterBasin
