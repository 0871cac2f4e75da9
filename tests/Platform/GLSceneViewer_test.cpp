// The scene viewer on a form under Xvfb: context with the window, a frame on every paint,
// time advanced by a cadencer, the frame-rate text, picking, window re-creation on
// structural changes, the deferred resize after a move, vertical sync, mouse crossing and
// the camera's free notification.
#include <gtest/gtest.h>

// Before Xlib, whose CurrentTime macro would replace the cadencer's member of that name.
#include "Runtime/GLCadencer.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <memory>
#include <regex>
#include <string>

#include "Framework/Application.h"
#include "Framework/Forms.h"
#include "FrameworkTestSupport.h"
#include "Runtime/GLCadencer.h"
#include "Platform/GLGLXContext.h"
#include "Objects/GLObjects.h"
#include "Platform/GLSceneViewer.h"
#include "Base/OpenGL1x.h"
#include "SceneBufferTestKit.h"
#include "SceneGraph.h"
#include "TestDisplay.h"
#include "FakeInput.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// A form with a viewer filling it, a scene whose direct OpenGL object fills the view with
// red, a camera at (7, 4, 3) aimed at a dummy cube at (2, 0, 1).
class SceneViewerTest : public FrameworkTest {
protected:
  void SetUp() override {
    SharedTestDisplay();  // keeps the GL driver loaded for the leak checker
    FrameworkTest::SetUp();
    form_ = new TForm(Application);
    form_->SetBounds(700, 480, 208, 187);  // client area 200 x 160, clear of other tests
    scene_ = new TGLScene(form_);
    camera_ = new TGLCamera(form_);
    scene_->CameraRoot()->AddChild(camera_);
    target_ = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
    target_->Position()->SetPoint(2.0f, 0.0f, 1.0f);
    camera_->Position()->SetPoint(7.0f, 4.0f, 3.0f);
    camera_->SetTargetObject(target_);
    direct_ = scene_->ObjectRoot()->NewChild<TGLDirectOpenGL>();
    direct_->SetOnRender([this](TObject*, TRenderContextInfo&) {
      ++drawn_;
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      glDisable(GL_LIGHTING);
      glDisable(GL_DEPTH_TEST);
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glColor3f(1.0f, 0.0f, 0.0f);
      glRectf(-0.5f, -0.5f, 0.5f, 0.5f);  // the middle half of the view
      glPopMatrix();
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPopAttrib();
    });
    viewer_ = new TGLSceneViewer(form_);
    viewer_->SetParent(form_);
    viewer_->SetAlign(alClient);
    viewer_->SetCamera(camera_);
  }

  void TearDown() override {
    TComponent::Free(form_);
    FrameworkTest::TearDown();
  }

  // Shows the form and waits for the first frame.
  void ShowAndRender() {
    ASSERT_TRUE(ShowAndSettle(viewer_));
    viewer_->Invalidate();
    ASSERT_TRUE(RunUntil([&] { return viewer_->Buffer().FrameCount() > 0; }));
  }

  TForm* form_ = nullptr;
  TGLScene* scene_ = nullptr;
  TGLCamera* camera_ = nullptr;
  TGLDummyCube* target_ = nullptr;
  TGLDirectOpenGL* direct_ = nullptr;
  TGLSceneViewer* viewer_ = nullptr;
  int drawn_ = 0;
};

TEST_F(SceneViewerTest, Defaults) {
  EXPECT_TRUE(viewer_->IsOpenGLAvailable());
  EXPECT_EQ(viewer_->VSync(), vsmNoSync);
  EXPECT_TRUE(viewer_->ControlStyle().Contains(csOpaque));
  EXPECT_EQ(viewer_->Camera(), camera_);
  EXPECT_FALSE(viewer_->Buffer().HasRenderingContext()) << "no window yet";
  TGLSceneViewer plain(nullptr);
  EXPECT_EQ(plain.Width(), 100);
  EXPECT_EQ(plain.Height(), 100);
  EXPECT_THROW(viewer_->SetBuffer(plain.Buffer()), EConvertError);
}

