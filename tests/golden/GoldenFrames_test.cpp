// Golden frames of the demo: the demo's own form, its cadencer ticked by hand on simulated
// times the test chooses (so the same rain falls on every run), frames rendered by the viewer's
// paint at chosen moments and compared with the PNG images in tests/golden/.
//
// The comparison allows each channel to be off by a little and a small share of pixels to be
// off by more (rounding differences between Mesa versions); a wrong material, a missing object,
// a flipped texture or a wrong camera change far more, as the fault cases below show. A failing
// comparison writes <name>.actual.png and <name>.diff.png into the test's build folder.
// scripts/update-golden runs this test with WB_UPDATE_GOLDEN=1, which writes the images instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Before the test support, which brings in Xlib: its CurrentTime macro would replace the
// cadencer's member of that name.
#include "Runtime/GLCadencer.h"

#include "Base/OpenGL1x.h"
#include "Framework/Application.h"
#include "Framework/Bitmaps.h"
#include "Framework/Pictures.h"
#include "FrameworkTestSupport.h"
#include "Scene/GLCamera.h"
#include "Objects/GLGraph.h"
#include "Materials/GLMaterial.h"
#include "Materials/GLMaterialLibrary.h"
#include "Objects/GLSphere.h"
#include "Materials/GLTexture.h"
#include "Materials/GLTextureImages.h"
#include "Objects/GLWaterPlane.h"
#include "ImageCompare.h"
#include "Platform/GLSceneViewer.h"
#include "SceneBufferTestKit.h"
#include "Unit1.h"
#include "UnitsInitialization.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// A pixel differs when a channel is off by more than this ...
constexpr int kChannelTolerance = 8;
// ... and a frame matches while at most this share of its pixels differ (347 of the
// viewer's 536 x 324). A single ripple half a second old changes about 1300 pixels.
constexpr double kAllowedDifferingFraction = 0.002;
// The cadencer ticks 50 times per simulated second.
constexpr int kTicksPerSecond = 50;

