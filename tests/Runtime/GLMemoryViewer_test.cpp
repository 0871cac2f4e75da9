// The off-screen viewer: a known scene read back pixel for pixel into a bitmap and its PNG,
// the same lit scene in a window and off-screen, size changes, reuse of the bitmap, and
// refusals that leave the viewer and the bitmap as they were.
// gtest first: Xlib defines a None macro that clashes with gtest internals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Base/OpenGL1x.h"
#include "BitmapTestKit.h"
#include "Framework/Bitmaps.h"
#include "Framework/PngFormat.h"
#include "Framework/XErrorTrap.h"
#include "Materials/GLMaterial.h"
#include "Runtime/GLCadencer.h"
#include "Runtime/GLMemoryViewer.h"
#include "Objects/GLObjects.h"
#include "Objects/GLSphere.h"
#include "PictureTestFiles.h"
#include "Platform/GLGLXContext.h"
#include "Platform/GLPlatform.h"
#include "SceneBufferTestKit.h"
#include "SceneGraph.h"
#include "XTestWindow.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

struct TQuad {
  int x0, y0, x1, y1;  // GL window pixels, Y up: covers x0..x1-1, y0..y1-1
  TRgba color;
};

constexpr int kWidth = 48;
constexpr int kHeight = 32;
const TRgba kBackground{0, 0, 0, 255};
// Coloured quads at known places, one touching each edge of the frame.
const std::vector<TQuad> kQuads = {
    {0, 0, 10, 6, {255, 0, 0, 255}},        // bottom left: red
    {40, 26, 48, 32, {0, 255, 0, 255}},     // top right: green
    {12, 20, 20, 32, {0, 0, 255, 255}},     // touching the top: blue
    {30, 3, 37, 9, {255, 255, 255, 255}},   // white, inside
    {21, 10, 29, 18, {255, 255, 0, 128}},   // yellow with alpha 128, the middle
};

// The colour the known scene has at (x, y) with y from the top of the frame; alpha as drawn
// when the buffer keeps destination alpha, else 255.
TRgba ExpectedAt(int x, int yFromTop, int height, bool destinationAlpha = false) {
  const int y = height - 1 - yFromTop;
  TRgba result = kBackground;
  for (const auto& q : kQuads)
    if (x >= q.x0 && x < q.x1 && y >= q.y0 && y < q.y1) result = q.color;
  if (!destinationAlpha) result.A = 255;
  return result;
}

TRgba BitmapPixel(const TBitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.ScanLine(y) + static_cast<std::size_t>(x) * 4;
  return {p[2], p[1], p[0], p[3]};
}

std::string Text(const TRgba& c) {
  return "(" + std::to_string(c.R) + ", " + std::to_string(c.G) + ", " + std::to_string(c.B) +
         ", " + std::to_string(c.A) + ")";
}

// Every pixel of `bitmap` against ExpectedAt; the first few differences are named.
::testing::AssertionResult ShowsTheKnownScene(const TBitmap& bitmap, int width, int height,
                                              bool destinationAlpha = false) {
  if (bitmap.Width() != width || bitmap.Height() != height || bitmap.PixelFormat() != pf32bit)
    return ::testing::AssertionFailure()
           << "bitmap is " << bitmap.Width() << " x " << bitmap.Height() << " format "
           << bitmap.PixelFormat() << ", want " << width << " x " << height << " pf32bit";
  int wrong = 0;
  std::ostringstream first;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TRgba got = BitmapPixel(bitmap, x, y);
      const TRgba want = ExpectedAt(x, y, height, destinationAlpha);
      if (got == want) continue;
      if (wrong++ < 5)
        first << "\n  pixel (" << x << ", " << y << " from the top): " << Text(got) << ", want "
              << Text(want);
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ" << first.str();
}

class MemoryViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!display_) GTEST_FAIL() << "no X display";
    SharedTestDisplay();  // keeps the GL driver loaded for the leak checker
    UseGLPlatform(TGLPlatform::GLX);  // pbuffer memory contexts
    owner_ = std::make_unique<TComponent>(nullptr);
    scene_ = new TGLScene(owner_.get());
    camera_ = new TGLCamera(owner_.get());
    scene_->CameraRoot()->AddChild(camera_);
    viewer_ = new TGLMemoryViewer(owner_.get());
    viewer_->SetOutputDevice({display_, 0});
  }
  void TearDown() override {
    owner_.reset();
    EXPECT_EQ(CurrentContext(), nullptr);
  }

  // Flat quads in window pixels, seen by a 2D orthographic camera.
  void BuildKnownScene() {
    camera_->SetCameraStyle(csOrtho2D);
    auto* quads = scene_->ObjectRoot()->NewChild<TGLDirectOpenGL>();
    quads->SetOnRender([](TObject*, TRenderContextInfo&) {
      glBegin(GL_QUADS);
      for (const auto& q : kQuads) {
        glColor4ub(q.color.R, q.color.G, q.color.B, q.color.A);
        glVertex2i(q.x0, q.y0);
        glVertex2i(q.x1, q.y0);
        glVertex2i(q.x1, q.y1);
        glVertex2i(q.x0, q.y1);
      }
      glEnd();
    });
    viewer_->Buffer().SetLighting(false);
    viewer_->Buffer().SetBackgroundColor(clBlack);
    viewer_->SetCamera(camera_);
  }

  Display* const display_ = SharedTestDisplay();
  std::unique_ptr<TComponent> owner_;
  TGLScene* scene_ = nullptr;
  TGLCamera* camera_ = nullptr;
  TGLMemoryViewer* viewer_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// The known scene

struct TReadBackCase {
  const char* name;
  bool bgra;              // the driver gives B, G, R, A order itself
  bool destinationAlpha;  // the buffer keeps the alpha it draws
};

void PrintTo(const TReadBackCase& c, std::ostream* os) { *os << c.name; }

class MemoryViewerReadBack : public MemoryViewerTest,
                             public ::testing::WithParamInterface<TReadBackCase> {};

