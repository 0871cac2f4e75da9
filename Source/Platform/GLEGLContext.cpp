#include "GLEGLContext.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace WaterBasin {

namespace {

// The EGL contexts' process-wide state, all of it. Lives as long as the process; render
// thread only.
struct TEGLState {
  // What the process-wide GL entry points (OpenGL1x.h) were last bound for through EGL: the
  // configuration of the last context whose activation re-bound them, and the GL vendor seen
  // at the last full re-binding (0 and empty force a re-binding).
  EGLint boundConfigID = 0;
  std::string boundVendor;
  // The one headless display of the process, initialised with the first EGL context and kept
  // until the program ends: initialising loads the driver, which is not worth doing again
  // for every context.
  EGLDisplay headlessDisplay = EGL_NO_DISPLAY;
};
TEGLState eglState;

std::string GLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// Colour depth to the minimum size of each of red, green and blue, as for GLX.
EGLint ChannelBits(int colorBits) { return std::min(colorBits / 3, 8); }

EGLDisplay OpenHeadlessDisplay() {
  ReadEGLCapabilities(EGL_NO_DISPLAY);  // the client extensions
  const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!EGL_EXT_platform_base || !getPlatformDisplay)
    throw EGLContext("EGL offers no platform displays (EGL_EXT_platform_base)");
  EGLDisplay display = EGL_NO_DISPLAY;
  if (EGL_MESA_platform_surfaceless)
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY && EGL_EXT_platform_device && EGL_EXT_device_enumeration) {
    const auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(
        eglGetProcAddress("eglQueryDevicesEXT"));
    EGLDeviceEXT device = nullptr;
    EGLint count = 0;
    if (queryDevices && queryDevices(1, &device, &count) && count > 0)
      display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
  }
  if (display == EGL_NO_DISPLAY)
    throw EGLContext(
        "No headless EGL display: neither EGL_MESA_platform_surfaceless nor "
        "EGL_EXT_platform_device gives one");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor))
    throw EGLContext("EGL display initialisation failed: " + EGLErrorText(eglGetError()));
  return display;
}

EGLDisplay HeadlessDisplay() {
  if (eglState.headlessDisplay == EGL_NO_DISPLAY)
    eglState.headlessDisplay = OpenHeadlessDisplay();
  return eglState.headlessDisplay;
}

// Asks the EGL display.
class TEGLDisplayChooser : public TEGLConfigChooser {
public:
  explicit TEGLDisplayChooser(EGLDisplay display) : display_(display) {}
  std::vector<EGLConfig> ChooseConfigs(const std::vector<EGLint>& attribs) override {
    EGLint count = 0;
    if (!eglChooseConfig(display_, attribs.data(), nullptr, 0, &count) || count <= 0) return {};
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    if (!eglChooseConfig(display_, attribs.data(), configs.data(), count, &count)) return {};
    configs.resize(static_cast<std::size_t>(std::max(count, 0)));
    return configs;
  }

private:
  EGLDisplay display_;
};

const EGLint kContextAttribs[] = {EGL_NONE};

const GLenum kMultisampleFilterHintNV = 0x8534;

}  // namespace

std::unique_ptr<TGLContext> NewEGLContext() { return std::make_unique<TGLEGLContext>(); }

void RegisterEGLContextClass() { RegisterContextClass(&NewEGLContext); }

TGLEGLContext::TGLEGLContext() = default;

TGLEGLContext::~TGLEGLContext() {
  DestroyBeforeFree();
  Release();
}

void TGLEGLContext::SetConfigChooser(std::unique_ptr<TEGLConfigChooser> chooser) {
  chooser_ = std::move(chooser);
}

TGLOutputDevice TGLEGLContext::OutputDevice() const {
  if (!IsValid()) return {};
  return TGLOutputDevice{display_, reinterpret_cast<std::uintptr_t>(surface_)};
}

// ---------------------------------------------------------------------------------------
// Configuration choice