bool UpdatingGoldenImages() {
  const char* value = std::getenv("WB_UPDATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

std::string GoldenPath(const std::string& name) { return std::string(WB_GOLDEN_DIR) + "/" + name + ".png"; }

std::string OutputPath(const std::string& name, const std::string& kind) {
  return std::string(WB_GOLDEN_OUTPUT_DIR) + "/" + name + "." + kind + ".png";
}

// The demo as its program builds it, shown, with the cadencer taken off the message loop:
// it ticks only when the test says, at the simulated time the test gives.
class TDemo {
public:
  TDemo() {
    SharedTestDisplay();  // keeps the GL driver loaded for the leak checker
    InitializeUnits();
    application_ = MakeTestApplication();
    // An error while loading would open a modal box; the test records it instead.
    application_->SetOnException([this](TObject*, const std::exception& e) { errors_.push_back(e.what()); });
    application_->CreateForm(Form1);
    form_ = Form1;
    UseTestClock();
    form_->GLSceneViewer1->SetPostRender([this](TObject*) { ReadFrame(); });
  }

  ~TDemo() {
    application_.reset();
    Form1 = nullptr;
  }

  TDemo(const TDemo&) = delete;
  TDemo& operator=(const TDemo&) = delete;

  TForm1& Form() { return *form_; }
  const std::vector<std::string>& Errors() const { return errors_; }

  // Shows the form and waits for its first frame, so that picking has the frame's matrices.
  void Show() {
    ASSERT_TRUE(ShowAndSettle(form_->GLSceneViewer1)) << "the demo's viewer was not shown";
    ASSERT_TRUE(RunUntil([this] { return framesRead_ > 0; })) << "the demo painted no frame";
  }

  // Ticks the cadencer at every 1/kTicksPerSecond of simulated time up to `seconds`.
  void AdvanceTo(double seconds) {
    TGLCadencer& cadencer = *form_->GLCadencer1;
    while (static_cast<double>(tick_ + 1) / kTicksPerSecond <= seconds + 1e-9) {
      ++tick_;
      cadencer.SetCurrentTime(static_cast<double>(tick_) / kTicksPerSecond);
      cadencer.Progress();
    }
  }

  // A frame painted by the viewer after everything so far.
  RgbImage Frame() {
    const int before = framesRead_;
    form_->GLSceneViewer1->Invalidate();
    EXPECT_TRUE(RunUntil([this, before] { return framesRead_ > before; })) << "the viewer painted no frame";
    return lastFrame_;
  }

  // Button press and release on the viewer, as the X server delivers them.
  void RightClick(int x, int y) {
    SendButton(form_->GLSceneViewer1, 3, true, x, y, 0);
    Settle();
    SendButton(form_->GLSceneViewer1, 3, false, x, y, kButton3Mask);
    Settle();
  }

  // A left-button drag in `steps` motions, each handled before the next arrives, so that the
  // camera turns by the same steps on every run.
  void LeftDrag(int fromX, int fromY, int toX, int toY, int steps) {
    TGLSceneViewer* viewer = form_->GLSceneViewer1;
    SendButton(viewer, 1, true, fromX, fromY, 0);
    Settle();
    for (int i = 1; i <= steps; ++i) {
      SendMotion(viewer, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, kButton1Mask);
      Settle();
    }
    SendButton(viewer, 1, false, toX, toY, kButton1Mask);
    Settle();
  }

private:
  static constexpr unsigned kButton1Mask = 1u << 8;
  static constexpr unsigned kButton3Mask = 1u << 10;

  // Manual ticks on an external clock whose origin is 0, so that simulated time is exactly
  // the time the test sets: pausing at raw time OriginTime and resuming at raw time 0 moves
  // the origin to 0.
  void UseTestClock() {
    TGLCadencer& cadencer = *form_->GLCadencer1;
    cadencer.SetMode(cmManual);
    cadencer.SetTimeReference(cmExternal);
    cadencer.SetCurrentTime(cadencer.OriginTime());
    cadencer.SetEnabled(false);
    cadencer.SetCurrentTime(0.0);
    cadencer.SetEnabled(true);
    EXPECT_EQ(cadencer.OriginTime(), 0.0);
    EXPECT_EQ(cadencer.LastTime(), 0.0) << "the cadencer ticked before the test took it over";
  }

  // Runs after the scene is drawn and before the buffers swap: reads the back buffer.
  void ReadFrame() {
    const int width = form_->GLSceneViewer1->Width();
    const int height = form_->GLSceneViewer1->Height();
    std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    lastFrame_.width = width;
    lastFrame_.height = height;
    lastFrame_.pixels.resize(bottomUp.size());
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
      std::copy_n(bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes, rowBytes,
                  lastFrame_.pixels.data() + static_cast<std::size_t>(y) * rowBytes);
    ++framesRead_;
  }

  std::unique_ptr<TApplication> application_;
  TForm1* form_ = nullptr;
  std::vector<std::string> errors_;
  int tick_ = 0;
  int framesRead_ = 0;
  RgbImage lastFrame_;
};

std::string Describe(const TImageDifference& d) {
  return std::to_string(d.differingPixels) + " of " + std::to_string(d.totalPixels) +
         " pixels differ by more than " + std::to_string(kChannelTolerance) + " (largest channel difference " +
         std::to_string(d.largestChannelDelta) + ")";
}

bool Matches(const TImageDifference& d) { return d.sameSize && d.DifferingFraction() <= kAllowedDifferingFraction; }

// ---- The golden frames ----

// A pixel over open water, right of the island and nearer the camera.
constexpr int kRippleX = 340;
constexpr int kRippleY = 240;

void NoChange(TDemo&) {}
void TwoSecondsOfRain(TDemo& demo) { demo.AdvanceTo(2.0); }
void RippleAndHalfASecond(TDemo& demo) {
  demo.RightClick(kRippleX, kRippleY);
  demo.AdvanceTo(0.5);
}
void OrbitDrag(TDemo& demo) { demo.LeftDrag(300, 150, 240, 110, 12); }

struct TGoldenCase {
  const char* name;  // test name and image file name
  void (*drive)(TDemo&);
};

void PrintTo(const TGoldenCase& c, std::ostream* os) { *os << c.name; }

const TGoldenCase kGoldenCases[] = {
    {"Start", NoChange},
    {"AfterTwoSecondsOfRain", TwoSecondsOfRain},
    {"AfterARightClickRipple", RippleAndHalfASecond},
    {"AfterAnOrbitDrag", OrbitDrag},
};

// The demo after `drive`, or an empty image when it could not run.
RgbImage RenderDemo(const std::function<void(TForm1&)>& breakScene, void (*drive)(TDemo&)) {
  TDemo demo;
  if (breakScene) breakScene(demo.Form());
  demo.Show();
  EXPECT_TRUE(demo.Errors().empty()) << demo.Errors().front();
  if (::testing::Test::HasFatalFailure() || !demo.Errors().empty()) return {};
  drive(demo);
  return demo.Frame();
}

class GoldenFrames : public ::testing::TestWithParam<TGoldenCase> {};

TEST_P(GoldenFrames, MatchTheirImages) {
  const TGoldenCase& c = GetParam();
  const RgbImage frame = RenderDemo(nullptr, c.drive);
  ASSERT_GT(frame.width, 0);

  if (UpdatingGoldenImages()) {
    ASSERT_TRUE(WritePng(GoldenPath(c.name), frame)) << GoldenPath(c.name);
    std::printf("wrote %s\n", GoldenPath(c.name).c_str());
    return;
  }
  const std::optional<RgbImage> golden = ReadPng(GoldenPath(c.name));
  ASSERT_TRUE(golden) << "cannot read " << GoldenPath(c.name) << " (scripts/update-golden makes it)";
  const TImageDifference d = CompareImages(frame, *golden, kChannelTolerance);
  if (!Matches(d)) {
    WritePng(OutputPath(c.name, "actual"), frame);
    WritePng(OutputPath(c.name, "diff"), d.picture);
  }
  EXPECT_TRUE(d.sameSize) << "frame " << frame.width << " x " << frame.height << ", golden image " << golden->width
                          << " x " << golden->height;
  EXPECT_LE(d.DifferingFraction(), kAllowedDifferingFraction)
      << Describe(d) << "; see " << OutputPath(c.name, "actual") << " and " << OutputPath(c.name, "diff");
}

INSTANTIATE_TEST_SUITE_P(Demo, GoldenFrames, ::testing::ValuesIn(kGoldenCases),
                         [](const ::testing::TestParamInfo<TGoldenCase>& info) { return std::string(info.param.name); });

// ---- The comparison sees the faults it is there for ----

// The picture's image upside down.
void FlipVertically(TPicture& picture) {
  TBitmap bitmap;
  bitmap.Assign(picture.Graphic());
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.Width()) * bitmap.BytesPerPixel();
  std::vector<std::uint8_t> row(rowBytes);
  for (int top = 0, bottom = bitmap.Height() - 1; top < bottom; ++top, --bottom) {
    std::copy_n(bitmap.ScanLine(top), rowBytes, row.data());
    std::copy_n(bitmap.ScanLine(bottom), rowBytes, bitmap.ScanLine(top));
    std::copy_n(row.data(), rowBytes, bitmap.ScanLine(bottom));
  }
  picture.Assign(&bitmap);
}

TGLCubeMapImage& SkyFaces(TForm1& f) {
  return dynamic_cast<TGLCubeMapImage&>(*f.GLMaterialLibrary1->LibMaterialByName("CubeMap")->Material()->Texture()->Image());
}

// A scene broken on purpose, rendered as one of the golden frames is.
struct TFaultCase {
  const char* name;
  const char* golden;
  std::function<void(TForm1&)> breakScene;  // before the form is shown
  void (*drive)(TDemo&);
};

void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.name << " against " << c.golden; }

