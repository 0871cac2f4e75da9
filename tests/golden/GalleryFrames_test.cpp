// Golden frames of the gallery (examples/gallery): each station drawn off-screen from in front
// of it, after the same fixed steps of time as the gallery's own pictures, and compared with
// tests/golden/gallery-<station>.png within the tolerance of the demo's golden frames. The
// pictures are all distinct and none is background only; scenes broken on purpose (a
// missing object, a wrong size or colour, round points drawn square, a curve drawn straight,
// fog off or of another mode, the behaviour not run, proxies without the master's children)
// fail the comparison. scripts/update-golden writes the images.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Framework/Bitmaps.h"
#include "GalleryScene.h"
#include "ImageCompare.h"
#include "Materials/GLMaterial.h"
#include "Objects/GLGrid.h"
#include "Objects/GLLines.h"
#include "Objects/GLPoints.h"
#include "Platform/GLPlatform.h"
#include "Runtime/GLMemoryViewer.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;
using Gallery::TGalleryScene;

namespace {

constexpr int kChannelTolerance = 8;
// At 240 x 180 a frame has 43200 pixels, so 86 of them may differ (0.00199) and 87 (0.00201) are
// too many.
constexpr double kAllowedDifferingFraction = 0.002;
constexpr int kWidth = 240;
constexpr int kHeight = 180;

bool UpdatingGoldenImages() {
  const char* value = std::getenv("WB_UPDATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

std::string GoldenPath(const std::string& name) {
  return std::string(WB_GOLDEN_DIR) + "/gallery-" + name + ".png";
}
std::string OutputPath(const std::string& name, const std::string& kind) {
  return std::string(WB_GOLDEN_OUTPUT_DIR) + "/gallery-" + name + "." + kind + ".png";
}

// Packs the bitmap's rows into RGB, three bytes a pixel with no padding, the layout that
// CompareImages indexes by (y * width + x) * 3.
RgbImage FromBitmap(const TBitmap& bitmap) {
  RgbImage image;
  image.width = bitmap.Width();
  image.height = bitmap.Height();
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* bgra = bitmap.ScanLine(y);
    // Source pixels are four bytes in the order blue, green, red, alpha, hence the step of 4 and
    // the reversed pushes; alpha is dropped.
    for (int x = 0; x < image.width; ++x, bgra += 4) {
      image.pixels.push_back(bgra[2]);
      image.pixels.push_back(bgra[1]);
      image.pixels.push_back(bgra[0]);
    }
  }
  return image;
}

using TBreak = std::function<void(TGalleryScene&)>;
using TBreakView = std::function<void(TGLSceneBuffer&)>;

// The station's picture after the gallery's steps of time; the scene broken first and the
// view's settings afterwards, if asked.
RgbImage RenderStation(int feature, const TBreak& breakScene = nullptr,
                       int steps = TGalleryScene::kStepsBeforePictures,
                       const TBreakView& breakView = nullptr) {
  SharedTestDisplay();  // keeps the GL driver loaded for the leak checker
  UseGLPlatform();
  // Declared before the gallery so that it outlives it, since locals are destroyed in reverse
  // order. The viewer below needs no delete because this owner frees it.
  auto owner = std::make_unique<TComponent>(nullptr);
  TGalleryScene gallery(owner.get());
  // Scene faults go in before RunSteps, so that the simulated steps already run on the broken
  // scene.
  if (breakScene) breakScene(gallery);
  auto* viewer = new TGLMemoryViewer(owner.get());
  viewer->SetSize(kWidth, kHeight);
  viewer->SetCamera(&gallery.Camera());
  gallery.RunSteps(steps);
  gallery.ShowFeature(feature, viewer->Buffer());
  // ShowFeature is handed the same buffer, so a fault in the view's settings is applied after it,
  // where that call can no longer overwrite it.
  if (breakView) breakView(viewer->Buffer());
  viewer->Render();
  TBitmap bitmap;
  viewer->CopyToBitmap(bitmap);
  return FromBitmap(bitmap);
}

std::string Describe(const TImageDifference& d) {
  return std::to_string(d.differingPixels) + " of " + std::to_string(d.totalPixels) +
         " pixels differ by more than " + std::to_string(kChannelTolerance) +
         " (largest channel difference " + std::to_string(d.largestChannelDelta) + ")";
}

bool Matches(const TImageDifference& d) {
  return d.sameSize && d.DifferingFraction() <= kAllowedDifferingFraction;
}

// Turns a station's name into the index that ShowFeature and Station take. An unknown name marks
// the test as failed but does not stop it: the caller goes on with station 0.
int FeatureIndex(const std::string& name) {
  for (std::size_t i = 0; i < Gallery::kFeatures.size(); ++i)
    if (Gallery::kFeatures[i] == name) return static_cast<int>(i);
  ADD_FAILURE() << "no station " << name;
  return 0;
}

// ---- The golden frames ----

class GalleryGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(GalleryGolden, MatchesItsImage) {
  const std::string& name = GetParam();
  const RgbImage frame = RenderStation(FeatureIndex(name));
  ASSERT_EQ(frame.width, kWidth);
  if (UpdatingGoldenImages()) {
    ASSERT_TRUE(WritePng(GoldenPath(name), frame)) << GoldenPath(name);
    std::printf("wrote %s\n", GoldenPath(name).c_str());
    return;
  }
  const std::optional<RgbImage> golden = ReadPng(GoldenPath(name));
  ASSERT_TRUE(golden) << "cannot read " << GoldenPath(name) << " (scripts/update-golden makes it)";
  const TImageDifference d = CompareImages(frame, *golden, kChannelTolerance);
  if (!Matches(d)) {
    WritePng(OutputPath(name, "actual"), frame);
    WritePng(OutputPath(name, "diff"), d.picture);
  }
  EXPECT_TRUE(Matches(d)) << Describe(d) << "; see " << OutputPath(name, "actual") << " and "
                          << OutputPath(name, "diff");
}

// Copies the names into strings, the fixture's parameter type. A station added to kFeatures thus
// gets a golden test, and needs an image, without a change here.
std::vector<std::string> FeatureNames() {
  return {Gallery::kFeatures.begin(), Gallery::kFeatures.end()};
}

// The station's name becomes the test's suffix, so it must be unique and hold only letters, digits
// and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Gallery, GalleryGolden, ::testing::ValuesIn(FeatureNames()),
                         [](const auto& info) { return info.param; });

// Each station's picture shows something and differs from every other by far more than
// the tolerance: a view that missed its station would look like the floor alone.
TEST(GalleryPictures, AreDistinctAndNotBlank) {
  std::vector<RgbImage> frames;
  for (std::size_t i = 0; i < Gallery::kFeatures.size(); ++i) {
    frames.push_back(RenderStation(static_cast<int>(i)));
    const RgbImage& f = frames.back();
    std::size_t foreground = 0;
    for (std::size_t p = 0; p + 2 < f.pixels.size(); p += 3) {
      // A pixel counts as background only when all three channels lie within 3 of the background
      // colour; one channel further off makes it foreground.
      bool background = true;
      for (int c = 0; c < 3; ++c)
        background &= std::abs(f.pixels[p + static_cast<std::size_t>(c)] - TGalleryScene::kBackground[c]) <= 3;
      if (!background) ++foreground;
    }
    // pixels.size() / 3 is the pixel count, so at least a tenth must be foreground: 4320 of 43200.
    EXPECT_GE(foreground * 10, f.pixels.size() / 3) << Gallery::kFeatures[i] << " is nearly blank";
  }
  // Starting j after i compares each pair once and no frame with itself. More than 5 percent must
  // differ, which is over 2160 pixels, against the 86 a golden match allows.
  for (std::size_t i = 0; i < frames.size(); ++i)
    for (std::size_t j = i + 1; j < frames.size(); ++j) {
      const TImageDifference d = CompareImages(frames[i], frames[j], kChannelTolerance);
      EXPECT_GT(d.DifferingFraction(), 0.05)
          << Gallery::kFeatures[i] << " and " << Gallery::kFeatures[j] << " look alike";
    }
}

// ---- The comparison sees the faults it is there for ----

struct TFaultCase {
  const char* name;
  // Names both the station to render and the golden image it must fail against.
  const char* station;
  TBreak breakScene;
  int steps = TGalleryScene::kStepsBeforePictures;
  TBreakView breakView = nullptr;
};

void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.name; }

