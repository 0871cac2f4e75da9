// The GLX calls that pick framebuffer configurations and visuals, behind a seam for tests.
#include "GLXConfigChooser.h"

#include "../Framework/XErrorTrap.h"

namespace WaterBasin {

std::vector<TGLXConfigInfo> TGLXDisplayChooser::ChooseFBConfigs(const std::vector<int>& attribs,
                                                                int maximum) {
  std::vector<TGLXConfigInfo> result;
  TXErrorTrap trap(display_);  // a refused list counts as no configuration
  // The SGIX calls take the same attributes (their tokens have the core values).
  const bool sgix = PbufferPath() == TGLXPbufferPath::SGIX;
  const TGLXSGIXEntryPoints& sgixCalls = GLXSGIXEntryPoints();
  auto attrib = [&](GLXFBConfig config, int attribute, int& value) {
    return (sgix ? sgixCalls.GetFBConfigAttrib(display_, config, attribute, &value)
                 : glXGetFBConfigAttrib(display_, config, attribute, &value)) == Success;
  };
  int count = 0;
  std::vector<int> list = attribs;  // the SGIX call takes a non-const list
  GLXFBConfig* configs = sgix ? sgixCalls.ChooseFBConfig(display_, screen_, list.data(), &count)
                              : glXChooseFBConfig(display_, screen_, list.data(), &count);
  if (!configs) return result;
  for (int i = 0; i < count && i < maximum; ++i) {
    TGLXConfigInfo info;
    info.Config = configs[i];
    int value = 0;
    if (attrib(configs[i], GLX_FBCONFIG_ID, value)) info.ConfigID = value;
    if (attrib(configs[i], GLX_VISUAL_ID, value)) info.Visual = static_cast<VisualID>(value);
    if (attrib(configs[i], GLX_SAMPLE_BUFFERS_ARB, value)) info.SampleBuffers = value;
    result.push_back(info);
  }
  XFree(configs);  // the configurations themselves belong to the display
  return result;
}

TGLXVisualAnswer TGLXDisplayChooser::ChooseVisual(const std::vector<int>& attribs) {
  TXErrorTrap trap(display_);
  // glXChooseVisual takes a non-const list.
  std::vector<int> list = attribs;
  XVisualInfo* visual = glXChooseVisual(display_, screen_, list.data());
  if (!visual) return {};
  TGLXVisualAnswer answer;
  answer.Visual = visual->visualid;
  int useGL = 0, caveat = GLX_NONE_EXT;
  const bool gl = glXGetConfig(display_, visual, GLX_USE_GL, &useGL) == Success && useGL;
  if (glXGetConfig(display_, visual, GLX_VISUAL_CAVEAT_EXT, &caveat) != Success)
    caveat = GLX_NONE_EXT;
  answer.Hardware = gl && caveat != GLX_SLOW_VISUAL_EXT;
  XFree(visual);
  return answer;
}

}  // namespace WaterBasin
