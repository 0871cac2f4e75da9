// The seam around the GLX calls that pick framebuffer configurations and visuals, so that the
// context's order of attempts can be run against a recorded list of configurations.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "GLXBinding.h"
#include "GLXPbuffer.h"

namespace WaterBasin {

// One framebuffer configuration as the choice sees it.
struct TGLXConfigInfo {
  GLXFBConfig Config = nullptr;  // null in recorded lists
  int ConfigID = 0;              // GLX_FBCONFIG_ID
  VisualID Visual = 0;           // the X visual windows of this configuration use
  int SampleBuffers = 0;         // GLX_SAMPLE_BUFFERS_ARB
};

// What a visual (descriptor) choice answered.
struct TGLXVisualAnswer {
  VisualID Visual = 0;    // 0: nothing matches
  bool Hardware = false;  // GL-capable and not marked slow (software fallback)
};

class TGLXConfigChooser {
public:
  virtual ~TGLXConfigChooser() = default;
  // glXChooseFBConfig: the matching configurations, best first, at most `maximum` of them.
  // `attribs` is a list of (attribute, value) pairs ending with 0.
  virtual std::vector<TGLXConfigInfo> ChooseFBConfigs(const std::vector<int>& attribs,
                                                      int maximum) = 0;
  // glXChooseVisual; `attribs` is in its format (flags and pairs) ending with 0.
  virtual TGLXVisualAnswer ChooseVisual(const std::vector<int>& attribs) = 0;
  // The pbuffer interface whose configurations ChooseFBConfigs answers with; Unavailable when the
  // display makes no pbuffers.
  virtual TGLXPbufferPath PbufferPath() = 0;
};

// Asks the GLX of a display and screen. Its pbuffer path is the one the display offers
// (AvailablePbufferPath, so the display's GLX flags must have been read); on the SGIX path
// configurations are chosen through the SGIX calls.
class TGLXDisplayChooser : public TGLXConfigChooser {
public:
  TGLXDisplayChooser(Display* display, int screen) : display_(display), screen_(screen) {}
  std::vector<TGLXConfigInfo> ChooseFBConfigs(const std::vector<int>& attribs,
                                              int maximum) override;
  TGLXVisualAnswer ChooseVisual(const std::vector<int>& attribs) override;
  TGLXPbufferPath PbufferPath() override { return AvailablePbufferPath(); }

private:
  Display* display_;
  int screen_;
};

}  // namespace WaterBasin