// Gives the station's first child under its base type. Callers downcast with static_cast, which
// checks nothing at run time, so the order and types of a station's children must stay in step
// with the table below.
TGLBaseSceneObject& FirstShape(TGalleryScene& g, const char* station) {
  return *g.Station(FeatureIndex(station)).Child(0);
}

// Fields a row leaves out take the defaults in TFaultCase. Since steps precedes breakView there,
// the rows that break the view have to spell out the usual step count.
const TFaultCase kFaultCases[] = {
    {"PlaneMissing", "plane", [](TGalleryScene& g) { FirstShape(g, "plane").SetVisible(false); }},
    {"CubeTwiceAsDeep", "cube",
     [](TGalleryScene& g) { static_cast<TGLCube&>(FirstShape(g, "cube")).SetCubeDepth(2.0f); }},
    {"SpriteColourChanged", "sprite",
     [](TGalleryScene& g) {
       static_cast<TGLCustomSceneObject&>(FirstShape(g, "sprite"))
           .Material()->FrontProperties()->Diffuse()->SetColorVector({0.3f, 0.3f, 1.0f, 1.0f});
     }},
    {"SquarePointsForRound", "points",
     [](TGalleryScene& g) { static_cast<TGLPoints&>(FirstShape(g, "points")).SetStyle(psSquare); }},
    {"CurveDrawnStraight", "lines",
     [](TGalleryScene& g) { static_cast<TGLLines&>(*g.Station(FeatureIndex("lines")).Child(1)).SetMode(lmStraight); }},
    {"GridWithoutVerticals", "grid",
     [](TGalleryScene& g) { static_cast<TGLGrid&>(FirstShape(g, "grid")).SetLinesAlong({gaX, gaZ}); }},
    {"FogOff", "fog", nullptr, TGalleryScene::kStepsBeforePictures,
     [](TGLSceneBuffer& buffer) { buffer.SetFogEnable(false); }},
    {"FogExponentialForLinear", "fog", nullptr, TGalleryScene::kStepsBeforePictures,
     [](TGLSceneBuffer& buffer) {
       // In OpenGL linear fog depends on its start and end and exponential fog on its density, so
       // the change of mode comes with a density.
       buffer.FogEnvironment().SetFogMode(fmExp);
       buffer.FogEnvironment().SetFogDensity(0.05f);
     }},
    {"BehaviourNotRun", "behaviour", nullptr, 0},
    {"ProxiesWithoutTheBall", "proxies",
     [](TGalleryScene& g) { g.ProxyMaster().Child(0)->SetVisible(false); }},
};

class GalleryComparisonSees : public ::testing::TestWithParam<TFaultCase> {};

// Turns the golden test round: the broken station is rendered by the same path and passes only if
// the comparison rejects it.
TEST_P(GalleryComparisonSees, AFaultInTheStation) {
  const TFaultCase& c = GetParam();
  if (UpdatingGoldenImages()) GTEST_SKIP() << "the golden images are being written";
  const std::optional<RgbImage> golden = ReadPng(GoldenPath(c.station));
  ASSERT_TRUE(golden) << "cannot read " << GoldenPath(c.station);
  const RgbImage frame = RenderStation(FeatureIndex(c.station), c.breakScene, c.steps, c.breakView);
  const TImageDifference d = CompareImages(frame, *golden, kChannelTolerance);
  EXPECT_FALSE(Matches(d)) << "the broken station passes for " << c.station << ": " << Describe(d);
  // Printed for passing cases too, to show how far each fault lies beyond the limit.
  std::printf("%s against %s: %s\n", c.name, c.station, Describe(d).c_str());
}

INSTANTIATE_TEST_SUITE_P(Gallery, GalleryComparisonSees, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