TEST_P(MemoryViewerReadBack, EveryPixelOfTheKnownSceneInTheBitmapAndItsPng) {
  const bool bgra = GetParam().bgra;
  const bool destinationAlpha = GetParam().destinationAlpha;
  BuildKnownScene();
  if (destinationAlpha) {
    TContextOptions options = viewer_->Buffer().ContextOptions();
    viewer_->Buffer().SetContextOptions(options.Include(roDestinationAlpha));
  }
  viewer_->SetSize(kWidth, kHeight);
  viewer_->Render();
  ASSERT_TRUE(viewer_->HasFrame());
  TBitmap bitmap;
  const bool saved[] = {GL_VERSION_1_2, GL_EXT_bgra};
  GL_VERSION_1_2 = GL_EXT_bgra = bgra;
  viewer_->CopyToBitmap(bitmap);
  GL_VERSION_1_2 = saved[0];
  GL_EXT_bgra = saved[1];
  EXPECT_TRUE(ShowsTheKnownScene(bitmap, kWidth, kHeight, destinationAlpha));

  std::ostringstream png;
  SaveBitmapAsPng(bitmap, png);
  const std::string bytes = png.str();
  const auto decoded = DecodePng(TBytes(bytes.begin(), bytes.end()));
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->Width, kWidth);
  ASSERT_EQ(decoded->Height, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = &decoded->Rgba[static_cast<std::size_t>((y * kWidth + x) * 4)];
      ASSERT_EQ((TRgba{p[0], p[1], p[2], p[3]}), ExpectedAt(x, y, kHeight, destinationAlpha))
          << "PNG pixel (" << x << ", " << y << " from the top)";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryViewerReadBack,
                         ::testing::Values(TReadBackCase{"Bgra", true, false},
                                           TReadBackCase{"Rgba", false, false},
                                           TReadBackCase{"BgraWithAlpha", true, true},
                                           TReadBackCase{"RgbaWithAlpha", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryViewerTest, DrawsIntoAPbufferAndMakesNoWindow) {
  BuildKnownScene();
  viewer_->Render();
  auto* context = dynamic_cast<TGLGLXContext*>(viewer_->Buffer().RenderingContext());
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->Pbuffer(), 0u);
  EXPECT_EQ(context->OutputDevice().window, context->Pbuffer());
  // The drawable is no window: X knows no window of that id.
  XWindowAttributes attributes;
  TXErrorTrap trap(display_);
  const Status isWindow = XGetWindowAttributes(display_, context->Pbuffer(), &attributes);
  EXPECT_TRUE(!isWindow || trap.Sync() != 0);
}

TEST_F(MemoryViewerTest, ANewSizeMakesANewPbufferAtTheNextFrame) {
  BuildKnownScene();
  TBitmap bitmap;
  viewer_->SetSize(kWidth, kHeight);
  viewer_->Render();
  viewer_->CopyToBitmap(bitmap);
  const std::uint8_t* storage = bitmap.ScanLine(0);
  viewer_->Render();
  viewer_->CopyToBitmap(bitmap);
  EXPECT_EQ(bitmap.ScanLine(0), storage) << "the bitmap's pixels were allocated again";

  viewer_->SetSize(kWidth + 16, kHeight + 8);
  EXPECT_EQ(viewer_->Buffer().ViewPort().Width, kWidth) << "nothing changes before the frame";
  viewer_->Render();
  viewer_->CopyToBitmap(bitmap);
  EXPECT_TRUE(ShowsTheKnownScene(bitmap, kWidth + 16, kHeight + 8));
  GLint viewport[4] = {};
  WithBufferContext(viewer_->Buffer(), [&] { glGetIntegerv(GL_VIEWPORT, viewport); });
  EXPECT_EQ(viewport[2], kWidth + 16);
  EXPECT_EQ(viewport[3], kHeight + 8);
}

TEST_F(MemoryViewerTest, RefusalsLeaveViewerAndBitmapAsTheyWere) {
  BuildKnownScene();
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  try {
    viewer_->CopyToBitmap(bitmap);
    ADD_FAILURE() << "a copy without a frame";
  } catch (const EGLContext& e) {
    EXPECT_EQ(e.Message(), "No frame has been rendered");
  }
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);

  EXPECT_THROW(viewer_->SetSize(0, 5), ERangeError);
  EXPECT_THROW(viewer_->SetHeight(-1), ERangeError);
  EXPECT_EQ(viewer_->Width(), 256);
  EXPECT_EQ(viewer_->Height(), 256);

  // A pbuffer the server cannot make: the error passes, the viewer keeps no context, and
  // with a size it can make the next frame is drawn.
  viewer_->SetSize(1 << 20, 1 << 20);
  try {
    viewer_->Render();
    ADD_FAILURE() << "a pbuffer of 2^20 x 2^20 pixels was made";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.Message().rfind("OS Error : ", 0), 0u) << e.Message();
  }
  EXPECT_FALSE(viewer_->Buffer().HasRenderingContext());
  EXPECT_FALSE(viewer_->HasFrame());
  viewer_->SetSize(kWidth, kHeight);
  viewer_->Render();
  viewer_->CopyToBitmap(bitmap);
  EXPECT_TRUE(ShowsTheKnownScene(bitmap, kWidth, kHeight));
}

TEST_F(MemoryViewerTest, AFreedCameraLeavesTheBackgroundOnly) {
  BuildKnownScene();
  viewer_->SetSize(8, 8);
  delete camera_;
  EXPECT_EQ(viewer_->Camera(), nullptr);
  viewer_->Render();
  TBitmap bitmap;
  viewer_->CopyToBitmap(bitmap);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(BitmapPixel(bitmap, x, y), kBackground);
}

// ---------------------------------------------------------------------------------------
// Frames driven by an external clock

