#include "GLGLXContext.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "../Framework/Application.h"
#include "../Framework/XErrorTrap.h"
#include "../Framework/WindowDestroyNotice.h"

namespace WaterBasin {

namespace {

// What the process-wide GL entry points were last bound for through GLX. Process-wide like
// the entry points themselves (OpenGL1x.h); lives as long as the process; render thread only.
struct TGLXBoundFor {
  // The configuration (window visual) of the last context whose activation re-bound the
  // entry points; back to 0 whenever a native context is made, so that its first activation
  // re-binds.
  VisualID pixelFormat = 0;
  std::string vendor;  // the GL vendor seen at the last full re-binding
};
TGLXBoundFor boundFor;

const int GL_MULTISAMPLE_FILTER_HINT_NV_ = 0x8534;

std::string GLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// Colour depth to the minimum size of each of red, green and blue: 24 and 32 bits mean
// 8 bits a channel (32 counts a padding or alpha byte), 16 means 5, and so on.
int ChannelBits(int colorBits) { return std::min(colorBits / 3, 8); }

// Accumulation depth is the sum over red, green, blue and alpha.
int AccumChannelBits(int accumBits) { return (accumBits + 3) / 4; }

XVisualInfo VisualInfoOf(Display* display, int screen, VisualID visual) {
  XVisualInfo templ{};
  templ.visualid = visual;
  templ.screen = screen;
  int count = 0;
  XVisualInfo* list = XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &templ, &count);
  if (!list || count == 0) throw EOSError(XErrorText(display, BadMatch));
  XVisualInfo result = list[0];
  XFree(list);
  return result;
}

// The GLX library dereferences the replies it did not get when the connection breaks under
// it, most of all while it sets itself up for a display (loading the driver takes a while).
// While GLX set-up and activation run, a fault on a connection whose server has hung up ends
// the program as the lost connection's handler does: one line on stderr, status 1. Any
// other fault goes on to the handler that was there before (the sanitizer's, or the default
// action). Process-wide, like signal dispositions; GUI thread only; nesting counts.
class TLostConnectionFaultGuard {
public:
  explicit TLostConnectionFaultGuard(Display* display) {
    if (display == nullptr) return;
    active_ = true;
    TState& s = State();
    if (s.depth++ > 0) return;
    s.fd = ConnectionNumber(display);
    std::snprintf(s.message, sizeof s.message,
                  "%s: the connection to the X server \"%s\" is lost (the server ended or closed it)\n",
                  program_invocation_short_name, DisplayString(display));
    struct sigaction action {};
    action.sa_sigaction = &TLostConnectionFaultGuard::OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &s.previous);
  }
  ~TLostConnectionFaultGuard() {
    if (!active_) return;
    TState& s = State();
    if (--s.depth > 0) return;
    sigaction(SIGSEGV, &s.previous, nullptr);
    s.fd = -1;
  }
  TLostConnectionFaultGuard(const TLostConnectionFaultGuard&) = delete;
  TLostConnectionFaultGuard& operator=(const TLostConnectionFaultGuard&) = delete;

private:
  struct TState {
    int depth = 0;
    int fd = -1;
    char message[512] = {};
    struct sigaction previous {};
  };
  static TState& State() {
    static TState state;
    return state;
  }
  // Only async-signal-safe calls.
  static void OnFault(int signal, siginfo_t* info, void* context) {
    TState& s = State();
    pollfd connection{s.fd, POLLRDHUP, 0};
    if (s.fd >= 0 && poll(&connection, 1, 0) > 0 && (connection.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
      const ssize_t written = write(STDERR_FILENO, s.message, std::strlen(s.message));
      (void)written;
      _exit(1);
    }
    const struct sigaction previous = s.previous;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(signal, info, context);
      return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
      return;
    }
    // The default action: returning re-runs the faulting instruction, which now ends the process.
    sigaction(SIGSEGV, &previous, nullptr);
  }

  bool active_ = false;
};