std::vector<EGLint> TGLEGLContext::ConfigAttribs(int colorBits, int depthBits, bool samples,
                                                 bool noCaveat) const {
  std::vector<EGLint> list{EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER};
  auto add = [&list](EGLint attribute, EGLint value) {
    list.push_back(attribute);
    list.push_back(value);
  };
  if (noCaveat) add(EGL_CONFIG_CAVEAT, EGL_NONE);
  add(EGL_RED_SIZE, ChannelBits(colorBits));
  add(EGL_GREEN_SIZE, ChannelBits(colorBits));
  add(EGL_BLUE_SIZE, ChannelBits(colorBits));
  if (AlphaBits() > 0) add(EGL_ALPHA_SIZE, AlphaBits());
  add(EGL_DEPTH_SIZE, depthBits);
  if (StencilBits() > 0) add(EGL_STENCIL_SIZE, StencilBits());
  if (samples && AntiAliasing() != aaDefault) {
    if (AntiAliasing() == aaNone) {
      add(EGL_SAMPLE_BUFFERS, 0);
    } else {
      add(EGL_SAMPLE_BUFFERS, 1);
      add(EGL_SAMPLES, (AntiAliasing() == aa2x || AntiAliasing() == aa2xHQ) ? 2 : 4);
    }
  }
  list.push_back(EGL_NONE);
  return list;
}

std::vector<EGLConfig> TGLEGLContext::ChooseConfigs(TEGLConfigChooser& chooser) const {
  const int color = ColorBits();
  const int depth = DepthBits();
  // With no answer, a request for samples goes on without them (no query of its own).
  bool samples = true;
  auto query = [&](int colorBits, int depthBits, bool noCaveat) {
    auto configs = chooser.ChooseConfigs(ConfigAttribs(colorBits, depthBits, samples, noCaveat));
    if (configs.empty()) samples = false;
    return configs;
  };
  auto configs = query(color, depth, true);
  if (configs.empty() && depth >= 32) configs = query(color, 24, true);
  if (configs.empty() && depth >= 24) configs = query(color, 16, true);
  if (configs.empty() && color >= 24) configs = query(16, depth >= 24 ? 16 : depth, true);
  if (configs.empty()) configs = query(color, depth, false);
  return configs;
}

// ---------------------------------------------------------------------------------------
// Native context life

void TGLEGLContext::DoCreateContext(const TGLOutputDevice&) {
  throw EGLContext(
      "EGL contexts draw off-screen only: use a memory context, or the GLX platform for "
      "windows");
}

// EGL fixes list sharing when a context is made, as GLX does.
EGLContextHandle TGLEGLContext::ShareSource() const {
  for (auto* member : SharedContexts()) {
    auto* egl = dynamic_cast<const TGLEGLContext*>(member);
    if (egl && egl != this && egl->IsValid()) return egl->rc_;
  }
  return kNoEGLContext;
}

void TGLEGLContext::DoCreateMemoryContext(const TGLOutputDevice&, int width, int height) {
  if (width <= 0 || height <= 0)
    throw EGLContext("Invalid memory context size " + std::to_string(width) + " x " +
                     std::to_string(height));
  if (Options().Contains(ctxStereo)) throw EGLContext("EGL pbuffers have no stereo buffers");
  if (AccumBits() > 0 || AuxBuffers() > 0)
    throw EGLContext("EGL configurations have no accumulation or auxiliary buffers");
  if (!LoadOpenGLLibraries()) {
    const char* text = dlerror();
    throw EOSError(text ? text : "the OpenGL libraries cannot be loaded");
  }
  display_ = HeadlessDisplay();
  try {
    ReadEGLCapabilities(display_);
    TEGLDisplayChooser displayChooser(display_);
    const auto configs = ChooseConfigs(chooser_ ? *chooser_ : displayChooser);
    if (configs.empty())
      throw EGLContext(
          "Memory contexts are not supported here: the EGL display has no pbuffer "
          "configuration for the request");
    config_ = configs.front();
    eglGetConfigAttrib(display_, config_, EGL_CONFIG_ID, &configID_);
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config_, surfaceAttribs);
    if (surface_ == EGL_NO_SURFACE)
      throw EGLContext("EGL pbuffer creation failed: " + EGLErrorText(eglGetError()));
    if (!eglBindAPI(EGL_OPENGL_API))
      throw EGLContext("EGL has no desktop OpenGL: " + EGLErrorText(eglGetError()));
    rc_ = eglCreateContext(display_, config_, ShareSource(), kContextAttribs);
    if (rc_ == kNoEGLContext)
      throw EGLContext("EGL context creation failed: " + EGLErrorText(eglGetError()));
  } catch (...) {
    Release();
    throw;
  }
  eglState.boundConfigID = 0;
}