TEST_F(SceneViewerTest, ShowsTheSceneOnEveryPaintWhileACadencerAdvancesTime) {
  ShowAndRender();
  // Registered once the window is up: a running cadencer keeps a tick message posted, so
  // ProcessMessages (which handles every pending message) would not come back meanwhile.
  auto* cadencer = new TGLCadencer(form_);
  cadencer->SetOnProgress([this](TObject*, double, double) { viewer_->Invalidate(); });
  cadencer->SetScene(scene_);

  const int framesBefore = viewer_->Buffer().FrameCount();
  ASSERT_TRUE(RunUntil([&] { return viewer_->Buffer().FrameCount() >= framesBefore + 10; }));
  EXPECT_GT(cadencer->LastTime(), 0.0) << "time advances by itself";
  EXPECT_GE(drawn_, 10);
  EXPECT_GT(viewer_->Buffer().FrameRate(), 0.0f);
  EXPECT_TRUE(std::regex_match(viewer_->FrameRateText(1), std::regex(R"(\d+\.\d FPS)")))
      << viewer_->FrameRateText(1);
  EXPECT_TRUE(std::regex_match(viewer_->FrameRateText(0), std::regex(R"(\d+ FPS)")));
  viewer_->ResetFrameRateMonitor();
  EXPECT_EQ(viewer_->FrameRateText(0), "0 FPS");
  EXPECT_EQ(viewer_->FrameRateText(1), "0.0 FPS");

  // What is on screen: the red square in the middle, the background around it.
  cadencer->SetEnabled(false);
  viewer_->Invalidate();
  Settle();
  const std::optional<RgbImage> image = CaptureControl(viewer_);
  ASSERT_TRUE(image.has_value());
  const int w = viewer_->Width();
  const int h = viewer_->Height();
  EXPECT_TRUE(PixelIs(*image, w / 2, h / 2, RGB(255, 0, 0)));
  EXPECT_TRUE(PixelIs(*image, 5, 5, clBtnFace));

  // Picking answers with the matrices of the last frame: the ray through the middle of
  // the view meets the plane Y = -1 in front of the camera.
  TVector4f hit;
  const TVector4f centre{w / 2.0f, h / 2.0f, 0.0f, 0.0f};
  ASSERT_TRUE(viewer_->Buffer().IntersectScreenRayWithPlaneXZ(centre, -1.0f, hit));
  EXPECT_NEAR(hit.Y, -1.0f, 1e-4f);
  EXPECT_NEAR(hit.X, 0.75f, 1e-3f);
  EXPECT_NEAR(hit.Z, 0.5f, 1e-3f);
}

TEST_F(SceneViewerTest, TheContextLivesWithTheWindowAndUsesItsVisual) {
  viewer_->HandleNeeded();
  ASSERT_TRUE(viewer_->Buffer().HasRenderingContext());
  EXPECT_EQ(viewer_->OwnDC().window, viewer_->Handle());
  auto* context = dynamic_cast<TGLGLXContext*>(viewer_->Buffer().RenderingContext());
  ASSERT_NE(context, nullptr);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(Application->XDisplay(), viewer_->Handle(), &attributes));
  EXPECT_EQ(XVisualIDFromVisual(attributes.visual), context->Visual());
  EXPECT_EQ(viewer_->Buffer().ViewPort().Width, viewer_->Width());
  EXPECT_EQ(viewer_->Buffer().ViewPort().Height, viewer_->Height());

  viewer_->DestroyHandle();
  EXPECT_FALSE(viewer_->Buffer().HasRenderingContext());
  EXPECT_EQ(viewer_->OwnDC().window, 0u);
  viewer_->HandleNeeded();
  EXPECT_TRUE(viewer_->Buffer().HasRenderingContext());
}

TEST_F(SceneViewerTest, StructuralChangesMakeANewWindowOtherChangesOnlyRepaint) {
  ShowAndRender();
  const HWND first = viewer_->Handle();
  const TGLContext* firstContext = viewer_->Buffer().RenderingContext();

  const int frames = viewer_->Buffer().FrameCount();
  viewer_->Buffer().SetBackgroundColor(RGB(0, 0, 255));
  EXPECT_EQ(viewer_->Handle(), first);
  ASSERT_TRUE(RunUntil([&] { return viewer_->Buffer().FrameCount() > frames; }));

  viewer_->Buffer().SetContextOptions(viewer_->Buffer().ContextOptions() +
                                      TContextOptions{roStencilBuffer});
  ASSERT_TRUE(viewer_->HandleAllocated());
  EXPECT_NE(viewer_->Handle(), first);
  ASSERT_TRUE(viewer_->Buffer().HasRenderingContext());
  EXPECT_NE(viewer_->Buffer().RenderingContext(), firstContext);
  GLint stencilBits = 0;
  viewer_->Buffer().RenderingContext()->Activate();
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  viewer_->Buffer().RenderingContext()->Deactivate();
  EXPECT_GE(stencilBits, 8);

  const HWND second = viewer_->Handle();
  viewer_->Buffer().SetAntiAliasing(aaNone);
  EXPECT_NE(viewer_->Handle(), second);
  EXPECT_TRUE(viewer_->Buffer().HasRenderingContext());
}

