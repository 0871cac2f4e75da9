// The water plane as a scene object: property rules, ripples, the time stepping
// with its catch-up budget, the mask, and the strips it draws through OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "GLTestKit.h"
#include "Objects/GLWaterPlane.h"
#include "MaskPictures.h"
#include "Base/OpenGL1x.h"
#include "ValuePrinters.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// A water plane without rain, so that only what a test does moves the water.
std::unique_ptr<TGLWaterPlane> CalmPlane(int resolution = 16) {
  auto plane = std::make_unique<TGLWaterPlane>(nullptr);
  plane->SetRainTimeInterval(0);
  plane->SetResolution(resolution);
  return plane;
}

float VelocityAt(const TGLWaterPlane& plane, int col, int row) {
  return plane.Grid().Velocities()[static_cast<size_t>(row * plane.Resolution() + col)];
}

bool SameHeights(const TGLWaterPlane& a, const TGLWaterPlane& b) {
  const auto& ha = a.Grid().Heights();
  const auto& hb = b.Grid().Heights();
  return ha.size() == hb.size() && std::memcmp(ha.data(), hb.data(), ha.size() * sizeof(float)) == 0;
}

TEST(WaterPlane, StartsWithItsDefaultsAndABuiltGrid) {
  TGLWaterPlane plane(nullptr);
  EXPECT_TRUE(plane.Active());
  EXPECT_EQ(plane.RainTimeInterval(), 500);
  EXPECT_EQ(plane.RainForce(), 5000.0f);
  EXPECT_EQ(plane.Viscosity(), 0.99f);
  EXPECT_EQ(plane.Elastic(), 10.0f);
  EXPECT_EQ(plane.Resolution(), 64);
  EXPECT_EQ(plane.Options(), TGLWaterPlaneOptions{wpoTextured});
  EXPECT_EQ(plane.Mask()->Graphic(), nullptr);
  EXPECT_EQ(plane.SimulationFrequency(), 100.0f);
  EXPECT_EQ(plane.MaximumCatchupIterations(), 1);
  EXPECT_EQ(plane.CatchupTime(), 0.0f);
  EXPECT_TRUE(plane.ObjectStyle().Contains(sfDirectDraw));
  EXPECT_EQ(plane.StepCountdown(), 0.0f);
  EXPECT_EQ(plane.RainCountdown(), 0.0f);
  EXPECT_EQ(plane.Grid().Resolution(), 64);
  EXPECT_EQ(plane.Grid().Vertices().Count(), 64 * 64);
  EXPECT_EQ(plane.StripIndexLists().size(), 63u);
}