// A server without the GLX extension cannot give any window an OpenGL context. The round
// trip first finds a connection that has died already (its handler ends the program).
void RequireGLX(Display* display) {
  XSync(display, False);
  int errorBase = 0, eventBase = 0;
  if (!glXQueryExtension(display, &errorBase, &eventBase))
    throw EOSError(std::string("the X server \"") + DisplayString(display) +
                   "\" has no GLX extension: OpenGL cannot draw in its windows");
}

std::string LibraryErrorText() {
  const char* text = dlerror();
  return text ? text : "the OpenGL libraries cannot be loaded";
}

}  // namespace

std::unique_ptr<TGLContext> NewGLXContext() { return std::make_unique<TGLGLXContext>(); }

void RegisterGLXContextClass() { RegisterContextClass(&NewGLXContext); }

TGLGLXContext::TGLGLXContext() { ClearIntAttribs(); }

TGLGLXContext::~TGLGLXContext() {
  DestroyBeforeFree();
  // When the orderly destruction could not run (a broken activation state), the native
  // context is still released.
  try {
    if (rc_) DoDestroyContext();
  } catch (...) {
  }
  Untrack();
}

void TGLGLXContext::SetConfigChooser(std::unique_ptr<TGLXConfigChooser> chooser) {
  chooser_ = std::move(chooser);
}

// ---------------------------------------------------------------------------------------
// Attribute list

void TGLGLXContext::ClearIntAttribs() { intAttribs_.assign(1, 0); }

void TGLGLXContext::AddIntAttrib(int attrib, int value) {
  intAttribs_.back() = attrib;
  intAttribs_.push_back(value);
  intAttribs_.push_back(0);
}

void TGLGLXContext::ChangeIntAttrib(int attrib, int value) {
  for (std::size_t i = 0; i + 1 < intAttribs_.size(); i += 2) {
    if (intAttribs_[i] == attrib) {
      intAttribs_[i + 1] = value;
      return;
    }
  }
  AddIntAttrib(attrib, value);
}

