// Fog on the scene buffer: its settings go through the buffer's change signal, bad values
// are refused, assignment copies every setting, and a frame shows the fog of each mode as
// the distance and the density say.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Materials/GLMaterial.h"
#include "Objects/GLPlane.h"
#include "RenderedSceneTestKit.h"
#include "Scene/GLSceneRootObject.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

class FogSettings : public ::testing::Test {
protected:
  void SetUp() override {
    buffer.SetOnChange([this](TObject* Sender) {
      EXPECT_EQ(Sender, &buffer);
      ++changes;
    });
  }
  TGLSceneBuffer buffer{nullptr};
  int changes = 0;
};

TEST_F(FogSettings, EveryChangeSignalsTheBufferAndTheSameValueDoesNot) {
  TGLFogEnvironment& fog = buffer.FogEnvironment();
  EXPECT_EQ(fog.FogDensity(), 1.0f);
  const std::function<void()> changesOf[] = {
      [&] { buffer.SetFogEnable(true); },
      [&] { fog.SetFogMode(fmExp2); },
      [&] { fog.SetFogStart(2.0f); },
      [&] { fog.SetFogEnd(20.0f); },
      [&] { fog.SetFogDensity(0.25f); },
  };
  for (const auto& change : changesOf) {
    const int before = changes;
    change();
    EXPECT_EQ(changes, before + 1);
    change();
    EXPECT_EQ(changes, before + 1) << "the same value again";
  }
  const int before = changes;
  TGLColor red(nullptr, TVector4f{1.0f, 0.0f, 0.0f, 1.0f});
  fog.SetFogColor(red);
  EXPECT_GT(changes, before);
}

TEST_F(FogSettings, BadDensityIsRefusedAndAssignCopiesEverything) {
  TGLFogEnvironment& fog = buffer.FogEnvironment();
  fog.SetFogDensity(0.0f);  // no fog at all in the exponential modes: allowed
  for (const float bad : {-0.5f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()})
    EXPECT_THROW(fog.SetFogDensity(bad), ERangeError);
  EXPECT_EQ(fog.FogDensity(), 0.0f);

  TGLFogEnvironment source(nullptr);
  source.SetFogDensity(0.3f);
  source.SetFogMode(fmExp);
  source.SetFogStart(5.0f);
  source.SetFogEnd(6.0f);
  TGLColor green(nullptr, TVector4f{0.0f, 1.0f, 0.0f, 1.0f});
  source.SetFogColor(green);
  const int before = changes;
  buffer.SetFogEnvironment(source);
  EXPECT_GT(changes, before);
  EXPECT_EQ(fog.FogDensity(), 0.3f);
  EXPECT_EQ(fog.FogMode(), fmExp);
  EXPECT_EQ(fog.FogStart(), 5.0f);
  EXPECT_EQ(fog.FogEnd(), 6.0f);
  EXPECT_EQ(fog.FogColor().ColorVector().Y, 1.0f);
}

// A white plane filling the view 40 units from the camera, under red fog.
class DrawnFog : public ::testing::Test {
protected:
  void SetUp() override {
    if (!view.Valid()) GTEST_FAIL() << "no GL: " << view.Error();
    auto* plane = view.Scene().ObjectRoot()->NewChild<TGLPlane>();
    plane->SetWidth(200.0f);
    plane->SetHeight(200.0f);
    plane->Material()->FrontProperties()->Diffuse()->SetColorVector({1, 1, 1, 1});
    TGLColor red(nullptr, TVector4f{1.0f, 0.0f, 0.0f, 1.0f});
    view.Buffer().FogEnvironment().SetFogColor(red);
  }
  // The green channel: 1 without fog, 0 under full fog.
  float Clearness() {
    view.Render();
    return view.Pixel(TRenderedScene::cSize / 2, TRenderedScene::cSize / 2).Y;
  }
  TRenderedScene view{40.0f};
};

TEST_F(DrawnFog, EachModeFogsByDistanceAndDensity) {
  TGLFogEnvironment& fog = view.Buffer().FogEnvironment();
  EXPECT_GT(Clearness(), 0.95f) << "fog is off by default";
  view.Buffer().SetFogEnable(true);

  struct TCase {
    std::string name;
    TFogMode mode;
    float start, end, density;
    float expected;  // the part of the plane's colour left at distance 40
  };
  const TCase cases[] = {
      {"linear before its start", fmLinear, 50.0f, 100.0f, 1.0f, 1.0f},
      {"linear halfway", fmLinear, 20.0f, 60.0f, 1.0f, 0.5f},
      {"linear past its end", fmLinear, 0.0f, 30.0f, 1.0f, 0.0f},
      {"exp without density", fmExp, 0.0f, 1.0f, 0.0f, 1.0f},
      {"exp", fmExp, 0.0f, 1.0f, 0.02f, std::exp(-0.8f)},
      {"exp2", fmExp2, 0.0f, 1.0f, 0.02f, std::exp(-0.64f)},
  };
  for (const TCase& c : cases) {
    fog.SetFogMode(c.mode);
    fog.SetFogStart(c.start);
    fog.SetFogEnd(c.end);
    fog.SetFogDensity(c.density);
    EXPECT_NEAR(Clearness(), c.expected, 0.03f) << c.name;
  }
  view.Buffer().SetFogEnable(false);
  EXPECT_GT(Clearness(), 0.95f) << "off again";
}

}  // namespace