TEST(WaterPlane, SettersIgnoreOutOfRangeValuesAndKeepTheOldOnes) {
  TGLWaterPlane plane(nullptr);
  struct IntCase {
    int value;
    int expected;
  };
  for (const IntCase c : {IntCase{-1, 500}, {1000001, 500}, {0, 0}, {1000000, 1000000}, {250, 250}}) {
    plane.SetRainTimeInterval(c.value);
    EXPECT_EQ(plane.RainTimeInterval(), c.expected) << "RainTimeInterval " << c.value;
  }
  struct FloatCase {
    void (TGLWaterPlane::*set)(float);
    float (TGLWaterPlane::*get)() const;
    const char* name;
    float value;
    float expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const FloatCase cases[] = {
      {&TGLWaterPlane::SetRainForce, &TGLWaterPlane::RainForce, "RainForce", -1.0f, 5000.0f},
      {&TGLWaterPlane::SetRainForce, &TGLWaterPlane::RainForce, "RainForce", 1000000.5f, 5000.0f},
      {&TGLWaterPlane::SetRainForce, &TGLWaterPlane::RainForce, "RainForce", nan, 5000.0f},
      {&TGLWaterPlane::SetRainForce, &TGLWaterPlane::RainForce, "RainForce", 0.0f, 0.0f},
      {&TGLWaterPlane::SetRainForce, &TGLWaterPlane::RainForce, "RainForce", 1000000.0f, 1000000.0f},
      {&TGLWaterPlane::SetViscosity, &TGLWaterPlane::Viscosity, "Viscosity", 1.5f, 0.99f},
      {&TGLWaterPlane::SetViscosity, &TGLWaterPlane::Viscosity, "Viscosity", -0.1f, 0.99f},
      {&TGLWaterPlane::SetViscosity, &TGLWaterPlane::Viscosity, "Viscosity", 1.0f, 1.0f},
      {&TGLWaterPlane::SetViscosity, &TGLWaterPlane::Viscosity, "Viscosity", 0.0f, 0.0f},
      {&TGLWaterPlane::SetElastic, &TGLWaterPlane::Elastic, "Elastic", -3.0f, -3.0f},
      {&TGLWaterPlane::SetElastic, &TGLWaterPlane::Elastic, "Elastic", 1e9f, 1e9f},
      {&TGLWaterPlane::SetCatchupTime, &TGLWaterPlane::CatchupTime, "CatchupTime", 0.25f, 0.25f},
      {&TGLWaterPlane::SetCatchupTime, &TGLWaterPlane::CatchupTime, "CatchupTime", -1.0f, 0.0f},
      {&TGLWaterPlane::SetCatchupTime, &TGLWaterPlane::CatchupTime, "CatchupTime", 0.5f, 0.5f},
      {&TGLWaterPlane::SetCatchupTime, &TGLWaterPlane::CatchupTime, "CatchupTime", nan, 0.0f},
  };
  for (const FloatCase& c : cases) {
    (plane.*c.set)(c.value);
    EXPECT_EQ((plane.*c.get)(), c.expected) << c.name << " " << c.value;
  }
  plane.SetMaximumCatchupIterations(-7);
  EXPECT_EQ(plane.MaximumCatchupIterations(), -7);
}

TEST(WaterPlane, SimulationFrequencyIsAtLeastOneAndRestartsTheStepCountdown) {
  auto plane = CalmPlane();
  plane->Advance({0.001, 0.001});  // steps once, then 10 ms to the next step
  ASSERT_GT(plane->StepCountdown(), 0.0f);
  plane->SetSimulationFrequency(100.0f);  // unchanged: nothing happens
  EXPECT_GT(plane->StepCountdown(), 0.0f);
  struct Case {
    float value;
    float expected;
  };
  for (const Case c : {Case{0.5f, 1.0f}, {-4.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                       {30.0f, 30.0f}}) {
    plane->SetSimulationFrequency(100.0f);
    plane->Advance({0.001, 0.002});
    plane->SetSimulationFrequency(c.value);
    EXPECT_EQ(plane->SimulationFrequency(), c.expected) << c.value;
    EXPECT_EQ(plane->StepCountdown(), 0.0f) << c.value;
  }
}

TEST(WaterPlane, ResolutionIsAtLeastSixteenAndOnlyAChangeRebuilds) {
  auto plane = CalmPlane(64);
  plane->SetResolution(8);
  EXPECT_EQ(plane->Resolution(), 16);
  EXPECT_EQ(plane->Grid().Vertices().Count(), 256);
  EXPECT_EQ(plane->StripIndexLists().size(), 15u);

  plane->RippleAtCell(3, 3);
  plane->SetResolution(16);  // the same value: the ripple survives
  EXPECT_EQ(VelocityAt(*plane, 3, 3), 5000.0f);
  plane->SetResolution(8);  // 8 is a different value: stored as 16 and rebuilt
  EXPECT_EQ(VelocityAt(*plane, 3, 3), 0.0f);

  plane->SetResolution(20);
  EXPECT_EQ(plane->Grid().Heights().size(), 400u);
  // A side whose cell count no longer fits an int index is refused; the grid stays.
  EXPECT_THROW(plane->SetResolution(TGLWaterSimulation::kMaxResolution + 1), Exception);
  EXPECT_EQ(plane->Resolution(), 20);
  EXPECT_EQ(plane->Grid().Heights().size(), 400u);
}

TEST(WaterPlane, RipplesTouchOnlyInteriorCells) {
  struct Case {
    int col;
    int row;
    bool lands;
  };
  const Case cases[] = {{0, 5, false},  {15, 5, false}, {5, 0, false},   {5, 15, false},
                        {-1, 5, false}, {16, 5, false}, {1, 1, true},    {14, 14, true},
                        {1, 14, true},  {7, 9, true},   {INT32_MIN, 2, false}};
  for (const Case& c : cases) {
    auto plane = CalmPlane(16);
    plane->SetRainForce(321.0f);
    plane->RippleAtCell(c.col, c.row);
    int touched = 0;
    for (float v : plane->Grid().Velocities()) touched += v != 0.0f;
    EXPECT_EQ(touched, c.lands ? 1 : 0) << c.col << "," << c.row;
    if (c.lands) {
      EXPECT_EQ(VelocityAt(*plane, c.col, c.row), 321.0f) << c.col << "," << c.row;
    }
  }
  // (1, 1) is index Resolution + 1.
  auto plane = CalmPlane(16);
  plane->RippleAtCell(1, 1);
  EXPECT_EQ(plane->Grid().Velocities()[17], 5000.0f);
}

TEST(WaterPlane, WorldPointsMapThroughTheInverseWorldMatrix) {
  auto plane = CalmPlane(128);
  plane->RippleAtWorldPoint({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(VelocityAt(*plane, 64, 64), 5000.0f);

  // The demo's placement: 15 units wide, one unit down. Column c, row r lie at
  // x = 15 (c / 128 - 0.5), z = 15 (r / 128 - 0.5) on the plane y = -1.
  auto placed = CalmPlane(128);
  placed->Position()->SetPoint(0.0f, -1.0f, 0.0f);
  placed->Scale()->SetVector(15.0f, 1.0f, 15.0f);
  placed->RippleAtWorldPoint({15.0f * (10.0f / 128 - 0.5f), -1.0f, 15.0f * (100.0f / 128 - 0.5f)});
  EXPECT_EQ(VelocityAt(*placed, 10, 100), 5000.0f);
  // Slightly off the cell centre still rounds to it.
  placed->RippleAtWorldPoint({15.0f * (40.3f / 128 - 0.5f), -1.0f, 15.0f * (20.7f / 128 - 0.5f)});
  EXPECT_EQ(VelocityAt(*placed, 40, 21), 5000.0f);

  // Points off the grid or not numbers are ignored.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto off = CalmPlane(128);
  for (const TAffineVector p : {TAffineVector{0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, -0.5f}, {1e30f, 0.0f, 0.0f},
                                {-inf, 0.0f, inf}, {nan, 0.0f, 0.0f}, {0.0f, 0.0f, nan}})
    off->RippleAtWorldPoint(p);
  for (float v : off->Grid().Velocities()) ASSERT_EQ(v, 0.0f);
}

TEST(WaterPlane, ADropFirstPushesItsCellDownWhileTheNeighboursRest) {
  auto plane = CalmPlane(128);
  const int c = 60;
  const int r = 70;
  const int k = r * 128 + c;
  plane->RippleAtCell(c, r);
  plane->SimulationStep();
  // Y = -RainForce * 0.02 * Resolution * (0.0001 / Resolution) = -RainForce * 0.000002.
  EXPECT_NEAR(plane->Grid().Vertices()[k].Y, -0.01f, 1e-7f);
  EXPECT_FLOAT_EQ(plane->Grid().Heights()[k], -12800.0f);
  EXPECT_EQ(VelocityAt(*plane, c, r), 5000.0f * 0.99f);
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if (dr != 0 || dc != 0) {
        EXPECT_EQ(VelocityAt(*plane, c + dc, r + dr), 0.0f) << dc << "," << dr;
      }
  // Normals are the raw height differences across each neighbour: the surface falls
  // into the cell from the left (X = -12800) and rises out of it to the right.
  const auto& normals = plane->Grid().Normals();
  EXPECT_EQ(normals[k - 1].X, -12800.0f);
  EXPECT_EQ(normals[k + 1].X, 12800.0f);
  EXPECT_EQ(normals[k - 128].Z, -12800.0f);
  EXPECT_EQ(normals[k + 128].Z, 12800.0f);
  EXPECT_EQ(normals[k].X, 0.0f);
  EXPECT_EQ(normals[k].Y, 2048.0f);

  plane->SimulationStep();
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if (dr != 0 || dc != 0) {
        EXPECT_NE(VelocityAt(*plane, c + dc, r + dr), 0.0f) << dc << "," << dr;
      }
}

TEST(WaterPlane, AHiddenPlaneDoesNotStep) {
  auto plane = CalmPlane(16);
  plane->RippleAtCell(5, 5);
  plane->SetVisible(false);
  plane->SimulationStep();
  plane->Advance({1.0, 1.0});
  EXPECT_EQ(plane->Grid().Heights()[5 * 16 + 5], 0.0f);
  EXPECT_EQ(plane->StepCountdown(), 0.0f);
  plane->SetVisible(true);
  plane->SimulationStep();
  EXPECT_NE(plane->Grid().Heights()[5 * 16 + 5], 0.0f);
  EXPECT_GT(plane->LastStepDuration(), 0.0f);
}

TEST(WaterPlane, AOneSecondTickAtOneHundredHertzRunsTwoStepsAndLeavesOneHundredth) {
  auto ticked = CalmPlane(32);
  auto stepped = CalmPlane(32);
  ticked->RippleAtCell(10, 12);
  stepped->RippleAtCell(10, 12);
  ticked->Advance({1.0, 1.0});
  stepped->SimulationStep();
  stepped->SimulationStep();
  EXPECT_TRUE(SameHeights(*ticked, *stepped));
  EXPECT_EQ(ticked->StepCountdown(), 0.01f);

  // 5 ms later nothing is due; 5 ms after that one step is.
  ticked->Advance({0.005, 1.005});
  EXPECT_TRUE(SameHeights(*ticked, *stepped));
  ticked->Advance({0.005, 1.010});
  stepped->SimulationStep();
  EXPECT_TRUE(SameHeights(*ticked, *stepped));
  EXPECT_NEAR(ticked->StepCountdown(), 0.01f, 1e-6f);

  // A larger budget catches up on everything due: a 45 ms tick with budget 5 runs
  // four steps and leaves half a period.
  ticked->SetMaximumCatchupIterations(5);
  ticked->Advance({0.045, 1.055});
  for (int i = 0; i < 4; ++i) stepped->SimulationStep();
  EXPECT_TRUE(SameHeights(*ticked, *stepped));
  EXPECT_NEAR(ticked->StepCountdown(), 0.005f, 1e-6f);
}

TEST(WaterPlane, ACatchupTimeKeepsTheStepRateAtThirtyTicksASecond) {
  struct Case {
    const char* name;
    float catchupTime;
    double tick;
    int ticks;
    std::uint64_t steps;
  };
  const Case cases[] = {
      // The plain budget allows two steps a tick: slow motion at 60 steps a second.
      {"off, 30 ticks a second", 0.0f, 1.0 / 30.0, 30, 60},
      {"on, 30 ticks a second", 0.1f, 1.0 / 30.0, 30, 100},
      {"on, 10 ticks a second", 0.1f, 0.1, 10, 100},
      // A stall still drops its backlog: 0.1 s worth of steps plus one.
      {"on, one five-second stall", 0.1f, 5.0, 1, 11},
      {"off, one five-second stall", 0.0f, 5.0, 1, 2},
  };
  for (const Case& c : cases) {
    auto plane = CalmPlane(16);
    plane->SetCatchupTime(c.catchupTime);
    const std::uint64_t before = plane->Grid().StepCount();
    double now = 0.0;
    for (int i = 0; i < c.ticks; ++i) {
      now += c.tick;
      plane->Advance({c.tick, now});
    }
    const std::uint64_t steps = plane->Grid().StepCount() - before;
    // Single-precision countdowns may land a hair either side of a period boundary.
    EXPECT_LE(steps, c.steps + 1) << c.name;
    EXPECT_GE(steps + 1, c.steps) << c.name;
    if (c.ticks == 1) {
      EXPECT_NEAR(plane->StepCountdown(), 0.01f, 1e-6f) << c.name;
    }
  }
}

TEST(WaterPlane, RainFallsOnTheFirstTickAndCatchesUpWithinTheBudget) {
  TGLWaterPlane plane(nullptr);
  plane.SetResolution(128);
  // A one-second tick with drops every 500 ms: two drops (rows drawn first: 2 then 109,
  // columns 5 then 27) and the countdown lands on 0.
  plane.Advance({1.0, 1.0});
  EXPECT_EQ(plane.RainCountdown(), 0.0f);
  const auto& v = plane.Grid().Velocities();
  EXPECT_NE(v[2 * 128 + 5], 0.0f);
  EXPECT_NE(v[109 * 128 + 27], 0.0f);
  int moving = 0;
  for (float x : v) moving += x != 0.0f;
  // Both drops have run two steps: each moved its 8 neighbours, nothing else yet.
  EXPECT_EQ(moving, 2 * 9);
}

TEST(WaterPlane, InactiveOrHiddenPlanesKeepTheirCountdowns) {
  for (bool hide : {false, true}) {
    TGLWaterPlane plane(nullptr);
    plane.Advance({0.2, 0.2});
    const float step = plane.StepCountdown();
    const float rain = plane.RainCountdown();
    const std::vector<float> heights = plane.Grid().Heights();
    if (hide) {
      plane.SetVisible(false);
    } else {
      plane.SetActive(false);
    }
    plane.Advance({3.0, 3.2});
    EXPECT_EQ(plane.StepCountdown(), step);
    EXPECT_EQ(plane.RainCountdown(), rain);
    EXPECT_EQ(plane.Grid().Heights(), heights);
  }
}

TEST(WaterPlane, WithoutRainOnlyTheWavesRun) {
  auto plane = CalmPlane(32);
  plane->Advance({5.0, 5.0});
  EXPECT_EQ(plane->RainCountdown(), 0.0f);
  for (float v : plane->Grid().Velocities()) ASSERT_EQ(v, 0.0f);
}

TEST(WaterPlane, AnAllBlackMaskFreezesEverything) {
  auto plane = CalmPlane(16);
  TPicture black;
  FillMask(black, 4, 4, 0xFF000000u);
  plane->SetMask(&black);
  for (std::uint8_t locked : plane->Grid().LockedCells()) ASSERT_EQ(locked, 1);
  EXPECT_TRUE(plane->StripIndexLists().empty());
  plane->RippleAtCell(5, 5);
  for (int i = 0; i < 5; ++i) plane->SimulationStep();
  for (float h : plane->Grid().Heights()) ASSERT_EQ(h, 0.0f);
  for (const TAffineVector& v : plane->Grid().Vertices()) ASSERT_EQ(v.Y, 0.0f);
}

TEST(WaterPlane, TheMaskIsCopiedAndEveryChangeOfItResetsTheWater) {
  auto plane = CalmPlane(16);
  TPicture source;
  FillMask(source, 16, 16, 0xFFFFFFFFu);
  // Two black pixels on the top line: the last row, columns 4 and 5.
  std::vector<std::uint32_t> pixels(256, 0xFFFFFFFFu);
  pixels[4] = pixels[5] = 0xFF000000u;
  SetMaskPixels(source, 16, 16, pixels);
  plane->SetMask(&source);
  EXPECT_EQ(plane->Grid().LockedCells()[15 * 16 + 4], 1);
  EXPECT_EQ(plane->Grid().LockedCells()[15 * 16 + 5], 1);
  int locked = 0;
  for (std::uint8_t l : plane->Grid().LockedCells()) locked += l;
  EXPECT_EQ(locked, 2);

  // The plane holds a copy: changing the source later does nothing to it.
  FillMask(source, 2, 2, 0xFF000000u);
  EXPECT_EQ(plane->Mask()->Width(), 16);
  EXPECT_EQ(plane->Grid().LockedCells()[0], 0);

  // A change of the owned picture resets the waves against it.
  plane->RippleAtCell(8, 8);
  plane->SimulationStep();
  ASSERT_NE(plane->Grid().Heights()[8 * 16 + 8], 0.0f);
  FillMask(*plane->Mask(), 3, 3, 0xFFFFFFFFu);
  EXPECT_EQ(plane->Grid().Heights()[8 * 16 + 8], 0.0f);
  EXPECT_EQ(VelocityAt(*plane, 8, 8), 0.0f);
  locked = 0;
  for (std::uint8_t l : plane->Grid().LockedCells()) locked += l;
  EXPECT_EQ(locked, 0);

  plane->SetMask(&source);  // all black now
  EXPECT_TRUE(plane->StripIndexLists().empty());
  plane->SetMask(nullptr);  // empty again: every cell free
  EXPECT_EQ(plane->Mask()->Graphic(), nullptr);
  EXPECT_EQ(plane->StripIndexLists().size(), 15u);
}

// A scene that only counts the change signals reaching it (each asks for a repaint).
class TCountingScene : public TGLSceneHost {
public:
  TCountingScene() : TGLSceneHost(nullptr) {}
  void RegisterLightsOf(TGLBaseSceneObject*) override {}
  void UnregisterLightsOf(TGLBaseSceneObject*) override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SignalChange(TObject*) override { ++signals; }
  int Take() { return std::exchange(signals, 0); }
  int signals = 0;
};

TEST(WaterPlane, AsksForARepaintWhenItStepsOrItsLookChanges) {
  TCountingScene scene;
  auto plane = CalmPlane(16);
  plane->AttachToScene(&scene);
  scene.Take();
  plane->Advance({1.0, 1.0});  // two steps, one signal
  EXPECT_EQ(scene.Take(), 1);
  plane->Advance({0.005, 1.005});  // no step due: no signal
  EXPECT_EQ(scene.Take(), 0);
  plane->Advance({0.005, 1.010});
  EXPECT_EQ(scene.Take(), 1);
  plane->SetOptions({});
  EXPECT_EQ(scene.Take(), 1);
  plane->SetOptions({});
  EXPECT_EQ(scene.Take(), 0);
  TPicture mask;
  FillMask(mask, 2, 2, 0xFFFFFFFFu);
  plane->SetMask(&mask);
  EXPECT_EQ(scene.Take(), 1);
  plane->SetActive(false);
  plane->Advance({1.0, 2.0});
  EXPECT_EQ(scene.Take(), 0);
  plane->AttachToScene(nullptr);
}

TEST(WaterPlane, AssignCopiesOnlyTheRainAndDampingSettings) {
  TGLWaterPlane source(nullptr);
  source.SetActive(false);
  source.SetRainTimeInterval(77);
  source.SetRainForce(12.0f);
  source.SetViscosity(0.5f);
  source.SetElastic(3.0f);
  source.SetResolution(32);
  source.SetSimulationFrequency(25.0f);
  source.Position()->SetPoint(1.0f, 2.0f, 3.0f);
  TGLWaterPlane copy(nullptr);
  copy.Assign(&source);
  EXPECT_FALSE(copy.Active());
  EXPECT_EQ(copy.RainTimeInterval(), 77);
  EXPECT_EQ(copy.RainForce(), 12.0f);
  EXPECT_EQ(copy.Viscosity(), 0.5f);
  EXPECT_EQ(copy.Elastic(), 10.0f);
  EXPECT_EQ(copy.Resolution(), 64);
  EXPECT_EQ(copy.SimulationFrequency(), 100.0f);
  EXPECT_EQ(copy.Position()->AsVector().Y, 2.0f);  // the scene object's own part
}

// --- Render mesh ---------------------------------------------------------------------

TEST(WaterPlaneMesh, DrawsTheGridUnlessAskedAndNeverFinerThanIt) {
  auto plane = CalmPlane(64);
  EXPECT_EQ(plane->MeshMode(), wmmGrid);
  struct Case {
    TGLWaterMeshMode mode;
    int fixed;
    int automatic;
    int expected;
  };
  for (const Case c : {Case{wmmGrid, 20, 20, 64}, Case{wmmFixed, 20, 40, 20}, Case{wmmFixed, 90, 40, 64},
                       Case{wmmFixed, 1, 40, 2}, Case{wmmAutomatic, 20, 48, 48},
                       Case{wmmAutomatic, 20, 1 << 20, 64}, Case{wmmAutomatic, 20, 3, 16}}) {
    plane->SetMeshMode(c.mode);
    plane->SetMeshResolution(c.fixed);
    EXPECT_EQ(plane->ChooseMeshResolution(c.automatic), c.expected)
        << "mode " << c.mode << " fixed " << c.fixed << " automatic " << c.automatic;
  }
}

TEST(WaterPlaneMesh, AutomaticResolutionFollowsTheLongestEdgeOnScreen) {
  // Local X to clip X and local Z to clip Y: the square spans half the viewport each way.
  TMatrix toClip{};
  toClip[0] = TVector4f{1.0f, 0.0f, 0.0f, 0.0f};
  toClip[2] = TVector4f{0.0f, 1.0f, 0.0f, 0.0f};
  toClip[3] = TVector4f{0.0f, 0.0f, 0.0f, 1.0f};
  struct Case {
    int width;
    int height;
    float pixelsPerQuad;
    int expected;
  };
  // 400 x 100: edges of 200 and 50 pixels. 200 / 4 = 50 quads, 51 vertices, up to 64.
  for (const Case c : {Case{400, 100, 4.0f, 64}, Case{400, 100, 8.0f, 32}, Case{100, 400, 8.0f, 32},
                       Case{64, 64, 2.0f, 32}, Case{16, 16, 8.0f, 16}}) {
    EXPECT_EQ(TGLWaterPlane::AutomaticMeshResolution(toClip, c.width, c.height, c.pixelsPerQuad), c.expected)
        << c.width << " x " << c.height << " at " << c.pixelsPerQuad;
  }
  // Seen from further off (clip W 2) the edges halve.
  toClip[3].W = 2.0f;
  EXPECT_EQ(TGLWaterPlane::AutomaticMeshResolution(toClip, 400, 100, 4.0f), 32);
  // Wholly behind the eye: nothing to see, the smallest mesh.
  toClip[3].W = -1.0f;
  EXPECT_EQ(TGLWaterPlane::AutomaticMeshResolution(toClip, 400, 100, 4.0f), TGLWaterMesh::kMinSide);
  // Half the square out of view (clip X = 2 u + 1): the visible half's 200-pixel edge gets
  // 50 quads, where the whole square's 400-pixel edge would ask for 100 (112 vertices).
  toClip[3].W = 1.0f;
  toClip[0].X = 2.0f;
  toClip[3].X = 1.0f;
  EXPECT_EQ(TGLWaterPlane::AutomaticMeshResolution(toClip, 400, 100, 4.0f), 64);
}

TEST(WaterPlaneMesh, VisibleRectIsTheBoundOfTheSquareInsideTheView) {
  struct Case {
    const char* name;
    TVector4f localX;  // clip coordinates per unit of local X, Z and at the origin
    TVector4f localZ;
    TVector4f origin;
    std::optional<TWaterLocalRect> expected;
  };
  const Case cases[] = {
      {"fully visible", {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, TWaterLocalRect{-0.5f, -0.5f, 0.5f, 0.5f}},
      {"right half out", {2, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 1}, TWaterLocalRect{-0.5f, -0.5f, 0.0f, 0.5f}},
      {"one corner in", {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 1, 0, 1}, TWaterLocalRect{-0.5f, -0.5f, 0.0f, 0.0f}},
      {"beside the view", {1, 0, 0, 0}, {0, 1, 0, 0}, {3, 0, 0, 1}, std::nullopt},
      {"behind the eye", {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, -1}, std::nullopt},
      // W = 0.5 + 2 v: the eye's plane crosses at v = -0.25; the side planes w = +-x meet
      // there at u = 0 and cut the corners off further in.
      {"partly behind the eye", {0.1f, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, 0.5f},
       TWaterLocalRect{-0.5f, -0.25f, 0.5f, 0.5f}},
      {"edge-on", {1, 0, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}, TWaterLocalRect{-0.5f, -0.5f, 0.5f, 0.5f}},
      {"edge-on, beyond the far plane in part", {1, 0, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1},
       TWaterLocalRect{-0.5f, -0.25f, 0.5f, 0.25f}},
  };
  for (const Case& c : cases) {
    TMatrix toClip{};
    toClip[0] = c.localX;
    toClip[2] = c.localZ;
    toClip[3] = c.origin;
    const std::optional<TWaterLocalRect> rect = TGLWaterPlane::VisibleLocalRect(toClip);
    ASSERT_EQ(rect.has_value(), c.expected.has_value()) << c.name;
    if (!rect) continue;
    EXPECT_NEAR(rect->u0, c.expected->u0, 1e-6) << c.name;
    EXPECT_NEAR(rect->v0, c.expected->v0, 1e-6) << c.name;
    EXPECT_NEAR(rect->u1, c.expected->u1, 1e-6) << c.name;
    EXPECT_NEAR(rect->v1, c.expected->v1, 1e-6) << c.name;
  }
}

TEST(WaterPlaneMesh, SnappedRegionWidensToTheLatticeWithOneStepToSpare) {
  struct Case {
    TWaterLocalRect rect;
    int step;
    TWaterMeshRegion expected;
  };
  // 64 cells: local u sits on grid vertex (u + 0.5) * 64.
  for (const Case c : {Case{{-0.5f, -0.5f, 0.5f, 0.5f}, 2, {0, 0, 63, 63}},
                       Case{{-0.5f, -0.5f, 0.0f, 0.5f}, 2, {0, 0, 34, 63}},
                       Case{{-0.01f, 0.1f, 0.02f, 0.2f}, 4, {24, 32, 40, 52}},
                       Case{{0.5f, 0.5f, 0.5f, 0.5f}, 2, {62, 62, 63, 63}}}) {
    EXPECT_EQ(TGLWaterPlane::SnappedRegion(c.rect, 64, c.step), c.expected)
        << c.rect.u0 << ", " << c.rect.v0 << " .. " << c.rect.u1 << ", " << c.rect.v1;
  }
}

TEST(WaterPlaneMesh, PickingActsOnTheGridUnderACoarseMesh) {
  auto plane = CalmPlane(64);
  plane->SetMeshMode(wmmFixed);
  plane->SetMeshResolution(22);  // a mesh vertex on every third grid vertex
  plane->Position()->SetPoint(3.0f, -1.0f, 2.0f);
  plane->Scale()->SetVector(15.0f, 1.0f, 15.0f);
  // The world point of the grid vertex at col 30, row 33 (mesh vertex 10, 11).
  const float x = 3.0f + 15.0f * (30.0f - 32.0f) / 64.0f;
  const float z = 2.0f + 15.0f * (33.0f - 32.0f) / 64.0f;
  plane->RippleAtWorldPoint(TAffineVector{x, -1.0f, z});
  EXPECT_EQ(VelocityAt(*plane, 30, 33), plane->RainForce());
}

// --- Drawing -------------------------------------------------------------------------

// Feeds what EmitGeometry draws through OpenGL's feedback mode and sums it up.
// (Feedback also keeps llvmpipe from rasterising: its first real draw in a test
// context leaves a small allocation of the driver's that the leak checker reports.)
class WaterPlaneDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    WB_REQUIRE_GL(context_);
    LoadExtensionEntryPoints();
    ReadGLCapabilities();
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The plane lies in local XZ; turn it to face the viewer so no quad is edge-on.
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glDisable(GL_CULL_FACE);
  }

  struct Fed {
    int polygons = 0;
    double area = 0.0;  // window pixels
    std::vector<float> texS;  // S of every vertex fed back
  };

  // GL_3D_COLOR_TEXTURE: per vertex x, y, z, 4 colour, 4 texture values.
  Fed Feed(TGLWaterPlane& plane, TRenderContextInfo rci = {}) {
    std::vector<GLfloat> buffer(1 << 22);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    plane.EmitGeometry(rci);
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";
    Fed fed;
    constexpr int kPerVertex = 11;
    for (GLint i = 0; i < used;) {
      const auto token = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
      if (token != GL_POLYGON_TOKEN) {
        ADD_FAILURE() << "unexpected feedback token " << token;
        break;
      }
      const auto n = static_cast<int>(buffer[static_cast<size_t>(i++)]);
      double twice = 0.0;
      for (int v = 0; v < n; ++v) {
        const GLfloat* a = &buffer[static_cast<size_t>(i + v * kPerVertex)];
        const GLfloat* b = &buffer[static_cast<size_t>(i + ((v + 1) % n) * kPerVertex)];
        twice += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
        fed.texS.push_back(a[7]);
      }
      fed.area += std::abs(twice) / 2.0;
      ++fed.polygons;
      i += n * kPerVertex;
    }
    return fed;
  }

  TGLTestContext context_;
};

// At Resolution 16 under this projection a quad is 2 x 2 pixels.
constexpr double kQuadArea = 4.0;

TEST_F(WaterPlaneDrawing, DrawsEveryQuadOfAFreeGrid) {
  auto plane = CalmPlane(16);
  const Fed fed = Feed(*plane);
  EXPECT_NEAR(fed.area, 15 * 15 * kQuadArea, 1e-3);
  EXPECT_GT(fed.polygons, 0);
}

TEST_F(WaterPlaneDrawing, AFrozenSquareLeavesOutItsQuadsOnlyWhereTheStripBreaks) {
  struct Case {
    int firstCol;
    size_t strips;
    int quads;
  };
  // Columns 4-5: the strip breaks at column 4 (after four pairs), so the quads 3-4 and
  // 4-5 of row pair 0 are not drawn. Columns 3-4: column 3 comes after three pairs and
  // stays open, so the strip runs on and draws the frozen quad too.
  for (const Case c : {Case{4, 16, 15 * 15 - 2}, Case{3, 15, 15 * 15}}) {
    auto plane = CalmPlane(16);
    std::vector<std::uint32_t> pixels(256, 0xFFFFFFFFu);
    // Rows 0 and 1 are the bottom two lines of the picture (lines 15 and 14).
    for (int line : {15, 14})
      for (int col : {c.firstCol, c.firstCol + 1}) pixels[static_cast<size_t>(line * 16 + col)] = 0xFF000000u;
    SetMaskPixels(*plane->Mask(), 16, 16, pixels);
    ASSERT_EQ(plane->StripIndexLists().size(), c.strips) << "square at column " << c.firstCol;
    const Fed fed = Feed(*plane);
    EXPECT_NEAR(fed.area, c.quads * kQuadArea, 1e-3) << "square at column " << c.firstCol;
  }
}

TEST_F(WaterPlaneDrawing, ACoarseMeshCoversTheGridsSquare) {
  // At Resolution 64 under this projection the plane's unit square is 32 pixels wide, and
  // the grid's vertices span 63 / 64 of it.
  const double gridArea = std::pow(32.0 * 63.0 / 64.0, 2);
  auto plane = CalmPlane(64);
  EXPECT_NEAR(Feed(*plane).area, gridArea, 1e-2);
  EXPECT_EQ(plane->DrawnMeshResolution(), 64);

  plane->SetMeshMode(wmmFixed);
  plane->SetMeshResolution(10);
  Fed fed = Feed(*plane);
  EXPECT_NEAR(fed.area, gridArea, 1e-2);
  EXPECT_EQ(plane->DrawnMeshResolution(), 10);
  EXPECT_EQ(plane->RenderMesh().StripIndexLists().size(), 9u);

  // Automatic: the render record's view with this projection puts the local X edges at 32
  // pixels of a 64-pixel viewport; at two pixels a quad that is 16 quads, a 32-vertex mesh.
  plane->SetMeshMode(wmmAutomatic);
  plane->SetMeshPixelsPerQuad(2.0f);
  const TMatrix view = IdentityHmgMatrix;
  TRenderContextInfo rci;
  rci.ModelViewMatrix = &view;
  rci.ViewportWidth = 64;
  rci.ViewportHeight = 64;
  fed = Feed(*plane, rci);
  EXPECT_EQ(plane->DrawnMeshResolution(), 32);
  EXPECT_NEAR(fed.area, gridArea, 1e-2);
}

TEST_F(WaterPlaneDrawing, AnAutomaticMeshCoversTheVisiblePartAndKeepsItsStripsForSmallMoves) {
  // The render record's view puts the plane's right half beyond the viewport's right edge.
  // EmitGeometry draws in local coordinates: OpenGL gets the same move by hand.
  auto plane = CalmPlane(64);
  const TMatrix view = IdentityHmgMatrix;
  TRenderContextInfo rci;
  rci.ModelViewMatrix = &view;
  rci.ViewportWidth = 64;
  rci.ViewportHeight = 64;
  const auto feedAt = [&](float x) {
    plane->Position()->SetPoint(x, 0.0f, 0.0f);
    glPushMatrix();
    glTranslatef(x, 0.0f, 0.0f);
    const Fed fed = Feed(*plane, rci);
    glPopMatrix();
    return fed;
  };
  const double gridArea = feedAt(1.005f).area;
  // About the half of the grid's 31.5-pixel square left of the viewport's edge.
  ASSERT_NEAR(gridArea, 31.5 * 15.5, 31.5);

  plane->SetMeshMode(wmmAutomatic);
  plane->SetMeshPixelsPerQuad(2.0f);
  const Fed fed = feedAt(1.005f);
  // Columns up to 31.7 are visible; the lattice of two cells and its spare step reach 34.
  EXPECT_EQ(plane->RenderMesh().Region(), (TWaterMeshRegion{0, 0, 34, 63}));
  EXPECT_NEAR(fed.area, gridArea, 1e-2);
  const TAffineVector* vertices = plane->RenderMesh().Vertices().List();
  const TIntegerList* strip = plane->RenderMesh().StripIndexLists().front().get();

  // A move within the lattice keeps the mesh; a step sampled again moves no strip.
  plane->RippleAtCell(20, 20);
  plane->SimulationStep();
  feedAt(1.02f);
  EXPECT_EQ(plane->RenderMesh().Vertices().List(), vertices);
  EXPECT_EQ(plane->RenderMesh().StripIndexLists().front().get(), strip);
  // A larger one lays out a new region.
  feedAt(1.25f);
  EXPECT_EQ(plane->RenderMesh().Region(), (TWaterMeshRegion{0, 0, 18, 63}));
}

TEST_F(WaterPlaneDrawing, AnAllBlackMaskDrawsNothing) {
  for (const TGLWaterMeshMode mode : {wmmGrid, wmmFixed}) {
    auto plane = CalmPlane(16);
    plane->SetMeshMode(mode);
    plane->SetMeshResolution(6);
    FillMask(*plane->Mask(), 8, 8, 0xFF000000u);
    const Fed fed = Feed(*plane);
    EXPECT_EQ(fed.polygons, 0) << "mode " << mode;
  }
}

TEST_F(WaterPlaneDrawing, SendsTextureCoordinatesOnlyWhenTextured) {
  auto plane = CalmPlane(16);
  glTexCoord2f(0.625f, 0.25f);  // the current coordinate, used when no array is sent
  plane->SetOptions({wpoTextured});
  Fed fed = Feed(*plane);
  ASSERT_FALSE(fed.texS.empty());
  float lo = 1.0f;
  float hi = 0.0f;
  for (float s : fed.texS) {
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  EXPECT_FLOAT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 15.0f / 16);

  plane->SetOptions({});
  fed = Feed(*plane);
  ASSERT_FALSE(fed.texS.empty());
  for (float s : fed.texS) ASSERT_EQ(s, 0.625f);
  // The arrays themselves are untouched by the option.
  EXPECT_FLOAT_EQ(plane->Grid().TexPoints()[255].S, 15.0f / 16);
}

TEST_F(WaterPlaneDrawing, LeavesTheClientArrayStateAsItFoundIt) {
  auto plane = CalmPlane(16);
  static const GLfloat kOtherTexCoords[8] = {};
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, kOtherTexCoords);
  for (bool textured : {true, false}) {
    plane->SetOptions(textured ? TGLWaterPlaneOptions{wpoTextured} : TGLWaterPlaneOptions{});
    ASSERT_GT(Feed(*plane).polygons, 0);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLvoid* pointer = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, static_cast<const void*>(kOtherTexCoords));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

}  // namespace