TEST_F(MemoryViewerTest, AnExternalClockStartedAtZeroMovesEveryFrame) {
  // A white 4 x 4 square that the cadencer moves 4 pixels to the right per 1/25 s.
  constexpr double kStep = 1.0 / 25.0;
  constexpr double kPixelsPerSecond = 4.0 / kStep;
  camera_->SetCameraStyle(csOrtho2D);
  auto* square = scene_->ObjectRoot()->NewChild<TGLDirectOpenGL>();
  square->SetOnRender([](TObject*, TRenderContextInfo&) {
    glColor3ub(255, 255, 255);
    glRecti(0, 12, 4, 16);
  });
  viewer_->Buffer().SetLighting(false);
  viewer_->Buffer().SetBackgroundColor(clBlack);
  viewer_->SetCamera(camera_);
  viewer_->SetSize(kWidth, kHeight);

  auto* cadencer = new TGLCadencer(owner_.get());
  cadencer->SetMode(cmManual);
  cadencer->SetScene(scene_);
  cadencer->SetOnProgress([square](TObject*, double, double newTime) {
    square->Position()->SetX(static_cast<float>(newTime * kPixelsPerSecond));
  });
  cadencer->StartExternalClock();

  TBitmap frame;
  const int row = kHeight - 1 - 14;  // a row through the square, from the top
  for (int i = 1; i <= 8; ++i) {
    cadencer->StepExternalClock(kStep);
    cadencer->Progress();
    viewer_->Render();
    viewer_->CopyToBitmap(frame);
    const int left = 4 * i;
    EXPECT_EQ(BitmapPixel(frame, left - 1, row), kBackground) << "frame " << i;
    EXPECT_EQ(BitmapPixel(frame, left, row), (TRgba{255, 255, 255, 255})) << "frame " << i;
    EXPECT_EQ(BitmapPixel(frame, left + 3, row), (TRgba{255, 255, 255, 255})) << "frame " << i;
    EXPECT_EQ(BitmapPixel(frame, left + 4, row), kBackground) << "frame " << i;
  }
}

// ---------------------------------------------------------------------------------------
// A window and the off-screen viewer show the same frame

TEST_F(MemoryViewerTest, TheSameLitSceneInAWindowAndOffScreenAgree) {
  constexpr int kW = 96, kH = 64;
  constexpr int kTolerance = 2;  // per channel
  auto* sphere = scene_->ObjectRoot()->NewChild<TGLSphere>();
  sphere->SetRadius(1.2f);
  sphere->SetSlices(24);
  sphere->SetStacks(16);
  sphere->Material()->FrontProperties()->Diffuse()->SetColorVector({0.9f, 0.4f, 0.1f, 1.0f});
  auto* light = scene_->ObjectRoot()->NewChild<TGLLightSource>();
  light->Position()->SetPoint(3.0f, 4.0f, 5.0f);
  auto* target = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
  camera_->Position()->SetPoint(6.0f, 4.5f, 12.0f);
  camera_->SetTargetObject(target);

  // The window's frame is read from its back buffer at the end of the scene pass, before
  // the swap presents it.
  TGLSceneBuffer windowBuffer(owner_.get());
  windowBuffer.SetBackgroundColor(clNavy);
  std::vector<std::uint8_t> windowPixels(kW * kH * 4);
  windowBuffer.SetPostRender([&](TObject*) {
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, windowPixels.data());
  });
  TBufferGL window(windowBuffer, kW, kH, TBufferGL::NotCurrent);
  ASSERT_TRUE(window.Valid()) << window.Error();
  windowBuffer.SetCamera(camera_);
  windowBuffer.Render();

  viewer_->Buffer().SetBackgroundColor(clNavy);
  viewer_->SetSize(kW, kH);
  viewer_->SetCamera(camera_);
  viewer_->Render();  // the second buffer of the scene: it shares the window's lists
  TBitmap bitmap;
  viewer_->CopyToBitmap(bitmap);
  windowBuffer.DestroyRenderingContext();  // before its window

  int off = 0, worst = 0, lit = 0;
  std::ostringstream first;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::uint8_t* w = &windowPixels[static_cast<std::size_t>(((kH - 1 - y) * kW + x) * 4)];
      const TRgba fromWindow{w[0], w[1], w[2], 255};
      const TRgba offScreen = BitmapPixel(bitmap, x, y);
      if (!(fromWindow == TRgba{0, 0, 128, 255})) ++lit;  // not the navy background
      const int d = std::max({std::abs(fromWindow.R - offScreen.R),
                              std::abs(fromWindow.G - offScreen.G),
                              std::abs(fromWindow.B - offScreen.B)});
      worst = std::max(worst, d);
      if (d > kTolerance && off++ < 5)
        first << "\n  pixel (" << x << ", " << y << " from the top): window " << Text(fromWindow)
              << ", off-screen " << Text(offScreen);
    }
  }
  EXPECT_GT(lit, kW * kH / 10) << "the sphere is hardly in the picture";
  EXPECT_EQ(off, 0) << off << " pixels differ by more than " << kTolerance
                    << " (worst " << worst << ")" << first.str();
}

}  // namespace