void TGLGLXContext::DeleteIntAttrib(int attrib) {
  for (std::size_t i = 0; i + 1 < intAttribs_.size(); i += 2) {
    if (intAttribs_[i] == attrib) {
      intAttribs_.erase(intAttribs_.begin() + static_cast<std::ptrdiff_t>(i),
                        intAttribs_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return;
    }
  }
}

// The colour request is one logical attribute made of three GLX pairs.
void TGLGLXContext::AddColorAttribs(int colorBits) {
  AddIntAttrib(GLX_RED_SIZE, ChannelBits(colorBits));
  AddIntAttrib(GLX_GREEN_SIZE, ChannelBits(colorBits));
  AddIntAttrib(GLX_BLUE_SIZE, ChannelBits(colorBits));
}

void TGLGLXContext::ChangeColorAttribs(int colorBits) {
  ChangeIntAttrib(GLX_RED_SIZE, ChannelBits(colorBits));
  ChangeIntAttrib(GLX_GREEN_SIZE, ChannelBits(colorBits));
  ChangeIntAttrib(GLX_BLUE_SIZE, ChannelBits(colorBits));
}

// ---------------------------------------------------------------------------------------
// Configuration choice

std::vector<TGLXConfigInfo> TGLGLXContext::ChooseFBConfigs(TGLXConfigChooser& chooser,
                                                           int maximum) {
  // A fully accelerated configuration: no caveat (neither slow nor non-conformant).
  AddIntAttrib(GLX_CONFIG_CAVEAT, GLX_NONE);
  AddColorAttribs(ColorBits());
  if (AlphaBits() > 0) AddIntAttrib(GLX_ALPHA_SIZE, AlphaBits());
  AddIntAttrib(GLX_DEPTH_SIZE, DepthBits());
  if (StencilBits() > 0) AddIntAttrib(GLX_STENCIL_SIZE, StencilBits());
  if (AccumBits() > 0) {
    AddIntAttrib(GLX_ACCUM_RED_SIZE, AccumChannelBits(AccumBits()));
    AddIntAttrib(GLX_ACCUM_GREEN_SIZE, AccumChannelBits(AccumBits()));
    AddIntAttrib(GLX_ACCUM_BLUE_SIZE, AccumChannelBits(AccumBits()));
    AddIntAttrib(GLX_ACCUM_ALPHA_SIZE, AccumChannelBits(AccumBits()));
  }
  if (AuxBuffers() > 0) AddIntAttrib(GLX_AUX_BUFFERS, AuxBuffers());
  if (AntiAliasing() != aaDefault && GLX_ARB_multisample && GL_ARB_multisample) {
    if (AntiAliasing() == aaNone) {
      AddIntAttrib(GLX_SAMPLE_BUFFERS_ARB, 0);
    } else {
      AddIntAttrib(GLX_SAMPLE_BUFFERS_ARB, 1);
      AddIntAttrib(GLX_SAMPLES_ARB,
                   (AntiAliasing() == aa2x || AntiAliasing() == aa2xHQ) ? 2 : 4);
    }
  }
  auto configs = chooser.ChooseFBConfigs(intAttribs_, maximum);
  if (configs.empty() && AntiAliasing() != aaDefault) {
    // No query of its own: the next one goes without samples.
    DeleteIntAttrib(GLX_SAMPLE_BUFFERS_ARB);
    DeleteIntAttrib(GLX_SAMPLES_ARB);
  }
  if (configs.empty() && DepthBits() >= 32) {
    ChangeIntAttrib(GLX_DEPTH_SIZE, 24);
    configs = chooser.ChooseFBConfigs(intAttribs_, maximum);
  }
  if (configs.empty() && DepthBits() >= 24) {
    ChangeIntAttrib(GLX_DEPTH_SIZE, 16);
    configs = chooser.ChooseFBConfigs(intAttribs_, maximum);
  }
  if (configs.empty() && ColorBits() >= 24) {
    ChangeColorAttribs(16);
    configs = chooser.ChooseFBConfigs(intAttribs_, maximum);
  }
  if (configs.empty()) {
    ChangeColorAttribs(ColorBits());
    ChangeIntAttrib(GLX_DEPTH_SIZE, DepthBits());
    DeleteIntAttrib(GLX_CONFIG_CAVEAT);
    configs = chooser.ChooseFBConfigs(intAttribs_, maximum);
  }
  return configs;
}

TGLXConfigInfo TGLGLXContext::PickFBConfig(const std::vector<TGLXConfigInfo>& configs) const {
  if (configs.empty()) return {};
  if (GLX_ARB_multisample && (AntiAliasing() == aaDefault || AntiAliasing() == aaNone)) {
    // The first without sample buffers; when all have them, the last one looked at.
    for (const auto& config : configs)
      if (config.SampleBuffers == 0) return config;
    return configs.back();
  }
  return configs.front();
}

std::vector<int> TGLGLXContext::DescriptorAttribs(int colorBits, int depthBits) const {
  std::vector<int> list{GLX_RGBA};
  if (Options().Contains(ctxDoubleBuffered)) list.push_back(GLX_DOUBLEBUFFER);
  if (Options().Contains(ctxStereo)) list.push_back(GLX_STEREO);
  const int channel = ChannelBits(colorBits);
  const int accum = AccumChannelBits(AccumBits());
  const int pairs[][2] = {{GLX_RED_SIZE, channel},       {GLX_GREEN_SIZE, channel},
                          {GLX_BLUE_SIZE, channel},      {GLX_ALPHA_SIZE, AlphaBits()},
                          {GLX_DEPTH_SIZE, depthBits},   {GLX_STENCIL_SIZE, StencilBits()},
                          {GLX_ACCUM_RED_SIZE, accum},   {GLX_ACCUM_GREEN_SIZE, accum},
                          {GLX_ACCUM_BLUE_SIZE, accum},  {GLX_ACCUM_ALPHA_SIZE, accum},
                          {GLX_AUX_BUFFERS, AuxBuffers()}};
  for (const auto& pair : pairs) {
    list.push_back(pair[0]);
    list.push_back(pair[1]);
  }
  list.push_back(0);
  return list;
}

TGLXVisualAnswer TGLGLXContext::ChooseDescriptorVisual(TGLXConfigChooser& chooser,
                                                       Display* display) {
  TGLXVisualAnswer answer = chooser.ChooseVisual(DescriptorAttribs(ColorBits(), DepthBits()));
  TGLXVisualAnswer softwareFallback;
  if (answer.Visual && !answer.Hardware) {
    softwareFallback = answer;
    answer = {};
  }
  if (!answer.Visual) {
    const TGLXVisualAnswer depth16 = chooser.ChooseVisual(DescriptorAttribs(ColorBits(), 16));
    if (depth16.Visual && depth16.Hardware) answer = depth16;
    if (!answer.Visual) {
      const TGLXVisualAnswer color16 = chooser.ChooseVisual(DescriptorAttribs(16, 16));
      answer = (color16.Visual && color16.Hardware) ? color16 : softwareFallback;
      if (!answer.Visual)
        throw EOSError("no GLX visual of the screen fits the request" +
                       (display != nullptr ? " (default depth " +
                                                 std::to_string(DefaultDepth(display, DefaultScreen(display))) +
                                                 " bits; OpenGL windows need a TrueColor visual)"
                                           : std::string()) +
                       ": " + XErrorText(display, BadMatch));
    }
  }
  return answer;
}

TGLXChosenConfig TGLGLXContext::ChooseConfiguration(Display* display, int screen,
                                                    TGLXConfigChooser& chooser) {
  TGLXChosenConfig chosen;
  if (!IsMesaLibrary() && !legacyFormatOnly_) {
    // What the probe context of other window systems is for: the window-system flags of the
    // driver. GLX gives them for the display without a context.
    LoadGLXEntryPoints();
    ReadGLXCapabilities(display, screen);
    if (GLX_VERSION_1_3) {
      StartFBConfigQuery(GLX_WINDOW_BIT);
      const auto configs = ChooseFBConfigs(chooser);
      if (!configs.empty()) {
        const TGLXConfigInfo config = PickFBConfig(configs);
        chosen.Config = config.Config;
        chosen.FromFBConfig = true;
        chosen.ConfigID = config.ConfigID;
        chosen.Visual = config.Visual;
      }
    }
  }
  if (!chosen.Visual) {
    chosen = {};
    chosen.Visual = ChooseDescriptorVisual(chooser, display).Visual;
    ClearGLErrors();
  }
  return chosen;
}

void TGLGLXContext::StartFBConfigQuery(int drawableType) {
  ClearIntAttribs();
  AddIntAttrib(GLX_DRAWABLE_TYPE, drawableType);
  AddIntAttrib(GLX_X_RENDERABLE, True);
  AddIntAttrib(GLX_STEREO, Options().Contains(ctxStereo) ? True : False);
  AddIntAttrib(GLX_DOUBLEBUFFER, Options().Contains(ctxDoubleBuffered) ? True : False);
}

TGLXChosenConfig TGLGLXContext::ChoosePbufferConfiguration(TGLXConfigChooser& chooser) {
  if (legacyFormatOnly_)
    throw EGLContext("Memory contexts need framebuffer configurations, and LegacyFormatOnly "
                     "allows only visuals");
  if (chooser.PbufferPath() == TGLXPbufferPath::Unavailable)
    throw EGLContext("Memory contexts need pbuffers: this display's GLX offers neither "
                     "version 1.3 nor GLX_SGIX_pbuffer with GLX_SGIX_fbconfig");
  StartFBConfigQuery(GLX_PBUFFER_BIT);
  const auto configs = ChooseFBConfigs(chooser);
  if (configs.empty()) throw EOSError("no GLX framebuffer configuration for pbuffers fits the request");
  const TGLXConfigInfo config = PickFBConfig(configs);
  TGLXChosenConfig chosen;
  chosen.Config = config.Config;
  chosen.FromFBConfig = true;
  chosen.ConfigID = config.ConfigID;
  chosen.Visual = config.Visual;
  return chosen;
}

XVisualInfo TGLGLXContext::ChooseVisualInfo(Display* display, int screen) {
  if (!LoadOpenGLLibraries()) throw EOSError(LibraryErrorText());
  if (!display) throw EOSError("no X display");
  const TLostConnectionFaultGuard guard(display);
  RequireGLX(display);
  TGLXDisplayChooser displayChooser(display, screen);
  TGLXConfigChooser& chooser = chooser_ ? *chooser_ : displayChooser;
  return VisualInfoOf(display, screen, ChooseConfiguration(display, screen, chooser).Visual);
}

// ---------------------------------------------------------------------------------------
// Native context life

GLXContext TGLGLXContext::NewNativeContext(Display* display, GLXContext shareWith) {
  TXErrorTrap trap(display);
  GLXContext context =
      config_.FromFBConfig
          ? CreateGLXContextForConfig(display, pbufferPath_, config_.Config, shareWith)
          : glXCreateContext(display, &visual_, shareWith, True);
  const int error = trap.Sync();
  if (context && error == 0) return context;
  if (context) {
    glXDestroyContext(display, context);
    trap.Sync();
  }
  throw EOSError("the OpenGL context cannot be created (" +
                 (error ? XErrorText(display, error) : std::string("no reason given")) +
                 "): the OpenGL driver may be missing or unusable");
}

// GLX fixes list sharing when a context is made. A context that joined a share group before
// it was created is created sharing with the group's first created member on its display.
GLXContext TGLGLXContext::ShareSource(Display* display) const {
  for (auto* member : SharedContexts()) {
    auto* glx = dynamic_cast<const TGLGLXContext*>(member);
    if (glx && glx != this && glx->IsValid() && XDisplayOf(glx->dc_) == display) return glx->rc_;
  }
  return nullptr;
}

void TGLGLXContext::Untrack() {
  if (destroyNotice_) WindowDestroyNotice::Remove(destroyNotice_);
  destroyNotice_ = 0;
}

void TGLGLXContext::DoCreateContext(const TGLOutputDevice& outputDevice) {
  Display* display = XDisplayOf(outputDevice);
  if (!display) throw EOSError("no X display");
  // Destroyed before the window or an ancestor of it goes. The callback cannot report an
  // error to the code destroying the window; the context is unusable then anyway.
  destroyNotice_ = WindowDestroyNotice::Add(display, XWindowOf(outputDevice), [this] {
    destroyNotice_ = 0;  // the registration ends with the call
    try {
      DestroyContext();
    } catch (...) {
    }
  });
  const TLostConnectionFaultGuard guard(display);
  try {
    if (!LoadOpenGLLibraries()) throw EOSError(LibraryErrorText());
    RequireGLX(display);
    XWindowAttributes attributes{};
    {
      TXErrorTrap trap(display);
      const Status ok = XGetWindowAttributes(display, XWindowOf(outputDevice), &attributes);
      const int error = trap.Sync();
      if (!ok || error) throw EOSError(XErrorText(display, error ? error : BadWindow));
    }
    const int screen = XScreenNumberOfScreen(attributes.screen);
    TGLXDisplayChooser displayChooser(display, screen);
    TGLXConfigChooser& chooser = chooser_ ? *chooser_ : displayChooser;
    const TGLXChosenConfig chosen = ChooseConfiguration(display, screen, chooser);
    // A window's visual is its pixel format, fixed when the window was made: one of another
    // visual cannot take this configuration.
    if (chosen.Visual != XVisualIDFromVisual(attributes.visual))
      throw EOSError(XErrorText(display, BadMatch));
    config_ = chosen;
    visual_ = VisualInfoOf(display, screen, chosen.Visual);
    rc_ = NewNativeContext(display, ShareSource(display));
  } catch (...) {
    // A context that was not made must not be called back when the window goes.
    Untrack();
    config_ = {};
    visual_ = {};
    throw;
  }
  boundFor.pixelFormat = 0;
  dc_ = outputDevice;
}

void TGLGLXContext::DoCreateMemoryContext(const TGLOutputDevice& outputDevice, int width,
                                          int height) {
  if (width <= 0 || height <= 0)
    throw EGLContext("Invalid memory context size " + std::to_string(width) + " x " +
                     std::to_string(height));
  if (!LoadOpenGLLibraries()) throw EOSError(LibraryErrorText());
  std::unique_ptr<Display, TDisplayCloser> ownDisplay;
  Display* display = XDisplayOf(outputDevice);
  if (!display && Application) display = Application->XDisplay();
  if (!display) {
    ownDisplay.reset(XOpenDisplay(nullptr));
    if (!ownDisplay) throw EOSError("cannot open the X display for a memory context");
    display = ownDisplay.get();
  }
  const int screen = DefaultScreen(display);
  LoadGLXEntryPoints();
  ReadGLXCapabilities(display, screen);
  TGLXDisplayChooser displayChooser(display, screen);
  TGLXConfigChooser& chooser = chooser_ ? *chooser_ : displayChooser;
  const TGLXPbufferPath path = chooser.PbufferPath();
  const TGLXChosenConfig chosen = ChoosePbufferConfiguration(chooser);
  const GLXDrawable pbuffer = CreateGLXPbuffer(display, path, chosen.Config, width, height);
  try {
    config_ = chosen;
    pbufferPath_ = path;
    rc_ = NewNativeContext(display, ShareSource(display));
  } catch (...) {
    DestroyGLXPbuffer(display, path, pbuffer);
    config_ = {};
    pbufferPath_ = TGLXPbufferPath::Unavailable;
    throw;
  }
  boundFor.pixelFormat = 0;
  pbuffer_ = pbuffer;
  ownDisplay_ = std::move(ownDisplay);
  dc_ = XOutputDevice(display, pbuffer);
}

const char* TGLGLXContext::SharingRefusal(const TGLGLXContext& other) const {
  // Not created yet: it joins the group and is created sharing with it (ShareSource).
  if (other.rc_ == rc_ || !other.IsValid()) return nullptr;
  // A created context takes this context's name space by being made again sharing with it.
  // That would lose names it owns already, or cut it off from a group of its own.
  if (other.dc_.display != dc_.display)
    return "Cannot share lists between contexts of different display connections";
  if (!other.OwnedHandles().empty() || other.SharedContexts().size() > 1)
    return "Cannot share lists with a context that already has GL names or a share group";
  return nullptr;
}

bool TGLGLXContext::DoCanShareLists(const TGLContext& other) const {
  const auto* glx = dynamic_cast<const TGLGLXContext*>(&other);
  return glx != nullptr && SharingRefusal(*glx) == nullptr;
}

void TGLGLXContext::DoShareLists(TGLContext* other) {
  auto* glx = dynamic_cast<TGLGLXContext*>(other);
  if (!glx) throw Exception("Incompatible contexts");
  if (const char* refusal = SharingRefusal(*glx)) throw EGLContext(refusal);
  if (glx->rc_ == rc_ || !glx->IsValid()) return;
  glx->RecreateSharing(rc_);
}

void TGLGLXContext::RecreateSharing(GLXContext shareWith) {
  Display* display = XDisplayOf(dc_);
  GLXContext replacement = NewNativeContext(display, shareWith);
  const bool current = CurrentContext() == this;
  // Current, or left current when idle: a current context is not destroyed until released.
  if (current || glXGetCurrentContext() == rc_) glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, rc_);
  rc_ = replacement;
  boundFor.pixelFormat = 0;
  if (current) DoActivate();
}

