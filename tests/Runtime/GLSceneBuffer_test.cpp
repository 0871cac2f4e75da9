// The scene buffer on a real GLX context: the frame's order and the OpenGL state it leaves,
// clearing, the viewport, the camera link, the state cache of a re-created context, the
// frame-rate monitor, the model-view stack, change signals, the context request and
// screen-to-world picking.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/GLGLXContext.h"
#include "Objects/GLObjects.h"
#include "Runtime/GLSceneBuffer.h"
#include "Objects/GLSphere.h"
#include "Core/GLState.h"
#include "Base/OpenGL1x.h"
#include "SceneGraph.h"
#include "SceneBufferTestKit.h"
#include "Base/XOpenGL.h"
#include "XTestWindow.h"
#include "ValuePrinters.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// The default tolerance for colours, positions and directions; ExpectMatrixNear passes a tighter
// 1e-5.
constexpr float kEps = 1e-4f;

// Asks OpenGL itself and not the state cache, so a context must be current.
bool GLEnabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

// For the colour queries used here OpenGL writes four floats, which fill the vector exactly.
TVector4f GLColorOf(GLenum which) {
  TVector4f v;
  glGetFloatv(which, v.Data());
  return v;
}

void ExpectVectorNear(const TVector4f& a, const TVector4f& b, float eps = kEps) {
  EXPECT_NEAR(a.X, b.X, eps);
  EXPECT_NEAR(a.Y, b.Y, eps);
  EXPECT_NEAR(a.Z, b.Z, eps);
  EXPECT_NEAR(a.W, b.W, eps);
}

void ExpectMatrixNear(const TMatrix& a, const TMatrix& b) {
  for (int i = 0; i < 4; ++i) ExpectVectorNear(a[i], b[i], 1e-5f);
}

// A scene with a camera at (7, 4, 3) aimed at a dummy cube at (2, 0, 1), a light and a
// direct OpenGL object, and a buffer (owned by a component, as the viewer owns it) whose
// context is made on an X window with the visual its request asks for.
class SceneBufferTest : public ::testing::Test {
protected:
  // No context is made here, because several tests look at the buffer before it has one; the
  // others call CreateContext themselves.
  void SetUp() override {
    if (display_ == nullptr) GTEST_FAIL() << "no X display";
    owner_ = std::make_unique<TComponent>(nullptr);
    scene_ = new TGLScene(owner_.get());
    camera_ = new TGLCamera(owner_.get());
    scene_->CameraRoot()->AddChild(camera_);
    target_ = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
    target_->Position()->SetPoint(2.0f, 0.0f, 1.0f);
    camera_->Position()->SetPoint(7.0f, 4.0f, 3.0f);
    camera_->SetTargetObject(target_);
    light_ = scene_->ObjectRoot()->NewChild<TGLLightSource>();
    direct_ = scene_->ObjectRoot()->NewChild<TGLDirectOpenGL>();
    // The component passed in matters: without one, the user render events stay silent, as a later
    // test shows.
    buffer_ = std::make_unique<TGLSceneBuffer>(owner_.get());
  }

  void TearDown() override {
    gl_.reset();  // the buffer's context and its window
    buffer_.reset();
    owner_.reset();
  }

  // A failure is thrown because a fatal assertion would return from this helper alone and let the
  // test run on without a context.
  void CreateContext(int width = 64, int height = 48) {
    // The new object is built before the old one is released by the assignment, so a test that
    // wants a second context resets gl_ first.
    gl_ = std::make_unique<TBufferGL>(*buffer_, width, height, TBufferGL::NotCurrent);
    if (!gl_->Valid()) throw std::runtime_error(gl_->Error());
  }
  // Between frames the buffer's context is not the engine's current one, so OpenGL state is read
  // through this wrapper.
  void WithContext(const std::function<void()>& read) { WithBufferContext(*buffer_, read); }
  TVector4f BackPixel(int x, int y) { return ReadBackPixel(*buffer_, x, y); }

  Display* const display_ = SharedTestDisplay();
  std::unique_ptr<TComponent> owner_;
  TGLScene* scene_ = nullptr;
  TGLCamera* camera_ = nullptr;
  TGLDummyCube* target_ = nullptr;
  TGLLightSource* light_ = nullptr;
  TGLDirectOpenGL* direct_ = nullptr;
  std::unique_ptr<TGLSceneBuffer> buffer_;
  std::unique_ptr<TBufferGL> gl_;
};

// Other tests lean on these values: the "same value" cases of the signal test and the 24-bit
// defaults of the context request both start from a freshly constructed buffer.
TEST_F(SceneBufferTest, ConstructionDefaults) {
  EXPECT_EQ(buffer_->BackgroundColor(), clBtnFace);
  EXPECT_EQ(buffer_->BackgroundAlpha(), 1.0f);
  ExpectVectorNear(buffer_->AmbientColor()->ColorVector(), {0.2f, 0.2f, 0.2f, 1.0f});
  EXPECT_EQ(buffer_->ContextOptions(), (TContextOptions{roDoubleBuffer, roRenderToWindow}));
  EXPECT_TRUE(buffer_->DepthTest());
  EXPECT_TRUE(buffer_->FaceCulling());
  EXPECT_TRUE(buffer_->Lighting());
  EXPECT_FALSE(buffer_->FogEnable());
  EXPECT_EQ(buffer_->AntiAliasing(), aaDefault);
  EXPECT_EQ(buffer_->DepthPrecision(), dpDefault);
  EXPECT_EQ(buffer_->ColorDepth(), cdDefault);
  EXPECT_EQ(buffer_->ShadeModel(), smDefault);
  EXPECT_EQ(buffer_->AccumBufferBits(), 0);
  EXPECT_EQ(buffer_->FogEnvironment().FogStart(), 10.0f);
  EXPECT_EQ(buffer_->FogEnvironment().FogEnd(), 1000.0f);
  EXPECT_EQ(buffer_->FrameCount(), 0);
  EXPECT_EQ(buffer_->FrameRate(), 0.0f);
  EXPECT_FALSE(buffer_->HasRenderingContext());
  EXPECT_EQ(buffer_->Camera(), nullptr);
}

