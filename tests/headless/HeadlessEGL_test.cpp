// Headless rendering on EGL, run with DISPLAY unset (the test's environment): the platform
// choice, the EGL binding, memory contexts on EGL pbuffers with their configuration choice,
// sharing and refusals, and a known scene rendered off-screen through the memory viewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Framework/Bitmaps.h"
#include "Scene/GLCamera.h"
#include "Runtime/GLMemoryViewer.h"
#include "Objects/GLObjects.h"
#include "SceneGraph.h"
#include "Platform/GLEGLContext.h"
#include "Platform/GLGLXContext.h"
#include "Platform/GLPlatform.h"
#include "Platform/GLXBinding.h"
#include "../support/ValuePrinters.h"

using namespace WaterBasin;

namespace {

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const WaterBasin::EGLContext& e) {  // egl.h's global EGLContext is the handle type
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("not EGLContext: ") + e.what();
  }
  return "no exception";
}

class HeadlessEGL : public ::testing::Test {
protected:
  void SetUp() override {
    // The test command runs these tests without a display; anything else is a wrong setup.
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "run with DISPLAY unset";
    ASSERT_EQ(UseGLPlatform(), TGLPlatform::EGL);
  }
  void TearDown() override { EXPECT_EQ(CurrentContext(), nullptr); }
};

TEST_F(HeadlessEGL, WithoutADisplayTheAutomaticChoiceMakesEGLContexts) {
  auto context = ContextManager()->NewContext();
  EXPECT_NE(dynamic_cast<TGLEGLContext*>(context.get()), nullptr);
  // Asking for GLX afterwards replaces the class, and back.
  EXPECT_EQ(UseGLPlatform(TGLPlatform::GLX), TGLPlatform::GLX);
  EXPECT_NE(dynamic_cast<TGLGLXContext*>(ContextManager()->NewContext().get()), nullptr);
  EXPECT_EQ(UseGLPlatform(TGLPlatform::EGL), TGLPlatform::EGL);
  EXPECT_NE(dynamic_cast<TGLEGLContext*>(ContextManager()->NewContext().get()), nullptr);
}

TEST_F(HeadlessEGL, ActivationBindsThroughEGLAndLeavesTheGLXFlagsFalse) {
  // As if a GLX context had been current before.
  UseGLXBinding();
  LoadGLXEntryPoints();
  SetGLXExtensionFlags("GLX_SGIX_fbconfig GLX_ARB_get_proc_address GLX_EXT_swap_control");
  TGLEGLContext context;
  context.SetDepthBits(16);
  context.CreateMemoryContext({}, 8, 8);
  context.Activate();
  EXPECT_EQ(WindowSystemBinding(), &EGLBinding());
  EXPECT_FALSE(GLX_SGIX_fbconfig);
  EXPECT_FALSE(GLX_ARB_get_proc_address);
  EXPECT_FALSE(GLX_EXT_swap_control);
  EXPECT_FALSE(GLX_VERSION_1_3);
  EXPECT_EQ(OpenGL1x::glXQueryExtensionsString, nullptr);
  EXPECT_TRUE(EGL_MESA_platform_surfaceless || EGL_EXT_platform_device);
  // GL entry points come from eglGetProcAddress and reach the driver.
  EXPECT_TRUE(GL_VERSION_1_1);
  ASSERT_TRUE(GL_ARB_multitexture);
  ASSERT_NE(OpenGL1x::glActiveTextureARB, nullptr);
  OpenGL1x::glActiveTextureARB(GL_TEXTURE1_ARB);
  GLint unit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
  EXPECT_EQ(unit, GL_TEXTURE1_ARB);
  OpenGL1x::glActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_EQ(OpenGL1x::glAddSwapHintRectWIN, nullptr);  // not listed by Mesa
  context.Deactivate();
}

TEST_F(HeadlessEGL, MemoryContextsDrawIntoTheirPbufferAndShareLists) {
  TGLEGLContext a, b;
  a.CreateMemoryContext({}, 4, 4);
  a.ShareLists(&b);  // b joins before it is created
  b.CreateMemoryContext({}, 4, 4);
  EXPECT_EQ(a.OutputDevice().display, b.OutputDevice().display);  // one headless display
  EXPECT_NE(a.OutputDevice().window, b.OutputDevice().window);    // two pbuffers

  a.Activate();
  a.SwapBuffers();  // a pbuffer presents nothing; the drawing stays
  TGLTextureHandle texture;
  texture.AllocateHandle();
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GLubyte pixel[4] = {};
  glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[1], 255);
  glBindTexture(GL_TEXTURE_2D, texture.Handle());
  a.Deactivate();

  b.Activate();
  EXPECT_TRUE(glIsTexture(texture.Handle()));  // the shared name space
  b.Deactivate();

  a.DestroyContext();  // the name goes to b, still valid there
  EXPECT_EQ(texture.RenderingContext(), &b);
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ(a.OutputDevice(), TGLOutputDevice{});
}