TEST_F(SceneViewerTest, AMovedWindowReappliesItsViewportOnce) {
  ShowAndRender();
  int sizes = 0;
  viewer_->SetOnResize([&](TObject*) { ++sizes; });
  Settle();
  sizes = 0;

  viewer_->Invalidate();  // a paint without movement posts nothing
  Settle();
  Settle();
  EXPECT_EQ(sizes, 0);

  const TPoint before = viewer_->ClientToScreen({0, 0});
  form_->SetBounds(form_->Left() + 50, form_->Top() + 30, form_->Width(), form_->Height());
  ASSERT_TRUE(RunUntil([&] { return viewer_->ClientToScreen({0, 0}) != before; }));
  viewer_->Invalidate();
  ASSERT_TRUE(RunUntil([&] { return sizes > 0; }));
  Settle();
  viewer_->Invalidate();
  Settle();
  Settle();
  EXPECT_EQ(sizes, 1);
}

// Counting stand-ins for the swap-control entry points.
int gSwapInterval = 0;
int gSwapCalls = 0;
void FakeSwapIntervalEXT(Display*, GLXDrawable, int interval) {
  ++gSwapCalls;
  gSwapInterval = interval;
}
void FakeQueryDrawable(Display*, GLXDrawable, int attribute, unsigned int* value) {
  if (attribute == GLX_SWAP_INTERVAL_EXT) *value = static_cast<unsigned int>(gSwapInterval);
}

TEST_F(SceneViewerTest, VSyncSetsTheSwapIntervalOnlyWhenItDiffers) {
  ShowAndRender();
  // The driver's flags and entry points were read at the first activation; stand-ins now.
  const bool savedFlag = GLX_EXT_swap_control;
  const auto savedSet = OpenGL1x::glXSwapIntervalEXT;
  const auto savedQuery = OpenGL1x::glXQueryDrawable;
  GLX_EXT_swap_control = true;
  OpenGL1x::glXSwapIntervalEXT = &FakeSwapIntervalEXT;
  OpenGL1x::glXQueryDrawable = &FakeQueryDrawable;

  struct Case {
    TVSyncMode mode;
    int current, calls, after;
  };
  const Case cases[] = {{vsmNoSync, 0, 0, 0}, {vsmSync, 0, 1, 1}, {vsmSync, 1, 0, 1}, {vsmNoSync, 1, 1, 0}};
  for (const Case& c : cases) {
    gSwapInterval = c.current;
    gSwapCalls = 0;
    viewer_->SetVSync(c.mode);
    viewer_->Buffer().Render();
    EXPECT_EQ(gSwapCalls, c.calls);
    EXPECT_EQ(gSwapInterval, c.after);
  }

  GLX_EXT_swap_control = savedFlag;
  OpenGL1x::glXSwapIntervalEXT = savedSet;
  OpenGL1x::glXQueryDrawable = savedQuery;
}

TEST_F(SceneViewerTest, FreeingTheCameraClearsTheViewersCamera) {
  ShowAndRender();
  ASSERT_EQ(scene_->BufferCount(), 1);
  TComponent::Free(camera_);
  EXPECT_EQ(viewer_->Camera(), nullptr);
  EXPECT_EQ(scene_->BufferCount(), 0);
  const int frames = viewer_->Buffer().FrameCount();
  viewer_->Invalidate();
  ASSERT_TRUE(RunUntil([&] { return viewer_->Buffer().FrameCount() > frames; }));
}

TEST_F(SceneViewerTest, MouseEnterAndLeave) {
  ShowAndRender();
  int enters = 0;
  int leaves = 0;
  viewer_->SetOnMouseEnter([&](TObject* sender) {
    EXPECT_EQ(sender, viewer_);
    ++enters;
  });
  viewer_->SetOnMouseLeave([&](TObject*) { ++leaves; });
  const TPoint inside = viewer_->ClientToScreen({50, 50});
  FakeInput::MoveTo(Application->XDisplay(), inside.X, inside.Y);
  ASSERT_TRUE(RunUntil([&] { return enters == 1; }));
  EXPECT_TRUE(viewer_->MouseInControl());
  FakeInput::MoveTo(Application->XDisplay(), inside.X + 600, inside.Y + 600);
  ASSERT_TRUE(RunUntil([&] { return leaves == 1; }));
  EXPECT_FALSE(viewer_->MouseInControl());
}

TEST_F(SceneViewerTest, RenderEventsPassThroughToTheBuffer) {
  int before = 0;
  viewer_->SetBeforeRender([&](TObject* sender) {
    EXPECT_EQ(sender, &viewer_->Buffer());
    ++before;
  });
  EXPECT_TRUE(static_cast<bool>(viewer_->Buffer().BeforeRender()));
  ShowAndRender();
  EXPECT_GE(before, 1);
}

}  // namespace