void TGLEGLContext::DoShareLists(TGLContext* other) {
  auto* egl = dynamic_cast<TGLEGLContext*>(other);
  if (!egl) throw Exception("Incompatible contexts");
  if (egl->rc_ == rc_) return;
  // Not created yet: it joins the group and is created sharing with it (ShareSource).
  if (!egl->IsValid()) return;
  // A created context takes this context's name space by being made again sharing with it.
  // That would lose names it owns already, or cut it off from a group of its own.
  if (!egl->OwnedHandles().empty() || egl->SharedContexts().size() > 1)
    throw EGLContext(
        "Cannot share lists with a context that already has GL names or a share group");
  egl->RecreateSharing(rc_);
}

void TGLEGLContext::RecreateSharing(EGLContextHandle shareWith) {
  eglBindAPI(EGL_OPENGL_API);
  EGLContextHandle replacement = eglCreateContext(display_, config_, shareWith, kContextAttribs);
  if (replacement == kNoEGLContext)
    throw EGLContext("EGL context creation failed: " + EGLErrorText(eglGetError()));
  const bool current = CurrentContext() == this;
  if (current) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, kNoEGLContext);
  eglDestroyContext(display_, rc_);
  rc_ = replacement;
  eglState.boundConfigID = 0;
  if (current) DoActivate();
}

void TGLEGLContext::DoDestroyContext() {
  bool failed = false;
  if (rc_ != kNoEGLContext) {
    if (eglGetCurrentContext() == rc_)
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, kNoEGLContext);
    failed = !eglDestroyContext(display_, rc_);
    rc_ = kNoEGLContext;
  }
  Release();
  if (failed) throw EGLContext("Delete context failed");
}

// Frees whatever of the native context exists.
void TGLEGLContext::Release() noexcept {
  if (display_ == EGL_NO_DISPLAY) return;
  if (rc_ != kNoEGLContext) {
    if (eglGetCurrentContext() == rc_)
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, kNoEGLContext);
    eglDestroyContext(display_, rc_);
  }
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  rc_ = kNoEGLContext;
  surface_ = EGL_NO_SURFACE;
  config_ = nullptr;
  configID_ = 0;
  display_ = EGL_NO_DISPLAY;
}

void TGLEGLContext::DoActivate() {
  if (!eglMakeCurrent(display_, surface_, surface_, rc_)) {
    const EGLint error = eglGetError();
    char text[512];
    std::snprintf(text, sizeof text, "Context activation failed: %X, %s",
                  static_cast<unsigned>(error), EGLErrorText(error).c_str());
    throw EGLContext(text);
  }
  // After a context of another window system, everything is bound again, through EGL.
  if (WindowSystemBinding() != &EGLBinding()) {
    UseEGLBinding();
    eglState.boundConfigID = 0;
    eglState.boundVendor.clear();
  }
  if (configID_ != eglState.boundConfigID) {
    if (GLString(GL_VENDOR) != eglState.boundVendor) {
      LoadExtensionEntryPoints();
      ReadGLCapabilities();
      eglState.boundVendor = GLString(GL_VENDOR);
    } else {
      ReadEGLCapabilities(display_);
    }
    eglState.boundConfigID = configID_;
  }
  if ((AntiAliasing() == aa2xHQ || AntiAliasing() == aa4xHQ) && GL_ARB_multisample &&
      GL_NV_multisample_filter_hint)
    glHint(kMultisampleFilterHintNV, GL_NICEST);
}

bool TGLEGLContext::DoIsStillCurrent() const {
  // The binding too: the GL entry points must still be EGL's for the skipped activation.
  return rc_ != kNoEGLContext && eglGetCurrentContext() == rc_ &&
         eglGetCurrentSurface(EGL_DRAW) == surface_ && eglGetCurrentDisplay() == display_ &&
         WindowSystemBinding() == &EGLBinding();
}

void TGLEGLContext::DoDeactivate() {
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, kNoEGLContext))
    throw Exception("Context deactivation failed");
}

}  // namespace WaterBasin