TEST_F(HeadlessEGL, RefusalsAreClearAndLeaveTheContextNotCreated) {
  struct Case {
    const char* name;
    std::function<void(TGLEGLContext&)> act;
    std::string message;
  };
  // An EGL driver without pbuffer configurations answers no configuration at all.
  struct TNoConfigs : TEGLConfigChooser {
    std::vector<EGLConfig> ChooseConfigs(const std::vector<EGLint>&) override { return {}; }
  };
  const Case cases[] = {
      {"window", [](TGLEGLContext& c) { c.CreateContext({}); },
       "EGL contexts draw off-screen only: use a memory context, or the GLX platform for "
       "windows"},
      {"no pbuffer",
       [](TGLEGLContext& c) {
         c.SetConfigChooser(std::make_unique<TNoConfigs>());
         c.CreateMemoryContext({}, 8, 8);
       },
       "Memory contexts are not supported here: the EGL display has no pbuffer configuration "
       "for the request"},
      {"size", [](TGLEGLContext& c) { c.CreateMemoryContext({}, 0, 8); },
       "Invalid memory context size 0 x 8"},
      {"stereo",
       [](TGLEGLContext& c) {
         c.SetOptions({ctxStereo});
         c.CreateMemoryContext({}, 8, 8);
       },
       "EGL pbuffers have no stereo buffers"},
      {"accumulation",
       [](TGLEGLContext& c) {
         c.SetAccumBits(32);
         c.CreateMemoryContext({}, 8, 8);
       },
       "EGL configurations have no accumulation or auxiliary buffers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGLEGLContext context;
    EXPECT_EQ(MessageOf([&] { c.act(context); }), c.message);
    EXPECT_FALSE(context.IsValid());
    EXPECT_EQ(MessageOf([&] { context.Activate(); }), "Context not created");
  }
  // Nothing is left behind: a context can still be made.
  TGLEGLContext context;
  context.CreateMemoryContext({}, 8, 8);
  EXPECT_TRUE(context.IsValid());
}

// Records the queries and answers none, so that every attempt is made.
struct TRecordingChooser : TEGLConfigChooser {
  std::vector<std::vector<EGLint>> queries;
  std::vector<EGLConfig> ChooseConfigs(const std::vector<EGLint>& attribs) override {
    queries.push_back(attribs);
    return {};
  }
};

// The value of `attribute` in an attribute list, or -1 when absent.
EGLint ValueOf(const std::vector<EGLint>& list, EGLint attribute) {
  for (std::size_t i = 0; i + 1 < list.size(); i += 2)
    if (list[i] == attribute) return list[i + 1];
  return -1;
}

TEST(EGLConfigChoice, FallsBackInTheOrderOfTheWindowSystemContexts) {
  struct Step {
    EGLint red, depth, samples, caveat;  // -1: absent
  };
  struct Case {
    const char* name;
    int colorBits, depthBits;
    TGLAntiAliasing antiAliasing;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"24-bit colour, depth 24, 4x",
       24,
       24,
       aa4x,
       {{8, 24, 4, EGL_NONE}, {8, 16, -1, EGL_NONE}, {5, 16, -1, EGL_NONE},
        {8, 24, -1, -1}}},
      {"depth 32", 16, 32, aaDefault,
       {{5, 32, -1, EGL_NONE}, {5, 24, -1, EGL_NONE}, {5, 16, -1, EGL_NONE}, {5, 32, -1, -1}}},
      {"16-bit colour, depth 16", 16, 16, aaNone,
       {{5, 16, -1, EGL_NONE}, {5, 16, -1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGLEGLContext context;
    context.SetColorBits(c.colorBits);
    context.SetDepthBits(c.depthBits);
    context.SetAntiAliasing(c.antiAliasing);
    TRecordingChooser chooser;
    EXPECT_TRUE(context.ChooseConfigs(chooser).empty());
    ASSERT_EQ(chooser.queries.size(), c.steps.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("query " + std::to_string(i));
      const auto& q = chooser.queries[i];
      EXPECT_EQ(ValueOf(q, EGL_SURFACE_TYPE), EGL_PBUFFER_BIT);
      EXPECT_EQ(ValueOf(q, EGL_RED_SIZE), c.steps[i].red);
      EXPECT_EQ(ValueOf(q, EGL_DEPTH_SIZE), c.steps[i].depth);
      EXPECT_EQ(ValueOf(q, EGL_SAMPLES), c.steps[i].samples);
      EXPECT_EQ(ValueOf(q, EGL_CONFIG_CAVEAT), c.steps[i].caveat);
    }
  }
}

// ---------------------------------------------------------------------------------------
// A known scene off-screen

struct TQuad {
  int x0, y0, x1, y1;  // pixels, Y up: covers x0..x1-1, y0..y1-1
  std::uint8_t r, g, b;
};

constexpr int kWidth = 40;
constexpr int kHeight = 24;
const TQuad kQuads[] = {
    {0, 0, 8, 5, 255, 0, 0},         // bottom left: red
    {32, 18, 40, 24, 0, 255, 0},     // top right: green
    {14, 8, 26, 16, 255, 255, 255},  // the middle: white
};

TEST_F(HeadlessEGL, TheMemoryViewerRendersAKnownSceneIntoABitmap) {
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* scene = new TGLScene(owner.get());
  auto* camera = new TGLCamera(owner.get());
  scene->CameraRoot()->AddChild(camera);
  camera->SetCameraStyle(csOrtho2D);
  auto* quads = scene->ObjectRoot()->NewChild<TGLDirectOpenGL>();
  quads->SetOnRender([](TObject*, TRenderContextInfo&) {
    glBegin(GL_QUADS);
    for (const auto& q : kQuads) {
      glColor3ub(q.r, q.g, q.b);
      glVertex2i(q.x0, q.y0);
      glVertex2i(q.x1, q.y0);
      glVertex2i(q.x1, q.y1);
      glVertex2i(q.x0, q.y1);
    }
    glEnd();
  });
  auto* viewer = new TGLMemoryViewer(owner.get());
  viewer->Buffer().SetLighting(false);
  viewer->Buffer().SetBackgroundColor(clBlue);
  viewer->SetCamera(camera);
  viewer->SetSize(kWidth, kHeight);
  viewer->Render();
  ASSERT_TRUE(viewer->HasFrame());
  EXPECT_NE(dynamic_cast<TGLEGLContext*>(viewer->Buffer().RenderingContext()), nullptr);
  TBitmap bitmap;
  viewer->CopyToBitmap(bitmap);
  ASSERT_EQ(bitmap.Width(), kWidth);
  ASSERT_EQ(bitmap.Height(), kHeight);

  int wrong = 0;
  for (int row = 0; row < kHeight; ++row) {
    const int y = kHeight - 1 - row;  // the bitmap's top row first
    for (int x = 0; x < kWidth; ++x) {
      TQuad want{0, 0, 0, 0, 0, 0, 255};  // the background
      for (const auto& q : kQuads)
        if (x >= q.x0 && x < q.x1 && y >= q.y0 && y < q.y1) want = q;
      const std::uint8_t* p = bitmap.ScanLine(row) + static_cast<std::size_t>(x) * 4;  // BGRA
      if (p[2] != want.r || p[1] != want.g || p[0] != want.b) {
        if (wrong++ < 5)
          ADD_FAILURE() << "pixel (" << x << ", " << row << " from the top): " << int(p[2]) << ' '
                        << int(p[1]) << ' ' << int(p[0]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  owner.reset();
}

// A viewer's frames leave its context current for the next one, as on GLX; releasing the
// idle context, activating another or freeing the viewer gives the thread back, and every
// frame still draws its picture.
TEST_F(HeadlessEGL, AViewersContextStaysCurrentBetweenFramesUntilReleased) {
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* scene = new TGLScene(owner.get());
  auto* camera = new TGLCamera(owner.get());
  scene->CameraRoot()->AddChild(camera);
  auto* viewer = new TGLMemoryViewer(owner.get());
  viewer->SetCamera(camera);
  viewer->SetSize(8, 8);
  const auto frameIs = [&](TColor background) {
    viewer->Buffer().SetBackgroundColor(background);
    viewer->Render();
    TBitmap bitmap;
    viewer->CopyToBitmap(bitmap);
    const std::uint8_t* p = bitmap.ScanLine(4) + 4 * 4;  // BGRA
    return p[2] == GetRValue(background) && p[1] == GetGValue(background) && p[0] == GetBValue(background);
  };

  EXPECT_TRUE(frameIs(clRed));
  const auto* context = dynamic_cast<TGLEGLContext*>(viewer->Buffer().RenderingContext());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(eglGetCurrentContext(), context->RC());
  EXPECT_EQ(CurrentContext(), nullptr) << "no longer the engine's current context";
  EXPECT_TRUE(frameIs(clLime));
  EXPECT_EQ(eglGetCurrentContext(), context->RC());

  ReleaseIdleContext();
  EXPECT_EQ(eglGetCurrentContext(), kNoEGLContext);
  EXPECT_TRUE(frameIs(clBlue));

  auto other = ContextManager()->NewContext();
  other->CreateMemoryContext(context->OutputDevice(), 4, 4);
  other->Activate();
  EXPECT_EQ(eglGetCurrentContext(), static_cast<TGLEGLContext&>(*other).RC());
  other->Deactivate();
  EXPECT_EQ(eglGetCurrentContext(), kNoEGLContext);
  other.reset();
  EXPECT_TRUE(frameIs(clYellow));

  ASSERT_EQ(eglGetCurrentContext(), context->RC());
  owner.reset();
  EXPECT_EQ(eglGetCurrentContext(), kNoEGLContext);
}

}  // namespace