const TFaultCase kFaultCases[] = {
    {"SkyWithoutItsLibraryMaterial", "Start", [](TForm1& f) { f.GLSphere1->Material()->SetLibMaterialName(""); },
     NoChange},
    {"FloorMissing", "Start", [](TForm1& f) { f.GLHeightField1->SetVisible(false); }, NoChange},
    {"SkyFaceUpsideDown", "Start", [](TForm1& f) { FlipVertically(*SkyFaces(f).PictureNX()); }, NoChange},
    {"CameraFocalLengthTenPercentLonger", "Start", [](TForm1& f) { f.GLCamera1->SetFocalLength(33.0f); }, NoChange},
    {"NoRain", "AfterTwoSecondsOfRain", [](TForm1& f) { f.GLWaterPlane1->SetRainTimeInterval(0); },
     TwoSecondsOfRain},
    {"NoRipple", "AfterARightClickRipple", nullptr, [](TDemo& demo) { demo.AdvanceTo(0.5); }},
    {"RippleAtTheMirroredPixel", "AfterARightClickRipple", nullptr,
     [](TDemo& demo) {
       demo.RightClick(kRippleX, demo.Form().GLSceneViewer1->Height() - kRippleY);
       demo.AdvanceTo(0.5);
     }},
    {"OrbitHalfAsFar", "AfterAnOrbitDrag", nullptr, [](TDemo& demo) { demo.LeftDrag(300, 150, 270, 130, 6); }},
};

class GoldenComparisonSees : public ::testing::TestWithParam<TFaultCase> {};

TEST_P(GoldenComparisonSees, AFaultInTheScene) {
  const TFaultCase& c = GetParam();
  if (UpdatingGoldenImages()) GTEST_SKIP() << "the golden images are being written";
  const std::optional<RgbImage> golden = ReadPng(GoldenPath(c.golden));
  ASSERT_TRUE(golden) << "cannot read " << GoldenPath(c.golden);
  const RgbImage frame = RenderDemo(c.breakScene, c.drive);
  ASSERT_GT(frame.width, 0);
  const TImageDifference d = CompareImages(frame, *golden, kChannelTolerance);
  EXPECT_FALSE(Matches(d)) << "the broken scene passes for " << c.golden << ": " << Describe(d);
  std::printf("%s against %s: %s\n", c.name, c.golden, Describe(d).c_str());
}

INSTANTIATE_TEST_SUITE_P(Demo, GoldenComparisonSees, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) { return std::string(info.param.name); });

}  // namespace