struct DefaultsCase {
  std::string name;
  std::function<void(TGLSceneBuffer&)> configure;
  // The rows fill these by position, so the order here has to stay the order in the table.
  bool depthTest, cullFace, lighting, fog, twoSide;
  GLint shadeModel;
  TVector4f ambient;
};

// Each setting is checked twice, in OpenGL and in the cache. A cache that disagreed would later
// skip a switch it believes already made.
TEST_F(SceneBufferTest, FrameLeavesItsDefaultsInOpenGLAndInTheStateCache) {
  const std::vector<DefaultsCase> cases = {
      {"defaults", [](TGLSceneBuffer&) {}, true, true, true, false, false, GL_SMOOTH,
       {0.2f, 0.2f, 0.2f, 1.0f}},
      {"switched", [](TGLSceneBuffer& b) {
         b.SetDepthTest(false);
         b.SetFaceCulling(false);
         b.SetLighting(false);
         b.SetFogEnable(true);
         b.SetShadeModel(smFlat);
         // The set is extended, not replaced, so the double buffer and window options stay as they
         // were.
         b.SetContextOptions(b.ContextOptions() + TContextOptions{roTwoSideLighting});
         b.AmbientColor()->SetColorVector({0.5f, 0.25f, 0.75f, 1.0f});
       },
       false, false, false, true, true, GL_FLAT, {0.5f, 0.25f, 0.75f, 1.0f}},
      {"explicit smooth", [](TGLSceneBuffer& b) { b.SetShadeModel(smSmooth); }, true, true, true,
       false, false, GL_SMOOTH, {0.2f, 0.2f, 0.2f, 1.0f}},
  };
  // One context serves all the cases, so what "switched" leaves behind is still in OpenGL when
  // "explicit smooth" starts, and the frame has to undo it.
  CreateContext();
  buffer_->SetCamera(camera_);
  for (const DefaultsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Back to the constructor's settings before each case.
    buffer_->SetDepthTest(true);
    buffer_->SetFaceCulling(true);
    buffer_->SetLighting(true);
    buffer_->SetFogEnable(false);
    buffer_->SetShadeModel(smDefault);
    buffer_->SetContextOptions({roDoubleBuffer, roRenderToWindow});
    buffer_->AmbientColor()->SetColorVector({0.2f, 0.2f, 0.2f, 1.0f});
    c.configure(*buffer_);
    buffer_->Render();
    WithContext([&] {
      EXPECT_EQ(GLEnabled(GL_DEPTH_TEST), c.depthTest);
      EXPECT_EQ(GLEnabled(GL_CULL_FACE), c.cullFace);
      EXPECT_EQ(GLEnabled(GL_LIGHTING), c.lighting);
      EXPECT_EQ(GLEnabled(GL_FOG), c.fog);
      EXPECT_TRUE(GLEnabled(GL_NORMALIZE));
      GLint blueBits = 0;
      glGetIntegerv(GL_BLUE_BITS, &blueBits);
      // Dithering is expected for shallow colour buffers only: with 5 blue bits it is on, with 8
      // it is off.
      EXPECT_EQ(GLEnabled(GL_DITHER), blueBits < 8);
      const TGLStates cached = buffer_->StateCache().States();
      EXPECT_EQ(cached.Contains(gsDepthTest), c.depthTest);
      EXPECT_EQ(cached.Contains(gsCullFace), c.cullFace);
      EXPECT_EQ(cached.Contains(gsLighting), c.lighting);
      EXPECT_EQ(cached.Contains(gsFog), c.fog);
      EXPECT_TRUE(cached.Contains(gsNormalize));
      GLint value = 0;
      glGetIntegerv(GL_DEPTH_FUNC, &value);
      EXPECT_EQ(value, GL_LESS);
      glGetIntegerv(GL_SHADE_MODEL, &value);
      EXPECT_EQ(value, c.shadeModel);
      glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
      EXPECT_EQ(value, GL_NICEST);
      glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &value);
      // OpenGL promises just zero or non-zero here, hence the comparison with 0 before the
      // comparison with the bool.
      EXPECT_EQ(value != 0, c.twoSide);
      ExpectVectorNear(GLColorOf(GL_LIGHT_MODEL_AMBIENT), c.ambient);
      ExpectVectorNear(GLColorOf(GL_COLOR_CLEAR_VALUE), WinColorToVector(clBtnFace, 1.0f));
      // The matrices read back are those the camera left in OpenGL.
      TMatrix m;
      glGetFloatv(GL_PROJECTION_MATRIX, m.Data());
      ExpectMatrixNear(buffer_->ProjectionMatrix(), m);
      glGetFloatv(GL_MODELVIEW_MATRIX, m.Data());
      ExpectMatrixNear(buffer_->ModelViewMatrix(), m);
      GLint viewport[4];
      glGetIntegerv(GL_VIEWPORT, viewport);
      // The 64 by 48 pixels come from the default arguments of CreateContext.
      EXPECT_EQ(viewport[2], 64);
      EXPECT_EQ(viewport[3], 48);
    });
  }
}

