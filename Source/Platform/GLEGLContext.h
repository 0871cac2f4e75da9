// The EGL rendering context: headless, for programs that run without an X server. It draws
// into a pbuffer surface of a display that needs no window system: Mesa's surfaceless
// platform (EGL_MESA_platform_surfaceless), else the first device of the device platform
// (EGL_EXT_platform_device). It makes memory contexts only; a window context is refused.
//
// The configuration is chosen by the order of attempts of the window-system contexts:
// the full request with no caveat, then without samples, with depth 24 and 16, with 16-bit
// colour, and at last the full colour and depth again with any caveat. EGL has no stereo,
// accumulation or auxiliary buffers: a request for one is refused. A pbuffer is never
// presented, so SwapBuffers does nothing, and its back buffer holds the frame.
//
// Activation installs the EGL binding (EGLBinding.h): entry points are resolved with
// eglGetProcAddress and the GLX flags stay False. Lists are shared as on GLX: EGL fixes
// sharing when a context is made, so a context that joins a group before it is created is
// created sharing with the group, and a created one is made again sharing with it.
//
// The class is not registered by itself: UseGLPlatform (GLPlatform.h) chooses it.
#pragma once

#include <memory>
#include <vector>

#include "../Core/GLContext.h"
#include "EGLBinding.h"

namespace WaterBasin {

// Registers TGLEGLContext as a context class (RegisterContextClass); calling it again does
// nothing.
void RegisterEGLContextClass();
// The context class itself: a new, not yet created TGLEGLContext.
std::unique_ptr<TGLContext> NewEGLContext();

// The seam around eglChooseConfig, so that the order of attempts can be run against
// recorded answers.
class TEGLConfigChooser {
public:
  virtual ~TEGLConfigChooser() = default;
  // The matching configurations, best first. `attribs` holds (attribute, value) pairs and
  // ends with EGL_NONE.
  virtual std::vector<EGLConfig> ChooseConfigs(const std::vector<EGLint>& attribs) = 0;
};

class TGLEGLContext : public TGLContext {
public:
  TGLEGLContext();
  ~TGLEGLContext() override;

  bool IsValid() const override { return rc_ != kNoEGLContext; }
  void SwapBuffers() override {}
  // The EGL display and the pbuffer surface; empty when not created.
  TGLOutputDevice OutputDevice() const override;

  EGLDisplay EGLDisplayHandle() const { return display_; }
  EGLContextHandle RC() const { return rc_; }
  EGLSurface Surface() const { return surface_; }

  // Replaces the display as the source of configurations (for tests); null restores it.
  void SetConfigChooser(std::unique_ptr<TEGLConfigChooser> chooser);

  // The order of attempts, as DoCreateMemoryContext runs it; no configuration gives an empty
  // list.
  std::vector<EGLConfig> ChooseConfigs(TEGLConfigChooser& chooser) const;

protected:
  void DoCreateContext(const TGLOutputDevice& outputDevice) override;
  void DoCreateMemoryContext(const TGLOutputDevice& outputDevice, int width,
                             int height) override;
  void DoShareLists(TGLContext* other) override;
  void DoDestroyContext() override;
  void DoActivate() override;
  void DoDeactivate() override;
  bool DoCanStayCurrent() const override { return true; }
  bool DoIsStillCurrent() const override;

private:
  std::vector<EGLint> ConfigAttribs(int colorBits, int depthBits, bool samples,
                                    bool noCaveat) const;
  EGLContextHandle ShareSource() const;
  void RecreateSharing(EGLContextHandle shareWith);
  void Release() noexcept;

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLint configID_ = 0;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContextHandle rc_ = kNoEGLContext;
  std::unique_ptr<TEGLConfigChooser> chooser_;
};

}  // namespace WaterBasin