void TGLGLXContext::DoDestroyContext() {
  Untrack();
  if (rc_) {
    Display* display = XDisplayOf(dc_);
    TXErrorTrap trap(display);
    if (glXGetCurrentContext() == rc_) glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, rc_);
    if (trap.Sync()) throw EGLContext("Delete context failed");
  }
  if (pbuffer_) {
    TXErrorTrap trap(XDisplayOf(dc_));
    DestroyGLXPbuffer(XDisplayOf(dc_), pbufferPath_, pbuffer_);
    trap.Sync();  // a pbuffer the server no longer knows is gone already
  }
  rc_ = nullptr;
  dc_ = {};
  visual_ = {};
  config_ = {};
  pbuffer_ = 0;
  pbufferPath_ = TGLXPbufferPath::Unavailable;
  ownDisplay_.reset();  // after everything made on it
}

// A window that another client destroyed is not made current (the GL library keeps what it
// made for a drawable it could not bind). The notice goes back for the message loop.
void TGLGLXContext::RaiseIfWindowDestroyed() {
  XEvent destroyed;
  if (!pbuffer_ && XCheckTypedWindowEvent(XDisplayOf(dc_), XWindowOf(dc_), DestroyNotify, &destroyed)) {
    XPutBackEvent(XDisplayOf(dc_), &destroyed);
    throw EGLContext("Context activation failed: its window has been destroyed");
  }
}