TEST_F(SceneBufferTest, FrameRunsItsStepsInOrder) {
  CreateContext();
  buffer_->SetCamera(camera_);
  std::vector<std::string> log;
  // Filled while the frame starts and compared after it ends, which shows that the camera's
  // projection was already in OpenGL when the first event fired.
  TMatrix projectionAtStart;
  buffer_->SetOnRenderStart([&](TObject* sender) {
    EXPECT_EQ(sender, buffer_.get());
    log.push_back("start");
    EXPECT_EQ(CurrentContext(), buffer_->RenderingContext());
    glGetFloatv(GL_PROJECTION_MATRIX, projectionAtStart.Data());
  });
  buffer_->SetBeforeRender([&](TObject*) {
    log.push_back("before");
    EXPECT_EQ(CurrentMapTexCoordMode(), mtcmMain);
    // Were the inner call to run, it would raise BeforeRender again and recurse without end. The
    // single entry per step in the log and the frame count of 1 show that it returned at once.
    buffer_->Render();  // a frame inside a frame is ignored
  });
  direct_->SetOnRender([&](TObject*, TRenderContextInfo& rci) {
    log.push_back("draw");
    EXPECT_TRUE(buffer_->Rendering());
    // Objects are lit as they are drawn, so a light switched on after the tree would miss this
    // frame.
    EXPECT_TRUE(GLEnabled(light_->GLLightId())) << "lights are applied before the tree";
    EXPECT_EQ(rci.States, &buffer_->StateCache());
    EXPECT_EQ(rci.ViewportWidth, 64);
    EXPECT_EQ(rci.ViewportHeight, 48);
    EXPECT_EQ(rci.RenderDPI, 96);
    // The camera sits directly under the camera root, so its absolute position equals the one set
    // in SetUp, with W = 1 for a point.
    ExpectVectorNear(rci.CameraPosition, {7.0f, 4.0f, 3.0f, 1.0f});
  });
  buffer_->SetPostRender([&](TObject*) { log.push_back("post"); });
  buffer_->SetAfterRender([&](TObject*) {
    log.push_back("after");
    EXPECT_FALSE(buffer_->Rendering());
    EXPECT_EQ(CurrentContext(), nullptr) << "the context is released before AfterRender";
    // The frame is counted before this event, so a handler that reads the counter sees the
    // finished frame included.
    EXPECT_EQ(buffer_->FrameCount(), 1);
  });

  buffer_->Render();
  // Compared whole: a repeated or misplaced step fails as surely as a missing one.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "before", "draw", "post", "after"}));
  ExpectMatrixNear(projectionAtStart, buffer_->ProjectionMatrix());
  EXPECT_EQ(buffer_->FrameCount(), 1);
  EXPECT_EQ(scene_->CurrentCamera(), camera_);
  ExpectVectorNear(buffer_->CameraAbsolutePosition(), {7.0f, 4.0f, 3.0f, 1.0f});
}

TEST_F(SceneBufferTest, WithoutAComponentOwnerTheUserRenderEventsDoNotFire) {
  // The buffer is replaced before CreateContext, since the context is made for the buffer that
  // buffer_ holds at that moment.
  buffer_ = std::make_unique<TGLSceneBuffer>(nullptr);
  CreateContext();
  buffer_->SetCamera(camera_);
  std::vector<std::string> log;
  buffer_->SetOnRenderStart([&](TObject*) { log.push_back("start"); });
  buffer_->SetBeforeRender([&](TObject*) { log.push_back("before"); });
  buffer_->SetPostRender([&](TObject*) { log.push_back("post"); });
  buffer_->SetAfterRender([&](TObject*) { log.push_back("after"); });
  buffer_->Render();
  // OnRenderStart does not depend on the owner, whereas the other four events of the ordered frame
  // shrink to none.
  EXPECT_EQ(log, (std::vector<std::string>{"start"}));
}

TEST_F(SceneBufferTest, RenderWithoutAContextDoesNothing) {
  buffer_->SetCamera(camera_);
  int events = 0;
  buffer_->SetOnRenderStart([&](TObject*) { ++events; });
  buffer_->SetAfterRender([&](TObject*) { ++events; });
  buffer_->Render();
  EXPECT_EQ(events, 0);
  EXPECT_EQ(buffer_->FrameCount(), 0);
  // The frame gives up before it attaches the buffer to the scene, so a buffer without a context
  // leaves no trace there.
  EXPECT_EQ(scene_->BufferCount(), 0);
}

// Both cases turn the swap off because the content of the back buffer is undefined after a swap,
// and the pixel is read from there.
TEST_F(SceneBufferTest, ClearingFollowsTheContextOptions) {
  struct Case {
    const char* name;
    TContextOptions options;
    bool keepsLastFrame;
  };
  const Case cases[] = {
      {"colour cleared", {roDoubleBuffer, roNoSwapBuffers}, false},
      {"colour kept", {roDoubleBuffer, roNoSwapBuffers, roNoColorBufferClear}, true},
  };
  CreateContext();
  buffer_->SetCamera(camera_);
  buffer_->SetBackgroundColor(RGB(0, 0, 255));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    buffer_->SetContextOptions(c.options);
    direct_->SetOnRender([](TObject*, TRenderContextInfo&) { FillViewport(1.0f, 0.0f, 0.0f); });
    buffer_->Render();
    // Proves that the red really reached the buffer; otherwise the second reading could not tell
    // "kept" from "not drawn".
    ExpectVectorNear(BackPixel(32, 24), {1.0f, 0.0f, 0.0f, 1.0f});
    direct_->SetOnRender(nullptr);
    // With the handler gone, the pixel can hold either the blue of the clear or the red of the
    // frame before.
    buffer_->Render();  // draws nothing
    ExpectVectorNear(BackPixel(32, 24),
                     c.keepsLastFrame ? TVector4f{1.0f, 0.0f, 0.0f, 1.0f}
                                      : TVector4f{0.0f, 0.0f, 1.0f, 1.0f});
  }
}

