// Time and output in descriptions: the cadencer, the scene buffer with its fog, the memory
// viewer and the scene viewer.
#include <array>
#include <string_view>

#include "../Platform/GLSceneViewer.h"
#include "../Runtime/GLCadencer.h"
#include "../Runtime/GLMemoryViewer.h"
#include "../Runtime/GLSceneBuffer.h"
#include "../Scene/GLCamera.h"
#include "../Scene/GLScene.h"
#include "PropertyBuilder.h"

namespace WaterBasin {

namespace {

// Describes the objects that drive time and produce the picture: the cadencer, the scene buffer
// and its fog, and the two viewers. RegisterRuntimeClasses gives a factory to the cadencer and the
// viewers, while the buffer and the fog environment are reached as nested properties of the
// objects that hold them. A description thus leads from a viewer to its buffer and from there to
// the fog. Handlers go in through plain setters except for the buffer's OnChange, which is chained
// onto the one already there.
constexpr std::array<std::string_view, 3> kTimeReference{"cmRTC", "cmPerformanceCounter", "cmExternal"};
constexpr std::array<std::string_view, 3> kCadencerMode{"cmManual", "cmASAP", "cmApplicationIdle"};
constexpr std::array<std::string_view, 3> kFogMode{"fmLinear", "fmExp", "fmExp2"};
constexpr std::array<std::string_view, 3> kFogDistance{"fdDefault", "fdEyeRadial", "fdEyePlane"};
// Read as a set, so several options can be on together. The tables for anti-aliasing, depth and
// colour below are single choices instead.
constexpr std::array<std::string_view, 9> kContextOption{
    "roDoubleBuffer",     "roStencilBuffer", "roRenderToWindow",     "roTwoSideLighting", "roStereo",
    "roDestinationAlpha", "roNoColorBuffer", "roNoColorBufferClear", "roNoSwapBuffers"};
constexpr std::array<std::string_view, 6> kAntiAliasing{"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"};
// Here, as in its neighbours, the first name is the default choice, so index 0 means no explicit
// depth and "dp24bits" is index 2.
constexpr std::array<std::string_view, 4> kDepthPrecision{"dpDefault", "dp16bits", "dp24bits", "dp32bits"};
constexpr std::array<std::string_view, 4> kColorDepth{"cdDefault", "cd8bits", "cd16bits", "cd24bits"};
constexpr std::array<std::string_view, 3> kShadeModel{"smDefault", "smSmooth", "smFlat"};
constexpr std::array<std::string_view, 2> kVSync{"vsmSync", "vsmNoSync"};

}  // namespace

// Works from the inside out: the fog environment comes before the buffer that holds it, and the
// buffer before the viewers that hold one.
void RegisterRuntimeClasses(TClassRegistry& Registry) {
  TClassInfo& cadencer = Registry.Add<TGLCadencer>("TGLCadencer", "");
  // A lambda that captures nothing does the work that Make does for the drawable objects; that
  // template sits in an unnamed namespace and cannot be used from here.
  cadencer.Create = [](TComponent* owner) -> TComponent* { return new TGLCadencer(owner); };
  // Time values are registered as doubles, where sizes and fog distances elsewhere use floats, so
  // small steps keep their precision on the way through a description. Scene is a reference to
  // another object and is restricted to the class TGLScene.
  TPropertyBuilder<TGLCadencer>(cadencer)
      .Reference<TGLScene>("Scene", "TGLScene", &TGLCadencer::Scene, &TGLCadencer::SetScene)
      .Boolean("Enabled", &TGLCadencer::Enabled, &TGLCadencer::SetEnabled)
      .Enum("TimeReference", kTimeReference, &TGLCadencer::TimeReference, &TGLCadencer::SetTimeReference)
      .Double("TimeMultiplier", &TGLCadencer::TimeMultiplier, &TGLCadencer::SetTimeMultiplier)
      .Double("MaxDeltaTime", &TGLCadencer::MaxDeltaTime, &TGLCadencer::SetMaxDeltaTime)
      .Double("MinDeltaTime", &TGLCadencer::MinDeltaTime, &TGLCadencer::SetMinDeltaTime)
      .Double("FixedDeltaTime", &TGLCadencer::FixedDeltaTime, &TGLCadencer::SetFixedDeltaTime)
      .Enum("Mode", kCadencerMode, &TGLCadencer::Mode, &TGLCadencer::SetMode)
      .Int("SleepLength", &TGLCadencer::SleepLength, &TGLCadencer::SetSleepLength)
      .Int("Tag", &TGLCadencer::Tag, &TGLCadencer::SetTag)
      .Event<TGLProgressEvent>("OnProgress", &TGLCadencer::OnProgress, &TGLCadencer::SetOnProgress);

  // The cast removes const from what FogColor() returns, because the builder needs a colour it can
  // modify. The colour is then changed in place inside the environment, without a setter being
  // called.
  TPropertyBuilder<TGLFogEnvironment>(Registry.Add<TGLFogEnvironment>("TGLFogEnvironment", ""))
      .GLColor("FogColor", [](TGLFogEnvironment& f) -> TGLColor& { return const_cast<TGLColor&>(f.FogColor()); })
      .Float("FogStart", &TGLFogEnvironment::FogStart, &TGLFogEnvironment::SetFogStart)
      .Float("FogEnd", &TGLFogEnvironment::FogEnd, &TGLFogEnvironment::SetFogEnd)
      .Float("FogDensity", &TGLFogEnvironment::FogDensity, &TGLFogEnvironment::SetFogDensity)
      .Enum("FogMode", kFogMode, &TGLFogEnvironment::FogMode, &TGLFogEnvironment::SetFogMode)
      .Enum("FogDistance", kFogDistance, &TGLFogEnvironment::FogDistance, &TGLFogEnvironment::SetFogDistance);

  // There is no factory, since a buffer is part of a viewer. Its fog environment is returned by
  // address, so the nested object exists as long as the buffer does and loading writes straight
  // into it.
  TPropertyBuilder<TGLSceneBuffer>(Registry.Add<TGLSceneBuffer>("TGLSceneBuffer", ""))
      .Color("BackgroundColor", &TGLSceneBuffer::BackgroundColor, &TGLSceneBuffer::SetBackgroundColor)
      .Float("BackgroundAlpha", &TGLSceneBuffer::BackgroundAlpha, &TGLSceneBuffer::SetBackgroundAlpha)
      .GLColor("AmbientColor", &TGLSceneBuffer::AmbientColor)
      .Set("ContextOptions", kContextOption, &TGLSceneBuffer::ContextOptions, &TGLSceneBuffer::SetContextOptions)
      .Int("AccumBufferBits", &TGLSceneBuffer::AccumBufferBits, &TGLSceneBuffer::SetAccumBufferBits)
      .Boolean("DepthTest", &TGLSceneBuffer::DepthTest, &TGLSceneBuffer::SetDepthTest)
      .Boolean("FaceCulling", &TGLSceneBuffer::FaceCulling, &TGLSceneBuffer::SetFaceCulling)
      .Boolean("FogEnable", &TGLSceneBuffer::FogEnable, &TGLSceneBuffer::SetFogEnable)
      .Nested("FogEnvironment", [](TGLSceneBuffer& b, bool) -> TObject* { return &b.FogEnvironment(); })
      .Boolean("Lighting", &TGLSceneBuffer::Lighting, &TGLSceneBuffer::SetLighting)
      .Enum("AntiAliasing", kAntiAliasing, &TGLSceneBuffer::AntiAliasing, &TGLSceneBuffer::SetAntiAliasing)
      .Enum("DepthPrecision", kDepthPrecision, &TGLSceneBuffer::DepthPrecision, &TGLSceneBuffer::SetDepthPrecision)
      .Enum("ColorDepth", kColorDepth, &TGLSceneBuffer::ColorDepth, &TGLSceneBuffer::SetColorDepth)
      .Enum("ShadeModel", kShadeModel, &TGLSceneBuffer::ShadeModel, &TGLSceneBuffer::SetShadeModel)
      // Runs after what the buffer's owner already does on a change (a viewer repaints).
      .Event<TNotifyEvent>("OnChange", &TGLSceneBuffer::OnChange, [](TGLSceneBuffer& buffer, TNotifyEvent handler) {
        // The old handler is captured when the new one is installed, before SetOnChange replaces
        // it. Each further call wraps the previous chain: with an owner's handler in place,
        // setting A and then B makes one change run the owner's, A and B in that order. Setting an
        // empty handler therefore adds a layer that does nothing and does not clear the earlier
        // ones.
        buffer.SetOnChange([before = buffer.OnChange(), handler](TObject* sender) {
          // Either handler may be empty, when nobody was listening before or none was given, so
          // both are tested before the call. The same sender is passed to both.
          if (before) before(sender);
          if (handler) handler(sender);
        });
      });

  TClassInfo& memory = Registry.Add<TGLMemoryViewer>("TGLMemoryViewer", "");
  memory.Create = [](TComponent* owner) -> TComponent* { return new TGLMemoryViewer(owner); };
  // This viewer registers its own Width and Height, as it has no parent class to take them from.
  // The camera is a reference to an object described elsewhere, whereas the buffer is part of the
  // viewer and is described inside it.
  TPropertyBuilder<TGLMemoryViewer>(memory)
      .Reference<TGLCamera>("Camera", "TGLCamera", &TGLMemoryViewer::Camera, &TGLMemoryViewer::SetCamera)
      .Int("Width", &TGLMemoryViewer::Width, &TGLMemoryViewer::SetWidth)
      .Int("Height", &TGLMemoryViewer::Height, &TGLMemoryViewer::SetHeight)
      .Nested("Buffer", [](TGLMemoryViewer& v, bool) -> TObject* { return &v.Buffer(); })
      .Int("Tag", &TGLMemoryViewer::Tag, &TGLMemoryViewer::SetTag)
      .Event<TNotifyEvent>("BeforeRender", &TGLMemoryViewer::BeforeRender, &TGLMemoryViewer::SetBeforeRender)
      .Event<TNotifyEvent>("PostRender", &TGLMemoryViewer::PostRender, &TGLMemoryViewer::SetPostRender)
      .Event<TNotifyEvent>("AfterRender", &TGLMemoryViewer::AfterRender, &TGLMemoryViewer::SetAfterRender);

  // Registered under TWinControl, which is why no size properties are listed here as they are for
  // the memory viewer.
  TClassInfo& viewer = Registry.Add<TGLSceneViewer>("TGLSceneViewer", "TWinControl");
  viewer.Create = [](TComponent* owner) -> TComponent* { return new TGLSceneViewer(owner); };
  // The render and mouse events replace whatever handler was set before, unlike the buffer's
  // OnChange. A handler that must run beside an existing one cannot rely on chaining here.
  TPropertyBuilder<TGLSceneViewer>(viewer)
      .Reference<TGLCamera>("Camera", "TGLCamera", &TGLSceneViewer::Camera, &TGLSceneViewer::SetCamera)
      .Nested("Buffer", [](TGLSceneViewer& v, bool) -> TObject* { return &v.Buffer(); })
      .Enum("VSync", kVSync, &TGLSceneViewer::VSync, &TGLSceneViewer::SetVSync)
      .Boolean("Visible", &TGLSceneViewer::Visible, &TGLSceneViewer::SetVisible)
      .Event<TNotifyEvent>("BeforeRender", &TGLSceneViewer::BeforeRender, &TGLSceneViewer::SetBeforeRender)
      .Event<TNotifyEvent>("PostRender", &TGLSceneViewer::PostRender, &TGLSceneViewer::SetPostRender)
      .Event<TNotifyEvent>("AfterRender", &TGLSceneViewer::AfterRender, &TGLSceneViewer::SetAfterRender)
      .Event<TNotifyEvent>("OnMouseEnter", &TGLSceneViewer::OnMouseEnter, &TGLSceneViewer::SetOnMouseEnter)
      .Event<TNotifyEvent>("OnMouseLeave", &TGLSceneViewer::OnMouseLeave, &TGLSceneViewer::SetOnMouseLeave);
}

}  // namespace WaterBasin