void TGLGLXContext::DoActivate() {
  Display* display = XDisplayOf(dc_);
  const TLostConnectionFaultGuard guard(display);
  {
    TXErrorTrap trap(display);
    // The trap's round trip has brought every event up to now.
    RaiseIfWindowDestroyed();
    const Bool ok = glXMakeCurrent(display, XWindowOf(dc_), rc_);
    const int error = trap.Sync();
    if (!ok || error) {
      char text[512];
      std::snprintf(text, sizeof text, "Context activation failed: %X, %s", error,
                    error ? XErrorText(display, error).c_str() : "glXMakeCurrent failed");
      throw EGLContext(text);
    }
  }
  // After a context of another window system, everything is bound again, through GLX.
  if (WindowSystemBinding() != &GLXBinding()) {
    UseGLXBinding();
    boundFor.pixelFormat = 0;
    boundFor.vendor.clear();
  }
  // A pbuffer's configuration may have no visual: its configuration ID stands for it.
  const VisualID pixelFormat =
      visual_.visualid ? visual_.visualid : static_cast<VisualID>(config_.ConfigID);
  if (pixelFormat != boundFor.pixelFormat) {
    if (GLString(GL_VENDOR) != boundFor.vendor) {
      LoadExtensionEntryPoints();
      ReadGLCapabilities();
      boundFor.vendor = GLString(GL_VENDOR);
    } else {
      LoadGLXEntryPoints();
      ReadGLXCapabilities();
    }
    boundFor.pixelFormat = pixelFormat;
  }
  if ((AntiAliasing() == aa2xHQ || AntiAliasing() == aa4xHQ) && GL_ARB_multisample &&
      GL_NV_multisample_filter_hint)
    glHint(GL_MULTISAMPLE_FILTER_HINT_NV_, GL_NICEST);
}

bool TGLGLXContext::DoIsStillCurrent() const {
  return rc_ != nullptr && glXGetCurrentContext() == rc_ &&
         glXGetCurrentDrawable() == XWindowOf(dc_) && glXGetCurrentDisplay() == XDisplayOf(dc_);
}

void TGLGLXContext::DoResume() {
  // Still bound, and so still bound for: no round trip, only the events already read or
  // waiting on the connection are looked at.
  const TLostConnectionFaultGuard guard(XDisplayOf(dc_));
  RaiseIfWindowDestroyed();
}

void TGLGLXContext::DoDeactivate() {
  if (!glXMakeCurrent(XDisplayOf(dc_), None, nullptr))
    throw Exception("Context deactivation failed");
}

void TGLGLXContext::SwapBuffers() {
  // A pbuffer is never presented.
  if (!pbuffer_ && dc_.display && dc_.window && Options().Contains(ctxDoubleBuffered))
    glXSwapBuffers(XDisplayOf(dc_), XWindowOf(dc_));
}

}  // namespace WaterBasin