TEST_F(SceneBufferTest, ResizeClampsToOnePixelAndSetsTheViewport) {
  struct Case {
    int width, height, expectedWidth, expectedHeight;
  };
  // Each side is clamped by itself: (0, -5) becomes 1 by 1, while (-1, 7) becomes 1 by 7 and keeps
  // its valid height.
  const Case cases[] = {{0, -5, 1, 1}, {40, 30, 40, 30}, {-1, 7, 1, 7}};
  for (const Case& c : cases) {  // without a context only the rectangle changes
    buffer_->Resize(c.width, c.height);
    EXPECT_EQ(buffer_->ViewPort().Width, c.expectedWidth);
    EXPECT_EQ(buffer_->ViewPort().Height, c.expectedHeight);
    EXPECT_EQ(buffer_->ViewPort().Left, 0);
    EXPECT_EQ(buffer_->ViewPort().Top, 0);
  }
  CreateContext();
  for (const Case& c : cases) {
    buffer_->Resize(c.width, c.height);
    WithContext([&] {
      GLint viewport[4];
      glGetIntegerv(GL_VIEWPORT, viewport);
      EXPECT_EQ(viewport[0], 0);
      EXPECT_EQ(viewport[1], 0);
      EXPECT_EQ(viewport[2], c.expectedWidth);
      EXPECT_EQ(viewport[3], c.expectedHeight);
      // glViewport answers a negative size with an error, so this also shows that the clamped size
      // is the one sent.
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
  }
}

TEST_F(SceneBufferTest, ACameraOutsideASceneIsRefusedAndOnlyTheBackgroundIsDrawn) {
  CreateContext();
  // The camera has an owner but is not put under a camera root, so it belongs to no scene.
  TGLCamera* loose = new TGLCamera(owner_.get());
  int changes = 0;
  buffer_->SetOnChange([&](TObject*) { ++changes; });
  buffer_->SetCamera(loose);
  EXPECT_EQ(buffer_->Camera(), nullptr);
  // The refusal is quiet: no exception, a null camera, and still one change signal.
  EXPECT_EQ(changes, 1);

  buffer_->SetContextOptions({roDoubleBuffer, roNoSwapBuffers});
  buffer_->SetBackgroundColor(RGB(0, 255, 0));
  // The scene would paint the view red; the green pixel below shows that its tree was not drawn.
  direct_->SetOnRender([](TObject*, TRenderContextInfo&) { FillViewport(1.0f, 0.0f, 0.0f); });
  buffer_->Render();
  ExpectVectorNear(BackPixel(32, 24), {0.0f, 1.0f, 0.0f, 1.0f});
  EXPECT_EQ(scene_->BufferCount(), 0);
  // A frame with the background alone still counts as a frame.
  EXPECT_EQ(buffer_->FrameCount(), 1);
}

TEST_F(SceneBufferTest, TheBufferJoinsItsCamerasSceneAndLeavesItWithTheCameraOrTheContext) {
  CreateContext();
  buffer_->SetCamera(camera_);
  EXPECT_EQ(scene_->BufferCount(), 0) << "attached at the first frame";
  buffer_->Render();
  // A second frame must find the buffer already attached; joining again would make the count 2.
  buffer_->Render();
  ASSERT_EQ(scene_->BufferCount(), 1);
  EXPECT_EQ(scene_->SharedContext(), buffer_->RenderingContext());

  buffer_->DestroyRenderingContext();
  EXPECT_EQ(scene_->BufferCount(), 0);
  // Losing the context detaches the buffer from the scene but keeps its camera, so after a new
  // context the next frame joins again without another SetCamera.
  EXPECT_EQ(buffer_->Camera(), camera_);

  // The old window wrapper goes first, so that two of them do not exist for one buffer at the same
  // time.
  gl_.reset();
  CreateContext();
  buffer_->Render();
  EXPECT_EQ(scene_->BufferCount(), 1);
  buffer_->SetCamera(nullptr);
  EXPECT_EQ(scene_->BufferCount(), 0);
}

// What a frame leaves in the state cache besides the switches, and how a request of the
// same value must still reach a re-created context, which starts from OpenGL's defaults.
struct LeftoverCase {
  const char* name;
  // The same function runs in both contexts, because a cache still holding the first context's
  // values would take the second request for a repeat and drop it.
  std::function<void(TGLStateCache&)> request;  // made at the end of a frame, then again
  std::function<void()> expectInOpenGL;
};

TEST_F(SceneBufferTest, ARecreatedContextFindsTheStateCacheInStepWithIt) {
  // The name is not generated first: in legacy OpenGL, binding an unused name creates the texture,
  // also in the re-created context.
  constexpr GLuint kTexture = 7;
  const TVector4f emission{0.1f, 0.2f, 0.3f, 1.0f}, ambient{0.4f, 0.4f, 0.4f, 1.0f},
      diffuse{0.5f, 0.6f, 0.7f, 0.5f}, specular{0.9f, 0.8f, 0.7f, 1.0f};
  const std::vector<LeftoverCase> leftovers = {
      {"polygon mode", [](TGLStateCache& c) { c.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
       [] {
         // This query returns two values, front and back, so it needs room for both.
         GLint modes[2] = {};
         glGetIntegerv(GL_POLYGON_MODE, modes);
         EXPECT_EQ(modes[0], GL_LINE);
         EXPECT_EQ(modes[1], GL_LINE);
       }},
      {"front face", [](TGLStateCache& c) { c.InvertFrontFace(); },
       [] {
         // The toggle exposes a stale cache in its own way. The first context ends clockwise; a
         // cache that still believed so would turn to counter-clockwise here, while a reset one
         // goes from the default to GL_CW.
         GLint winding = 0;
         glGetIntegerv(GL_FRONT_FACE, &winding);
         EXPECT_EQ(winding, GL_CW);
       }},
      {"material colours",
       [&](TGLStateCache& c) {
         c.SetMaterialColors(GL_BACK, emission, ambient, diffuse, specular, 20);
       },
       [&] {
         const std::pair<GLenum, TVector4f> colors[] = {
             {GL_EMISSION, emission}, {GL_AMBIENT, ambient}, {GL_DIFFUSE, diffuse},
             {GL_SPECULAR, specular}};
         for (const auto& [what, expected] : colors) {
           TVector4f actual;
           glGetMaterialfv(GL_BACK, what, actual.Data());
           ExpectVectorNear(actual, expected);
         }
         GLint shininess = 0;
         glGetMaterialiv(GL_BACK, GL_SHININESS, &shininess);
         EXPECT_EQ(shininess, 20);
       }},
      {"texture binding", [](TGLStateCache& c) { c.BindTexture(0, GL_TEXTURE_2D, kTexture); },
       [] {
         GLint bound = 0;
         glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
         EXPECT_EQ(bound, static_cast<GLint>(kTexture));
       }},
  };

  CreateContext();
  buffer_->SetCamera(camera_);
  // The frame ends with every cached switch on and the other cached state changed.
  buffer_->SetPostRender([&](TObject*) {
    TGLStateCache& cache = buffer_->StateCache();
    // The loop relies on the enumerators between these two being consecutive; a state added
    // outside the range is not covered.
    for (int i = gsAlphaTest; i <= gsTextureCubeMap; ++i)
      cache.EnableState(static_cast<TGLCachedState>(i));
    for (const LeftoverCase& c : leftovers) c.request(cache);
  });
  buffer_->Render();
  // The handler has done its work in the old context and must not run again.
  buffer_->SetPostRender(nullptr);

  buffer_->DestroyRenderingContext();
  // Made directly on the same window, bypassing TBufferGL, so the same buffer and the same state
  // cache meet a fresh context.
  buffer_->CreateRenderingContext(TGLOutputDevice{display_, gl_->WindowId()}, false);
  WithContext([&] {
    TGLStateCache& cache = buffer_->StateCache();
    for (int i = gsAlphaTest; i <= gsTextureCubeMap; ++i) {
      const auto state = static_cast<TGLCachedState>(i);
      const GLenum cap = GLStateSwitch(state);
      SCOPED_TRACE(testing::Message() << "state " << i << " cap 0x" << std::hex << cap);
      // Compared before anything is switched: the cache has to describe the new context's
      // defaults, not the "all on" that the last frame left.
      EXPECT_EQ(cache.States().Contains(state), GLEnabled(cap));
      // On, then off, each checked in OpenGL. If the cache still thought the state was on, the
      // enable would be skipped and the next line would find it off.
      cache.EnableState(state);
      EXPECT_TRUE(GLEnabled(cap));
      cache.DisableState(state);
      EXPECT_FALSE(GLEnabled(cap));
    }
    for (const LeftoverCase& c : leftovers) {
      SCOPED_TRACE(c.name);
      // These are the very values of the frame above. A dropped request would leave OpenGL's
      // default behind, such as GL_FILL where GL_LINE is expected.
      c.request(cache);
      c.expectInOpenGL();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  });
}

TEST_F(SceneBufferTest, ABufferThatDrewAnotherSceneJoinsASecondSceneWithoutSharedLists) {
  // The buffer draws a sphere of its scene: its context owns a display list from then on.
  scene_->ObjectRoot()->NewChild<TGLSphere>();
  CreateContext();
  buffer_->SetCamera(camera_);
  buffer_->Render();
  // The case needs a context that already owns a handle; without one the sharing below would not
  // be put to the test.
  ASSERT_FALSE(buffer_->RenderingContext()->OwnedHandles().empty());

  // A second scene, already drawn by another buffer.
  auto* second = new TGLScene(owner_.get());
  auto* secondCamera = new TGLCamera(owner_.get());
  second->CameraRoot()->AddChild(secondCamera);
  auto other = std::make_unique<TGLSceneBuffer>(owner_.get());
  // Declared after the other buffer, so at the end of the test the context and window go first.
  TBufferGL otherGL(*other, 32, 32, TBufferGL::NotCurrent);
  ASSERT_TRUE(otherGL.Valid()) << otherGL.Error();
  other->SetCamera(secondCamera);
  other->Render();

  buffer_->SetCamera(secondCamera);
  // The second scene already has a shared context, but this buffer's own lists stand in the way of
  // sharing. The frame must go on without shared lists and not pass the error up.
  EXPECT_NO_THROW(buffer_->Render());
  EXPECT_EQ(buffer_->FrameCount(), 2);
  // Drawing with the new camera also moves the buffer out of its first scene; it is not counted in
  // both.
  EXPECT_EQ(scene_->BufferCount(), 0);
  ASSERT_EQ(second->BufferCount(), 2);
  // The buffer that drew the scene first remains the one whose context newcomers would share with.
  EXPECT_EQ(second->SharedContext(), other->RenderingContext());
  EXPECT_EQ(buffer_->RenderingContext()->SharedContexts().size(), 1u) << "no shared lists";
  EXPECT_EQ(other->RenderingContext()->SharedContexts().size(), 1u);
  // Asked for directly, the same sharing is still refused.
  EXPECT_THROW(other->RenderingContext()->ShareLists(buffer_->RenderingContext()), EGLContext);
}

TEST_F(SceneBufferTest, FrameRateMonitor) {
  CreateContext();
  buffer_->SetCamera(camera_);
  buffer_->ResetFrameRateMonitor();
  EXPECT_EQ(buffer_->FrameRate(), 0.0f);
  EXPECT_EQ(buffer_->FrameCount(), 0);

  buffer_->Render();
  EXPECT_EQ(buffer_->FrameCount(), 1);
  // Asserted because the duration is a divisor below.
  ASSERT_GT(buffer_->LastFrameDuration(), 0.0f);
  // One frame: the rate is 1 over the time from the start of that frame (taken a little
  // after the frame's own start) to its end, so at least 1 / LastFrameDuration.
  EXPECT_GT(buffer_->FrameRate(), 0.0f);
  // The factor leaves room for float rounding: a frame of 0.01 s needs a rate of at least 99.99
  // instead of exactly 100.
  EXPECT_GE(buffer_->FrameRate(), (1.0f / buffer_->LastFrameDuration()) * 0.9999f);

  buffer_->Render();
  EXPECT_EQ(buffer_->FrameCount(), 2);
  // Run after two frames, so the reset is seen to clear values that were not zero, unlike the
  // first one.
  buffer_->ResetFrameRateMonitor();
  EXPECT_EQ(buffer_->FrameRate(), 0.0f);
  EXPECT_EQ(buffer_->FrameCount(), 0);
}

// No context is made: the stack can be pushed and popped without OpenGL.
TEST_F(SceneBufferTest, ModelViewStack) {
  const TMatrix base = buffer_->ModelViewMatrix();
  TMatrix a = IdentityHmgMatrix;
  // Row 3 holds the translation, so this matrix differs from the scaling one below in every place
  // that either changes, and a mix-up would show.
  a[3] = {1.0f, 2.0f, 3.0f, 1.0f};
  TMatrix b = IdentityHmgMatrix;
  b[0][0] = 2.0f;
  buffer_->PushModelViewMatrix(a);
  buffer_->PushModelViewMatrix(b);
  ExpectMatrixNear(buffer_->ModelViewMatrix(), b);
  buffer_->PopModelViewMatrix();
  ExpectMatrixNear(buffer_->ModelViewMatrix(), a);
  buffer_->PopModelViewMatrix();
  ExpectMatrixNear(buffer_->ModelViewMatrix(), base);
  try {
    // Both pushes are undone by now, so this pop has nothing left to restore; it must fail instead
    // of returning some leftover matrix.
    buffer_->PopModelViewMatrix();
    FAIL() << "popping an empty stack must fail";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Unbalanced PopModelViewMatrix"), std::string::npos);
  }
}

TEST_F(SceneBufferTest, AnUnbalancedPushFailsTheFrameAndReleasesTheContext) {
  CreateContext();
  buffer_->SetCamera(camera_);
  // The matrix is pushed while drawing and not popped, so the frame finds the stack deeper at its
  // end than it should be.
  direct_->SetOnRender(
      [&](TObject*, TRenderContextInfo&) { buffer_->PushModelViewMatrix(IdentityHmgMatrix); });
  bool afterRender = false;
  buffer_->SetAfterRender([&](TObject*) { afterRender = true; });
  try {
    buffer_->Render();
    FAIL() << "the frame must fail";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Unbalance Push/PopModelViewMatrix."), std::string::npos);
  }
  // AfterRender announces a completed frame, so a failed one does not raise it, yet the context
  // and the rendering flag are still given back.
  EXPECT_FALSE(afterRender);
  EXPECT_FALSE(buffer_->Rendering());
  EXPECT_EQ(CurrentContext(), nullptr);

  // The failed frame leaves the pushed matrix on the stack. The caller has to take it off, or the
  // imbalance would carry over into the next frame.
  buffer_->PopModelViewMatrix();
  direct_->SetOnRender(nullptr);
  buffer_->Render();
  // The same handler is still installed, so the flag turning true shows that the buffer draws
  // normally again.
  EXPECT_TRUE(afterRender);
}

// Every step that makes the buffer's context current gives it up again when it fails half-way,
// and the error that comes out is the one that made it fail, also when giving the context up
// fails as well (here: the context was destroyed under the frame, as when its window goes).
TEST_F(SceneBufferTest, AFailedStepReleasesTheContextAndReportsItsOwnError) {
  struct Case {
    const char* name;
    std::function<void(TGLSceneBuffer&, TGLDirectOpenGL&)> fail;
    const char* error;
  };
  const Case cases[] = {
      {"a render event fails",
       [](TGLSceneBuffer& buffer, TGLDirectOpenGL& direct) {
         direct.SetOnRender([](TObject*, TRenderContextInfo&) { throw Exception("render failed"); });
         buffer.Render();
       },
       "render failed"},
      {"the defaults fail while the context is made",
       [](TGLSceneBuffer& buffer, TGLDirectOpenGL&) {
         // A value outside the known shade models makes the step that sets the defaults throw,
         // after the new context has been made current.
         buffer.SetShadeModel(static_cast<TGLShadeModel>(3));
         buffer.CreateRenderingContext(buffer.RenderingContext()->OutputDevice(), false);
       },
       "Unknown shade model"},
      {"the context is destroyed under the frame, which then fails",
       [](TGLSceneBuffer& buffer, TGLDirectOpenGL& direct) {
         direct.SetOnRender([&buffer](TObject*, TRenderContextInfo&) {
           // With the context gone, releasing it at the end of the frame fails as well. The
           // exception thrown on the next line must still be the one that comes out.
           buffer.RenderingContext()->DestroyContext();
           throw Exception("render failed");
         });
         buffer.Render();
       },
       "render failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a new window and context, since the last one destroys its own.
    CreateContext();
    buffer_->SetCamera(camera_);
    // If a case throws nothing, this text reaches the expectation below and names the reason in
    // the failure message.
    std::string error = "nothing failed";
    try {
      c.fail(*buffer_, *direct_);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(CurrentContext(), nullptr);
    // Asserted because the next line dereferences the context object, which is still there even
    // when its native context was destroyed.
    ASSERT_TRUE(buffer_->HasRenderingContext());
    // A count left above zero would mean an activation without its matching release.
    EXPECT_EQ(buffer_->RenderingContext()->ActivationCount(), 0);
    EXPECT_FALSE(buffer_->Rendering());
    // The bad shade model is taken back before the next case makes its context, which would
    // otherwise fail while applying the defaults.
    buffer_->SetShadeModel(smDefault);
    direct_->SetOnRender(nullptr);
    buffer_->DestroyRenderingContext();
    gl_.reset();
  }
}

TEST_F(SceneBufferTest, SettersSignalOnlyRealChanges) {
  struct Case {
    const char* name;
    std::function<void(TGLSceneBuffer&)> change;
    // The two signals do not overlap in this table. Settings that apply to the next frame raise
    // the first; those that go into the context request, such as the depth precision, raise the
    // second.
    int changes, structural;
  };
  const std::vector<Case> cases = {
      {"same depth test", [](TGLSceneBuffer& b) { b.SetDepthTest(true); }, 0, 0},
      {"depth test", [](TGLSceneBuffer& b) { b.SetDepthTest(false); }, 1, 0},
      {"face culling", [](TGLSceneBuffer& b) { b.SetFaceCulling(false); }, 1, 0},
      {"lighting", [](TGLSceneBuffer& b) { b.SetLighting(false); }, 1, 0},
      {"fog", [](TGLSceneBuffer& b) { b.SetFogEnable(true); }, 1, 0},
      {"shade model", [](TGLSceneBuffer& b) { b.SetShadeModel(smFlat); }, 1, 0},
      {"same background", [](TGLSceneBuffer& b) { b.SetBackgroundColor(clBtnFace); }, 0, 0},
      {"background", [](TGLSceneBuffer& b) { b.SetBackgroundColor(RGB(1, 2, 3)); }, 1, 0},
      {"ambient red", [](TGLSceneBuffer& b) { b.AmbientColor()->SetRed(0.9f); }, 1, 0},
      {"fog start", [](TGLSceneBuffer& b) { b.FogEnvironment().SetFogStart(2.0f); }, 1, 0},
      {"options", [](TGLSceneBuffer& b) { b.SetContextOptions({roDoubleBuffer, roStencilBuffer}); }, 0, 1},
      {"same options", [](TGLSceneBuffer& b) { b.SetContextOptions({roDoubleBuffer, roRenderToWindow}); }, 0, 0},
      {"accum bits", [](TGLSceneBuffer& b) { b.SetAccumBufferBits(16); }, 0, 1},
      {"antialiasing", [](TGLSceneBuffer& b) { b.SetAntiAliasing(aa4x); }, 0, 1},
      {"depth precision", [](TGLSceneBuffer& b) { b.SetDepthPrecision(dp16bits); }, 0, 1},
      {"colour depth", [](TGLSceneBuffer& b) { b.SetColorDepth(cd16bits); }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new buffer for each case keeps the defaults as the starting point, on which the "same"
    // rows depend: SetDepthTest(true) repeats the default and must stay silent.
    TGLSceneBuffer buffer(owner_.get());
    int changes = 0;
    int structural = 0;
    buffer.SetOnChange([&](TObject* sender) {
      EXPECT_EQ(sender, &buffer);
      ++changes;
    });
    buffer.SetOnStructuralChange([&](TObject* sender) {
      EXPECT_EQ(sender, &buffer);
      ++structural;
    });
    c.change(buffer);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(structural, c.structural);
  }
}

TEST_F(SceneBufferTest, ContextRequestFollowsTheBufferSettings) {
  struct Case {
    const char* name;
    std::function<void(TGLSceneBuffer&)> configure;
    TGLContextOptions options;
    // Filled by position: the "everything" row reads as 16 colour, 32 depth, 8 stencil, 8 alpha
    // and 32 accumulation bits.
    int colorBits, depthBits, stencilBits, alphaBits, accumBits;
    TGLAntiAliasing antiAliasing;
  };
  const std::vector<Case> cases = {
      {"defaults", [](TGLSceneBuffer&) {}, {ctxDoubleBuffered}, 24, 24, 0, 0, 0, aaDefault},
      {"everything", [](TGLSceneBuffer& b) {
         // The set replaces the default one, so double buffering is gone too and the request
         // carries ctxStereo alone.
         b.SetContextOptions({roStereo, roStencilBuffer, roDestinationAlpha});
         b.SetColorDepth(cd16bits);
         b.SetDepthPrecision(dp32bits);
         b.SetAccumBufferBits(32);
         b.SetAntiAliasing(aa2xHQ);
       },
       {ctxStereo}, 16, 32, 8, 8, 32, aa2xHQ},
      {"no colour buffer", [](TGLSceneBuffer& b) {
         // roNoColorBuffer wins over the colour depth: the buffer asks for 8 bits on the next
         // line, and the request still says 0.
         b.SetContextOptions({roDoubleBuffer, roNoColorBuffer});
         b.SetColorDepth(cd8bits);
         b.SetDepthPrecision(dp16bits);
       },
       {ctxDoubleBuffered}, 0, 16, 0, 0, 0, aaDefault},
      {"8 bits", [](TGLSceneBuffer& b) { b.SetColorDepth(cd8bits); }, {ctxDoubleBuffered}, 8, 24, 0,
       0, 0, aaDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGLSceneBuffer buffer(owner_.get());
    c.configure(buffer);
    // The native context is not created; the object merely receives the request, so the case does
    // not depend on which visuals the display offers.
    TGLGLXContext context;
    buffer.ApplyContextRequest(context);
    EXPECT_EQ(context.Options(), c.options);
    EXPECT_EQ(context.ColorBits(), c.colorBits);
    EXPECT_EQ(context.DepthBits(), c.depthBits);
    EXPECT_EQ(context.StencilBits(), c.stencilBits);
    EXPECT_EQ(context.AlphaBits(), c.alphaBits);
    EXPECT_EQ(context.AccumBits(), c.accumBits);
    EXPECT_EQ(context.AuxBuffers(), 0);
    EXPECT_EQ(context.AntiAliasing(), c.antiAliasing);
  }
}

TEST_F(SceneBufferTest, PickingThroughTheCentreOfTheView) {
  CreateContext(64, 48);
  buffer_->SetCamera(camera_);
  // Picking works from the matrices of a frame, so one is drawn first.
  buffer_->Render();
  // Half of 64 by 48. With a Z of 0 the point lies on the near plane.
  const TVector4f centre{32.0f, 24.0f, 0.0f, 0.0f};
  const TVector4f eye{7.0f, 4.0f, 3.0f, 1.0f};
  // From (7, 4, 3) to (2, 0, 1) is (-5, -4, -2), of length about 6.71, so the unit vector is about
  // (-0.75, -0.60, -0.30).
  const TVector4f sight = Vec4Normalize(Vec4Sub(TVector4f{2.0f, 0.0f, 1.0f, 1.0f}, eye));

  // The centre at depth 0 lies on the line of sight, on the near plane.
  const TVector4f nearPoint = buffer_->ScreenToWorld(centre);
  EXPECT_EQ(nearPoint.W, 1.0f);
  const TVector4f toNear = Vec4Sub(nearPoint, eye);
  // The distance from the eye equals the near plane's only along the centre ray; towards a corner
  // it would be longer.
  EXPECT_NEAR(Vec3Length(toNear), camera_->NearPlane(), 1e-3f);
  // The dot product of two unit vectors is 1 just when they point the same way; a result behind
  // the eye would give -1.
  EXPECT_NEAR(Vec3Dot(Vec4Normalize(toNear), sight), 1.0f, 1e-4f);

  const TVector4f direction = buffer_->ScreenToRayDirection(centre);
  EXPECT_EQ(direction.W, 0.0f);
  EXPECT_NEAR(Vec3Dot(Vec4Normalize(direction), sight), 1.0f, 1e-4f);

  // The nines mark components that a call leaves alone, here and in the misses below.
  TVector4f hit{9.0f, 9.0f, 9.0f, 9.0f};
  ASSERT_TRUE(buffer_->IntersectScreenRayWithPlaneXZ(centre, -1.0f, hit));
  EXPECT_NEAR(hit.Y, -1.0f, 1e-4f);
  // A hit comes back with W = 0 although it is a position, so the next line builds a point with W
  // = 1 before subtracting the eye.
  EXPECT_EQ(hit.W, 0.0f);
  const TVector4f toHit = Vec4Sub(TVector4f{hit.X, hit.Y, hit.Z, 1.0f}, eye);
  EXPECT_NEAR(Vec3Dot(Vec4Normalize(toHit), sight), 1.0f, 1e-4f) << "in front, on the line of sight";
  // (7, 4, 3) + t (-5, -4, -2) with Y = -1: t = 1.25.
  EXPECT_NEAR(hit.X, 0.75f, 1e-3f);
  EXPECT_NEAR(hit.Z, 0.5f, 1e-3f);

  // A plane above a camera that looks down is behind the ray: missed, W still set.
  hit = {9.0f, 9.0f, 9.0f, 9.0f};
  // The height 4 - 4t reaches 10 at t = -1.5, behind the eye, so there is no hit.
  EXPECT_FALSE(buffer_->IntersectScreenRayWithPlaneXZ(centre, 10.0f, hit));
  EXPECT_EQ(hit.X, 9.0f);
  EXPECT_EQ(hit.W, 0.0f);

  // A plane parallel to the ray is missed; X, Y, Z stay, W becomes 1.
  const TVector4f side = Vec3Cross(sight, TVector4f{0.0f, 1.0f, 0.0f, 0.0f});
  // Perpendicular to the line of sight by construction, which makes the plane parallel to the ray.
  // It also passes through the eye, so even a ray lying in the plane counts as a miss.
  const TVector4f normal = Vec3Cross(side, sight);
  hit = {9.0f, 9.0f, 9.0f, 9.0f};
  EXPECT_FALSE(buffer_->IntersectScreenRayWithPlane(centre, eye, normal, hit));
  ExpectVectorNear(hit, {9.0f, 9.0f, 9.0f, 1.0f});
}

// Neither a camera nor a context is set, so there are no matrices of a frame to work from.
TEST_F(SceneBufferTest, PickingWithoutACameraAnswersNothing) {
  const TAffineVector p{3.0f, 4.0f, 0.5f};
  // The screen point comes back unchanged instead of as a zero or an error, so the return value
  // alone does not tell that nothing was converted.
  const TAffineVector same = buffer_->ScreenToWorld(p);
  EXPECT_EQ(same.X, 3.0f);
  EXPECT_EQ(same.Y, 4.0f);
  EXPECT_EQ(same.Z, 0.5f);
  TVector4f hit{9.0f, 9.0f, 9.0f, 9.0f};
  EXPECT_FALSE(buffer_->IntersectScreenRayWithPlane({1.0f, 1.0f, 0.0f, 0.0f}, {0, 0, 0, 1},
                                                    {0, 1, 0, 0}, hit));
  // All four components stay, W included, unlike a miss with a camera, which does write W.
  ExpectVectorNear(hit, {9.0f, 9.0f, 9.0f, 9.0f});
}

}  // namespace
