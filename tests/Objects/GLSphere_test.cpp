// The sphere: property defaults and setter rules, the mesh it emits through its display
// list (captured with OpenGL feedback), the caps, inward normals with the inverted
// winding, ray hits and assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MeshEmissionTest.h"
#include "CaseNames.h"
#include "FeedbackCapture.h"
#include "Objects/GLSphere.h"
#include "Core/GLState.h"
#include "SceneTestKit.h"
#include "Base/XOpenGL.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// Drives TGLSphere through its setters and checks it from three sides: the values read back, the
// answers of RayHit and HalfExtents, and the triangles OpenGL feedback returns for it. NewSphere
// makes the spheres, and the smart pointer's deleter hands each to TComponent::Free. The mesh
// tests capture either the geometry emitted directly or the display list drawn by Draw, then cut
// strips and fans out of the flat triangle list by first triangle and triangle count. Those
// offsets rely on the emission order: top cap fan, strips from top to bottom, bottom cap fan. At
// supplies the expected points.
struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};
using TSpherePtr = std::unique_ptr<TGLSphere, TFreeComponent>;

TSpherePtr NewSphere() { return TSpherePtr(new TGLSphere(nullptr)); }

// The sphere's angle properties are in degrees, while std::sin and std::cos take radians.
constexpr double cDeg = 3.14159265358979323846 / 180.0;

// Point of the sphere of radius r at latitude and longitude in degrees.
TAffineVector At(double latitude, double longitude, double r = 1.0) {
  // Latitude 90 is +Y, longitude 0 is +Z and longitude 90 is +X. At(45, 90) therefore gives about
  // (0.707, 0.707, 0).
  const double phi = latitude * cDeg;
  const double theta = longitude * cDeg;
  return {static_cast<float>(r * std::cos(phi) * std::sin(theta)),
          static_cast<float>(r * std::sin(phi)),
          static_cast<float>(r * std::cos(phi) * std::cos(theta))};
}

// The checks are non-fatal, so one bad vertex reports all its wrong components and a loop goes on
// to the next vertex; the label tells them apart.
void ExpectNear3(const TAffineVector& actual, const TAffineVector& expected, float tolerance,
                 const std::string& what) {
  EXPECT_NEAR(actual.X, expected.X, tolerance) << what;
  EXPECT_NEAR(actual.Y, expected.Y, tolerance) << what;
  EXPECT_NEAR(actual.Z, expected.Z, tolerance) << what;
}

// Feedback has no slot for normals, so a capture of kind Normals delivers them as texture
// coordinates. On a TexCoords capture this would return S and T instead.
TAffineVector Normal(const TFeedbackVertex& v) { return {v.TexCoord.X, v.TexCoord.Y, v.TexCoord.Z}; }

// Equality is exact on purpose: a tolerance would also match the close but distinct corners of
// narrow triangles.
bool SamePosition(const TFeedbackVertex& a, const TFeedbackVertex& b) {
  return a.Position.X == b.Position.X && a.Position.Y == b.Position.Y && a.Position.Z == b.Position.Z;
}

// The order of the remaining triangles is kept, which lets ExpectSameTriangles compare two
// filtered lists index by index.
std::vector<TFeedbackTriangle> WithoutDegenerates(const std::vector<TFeedbackTriangle>& tris) {
  std::vector<TFeedbackTriangle> kept;
  for (const auto& t : tris)
    if (!SamePosition(t[0], t[1]) && !SamePosition(t[1], t[2]) && !SamePosition(t[0], t[2]))
      kept.push_back(t);
  return kept;
}

void ExpectSameTriangles(const std::vector<TFeedbackTriangle>& actual,
                         const std::vector<TFeedbackTriangle>& expected) {
  // Stops before the loop could index past the shorter list. A fatal assertion leaves only this
  // helper, so the calling test still runs on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      ExpectNear3(actual[i][k].Position, expected[i][k].Position, 1e-5f,
                  "triangle " + std::to_string(i) + " vertex " + std::to_string(k));
      // Positions may differ by 1e-5, but S and T have to be identical in both captures.
      EXPECT_EQ(actual[i][k].TexCoord.X, expected[i][k].TexCoord.X);
      EXPECT_EQ(actual[i][k].TexCoord.Y, expected[i][k].TexCoord.Y);
    }
}

// ---------------------------------------------------------------------------------------
// Properties

TEST(SphereProperties, Defaults) {
  const TSpherePtr s = NewSphere();
  EXPECT_EQ(s->Radius(), 0.5f);
  EXPECT_EQ(s->Slices(), 16);
  EXPECT_EQ(s->Stacks(), 16);
  EXPECT_EQ(s->Top(), 90);
  EXPECT_EQ(s->Bottom(), -90);
  EXPECT_EQ(s->Start(), 0);
  EXPECT_EQ(s->Stop(), 360);
  EXPECT_EQ(s->TopCap(), ctNone);
  EXPECT_EQ(s->BottomCap(), ctNone);
  EXPECT_EQ(s->Normals(), nsSmooth);
  EXPECT_EQ(s->NormalDirection(), ndOutside);
  const TVector4f e = s->HalfExtents();
  EXPECT_EQ(e.X, 0.5f);
  EXPECT_EQ(e.W, 0.0f);
}

// The test calls set twice on the same sphere, so it has to store a fixed value rather than step
// from the current one.
struct TSetterCase {
  const char* name;
  std::function<void(TGLSphere&)> set;  // sets a value different from the default
};

// Each setter marks the structure changed for a new value and does nothing for the
// current one.
TEST(SphereProperties, SettersMarkStructureChangedOnlyForNewValues) {
  // A value equal to the default would fail the first expectation. Start 10 and Stop 300 also keep
  // Start below Stop against the other's default, so neither call is refused.
  const std::vector<TSetterCase> cases = {
      {"Radius", [](TGLSphere& s) { s.SetRadius(2.0f); }},
      {"Slices", [](TGLSphere& s) { s.SetSlices(5); }},
      {"Stacks", [](TGLSphere& s) { s.SetStacks(5); }},
      {"Top", [](TGLSphere& s) { s.SetTop(45); }},
      {"Bottom", [](TGLSphere& s) { s.SetBottom(-45); }},
      {"Start", [](TGLSphere& s) { s.SetStart(10); }},
      {"Stop", [](TGLSphere& s) { s.SetStop(300); }},
      {"TopCap", [](TGLSphere& s) { s.SetTopCap(ctFlat); }},
      {"BottomCap", [](TGLSphere& s) { s.SetBottomCap(ctCenter); }},
      {"Normals", [](TGLSphere& s) { s.SetNormals(nsFlat); }},
      {"NormalDirection", [](TGLSphere& s) { s.SetNormalDirection(ndInside); }},
  };
  for (const auto& c : cases) {
    const TSpherePtr s = NewSphere();
    // Clearing the flag first means that the one seen after the call can only come from the
    // setter.
    s->ClearStructureFlag();
    c.set(*s);
    EXPECT_TRUE(s->PendingChanges().Contains(ckStructure)) << c.name;
    s->ClearStructureFlag();
    c.set(*s);
    EXPECT_FALSE(s->PendingChanges().Contains(ckStructure)) << c.name << " set to its value again";
  }
}

TEST(SphereProperties, SlicesAndStacksOfZeroOrLessBecomeOne) {
  for (int value : {0, -7}) {
    const TSpherePtr s = NewSphere();
    s->SetSlices(value);
    s->SetStacks(value);
    EXPECT_EQ(s->Slices(), 1) << value;
    EXPECT_EQ(s->Stacks(), 1) << value;
  }
}

TEST(SphereProperties, InvertedLongitudeRangeIsRefusedAndKeepsTheValue) {
  const TSpherePtr s = NewSphere();
  // Lowering Stop to 180 makes 200 an inverted limit although it lies within 0 to 360, so the
  // order of the limits is tested here and not their range.
  s->SetStop(180);
  s->ClearStructureFlag();
  // EXPECT_THROW would check only the type; the exception is caught by hand so that its message
  // can be examined.
  try {
    s->SetStart(200);
    FAIL() << "Start above Stop was accepted";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Assertion failure"), std::string::npos) << e.what();
    // The match ends before the line number, so edits that move the assertion within its source do
    // not break the test.
    EXPECT_NE(std::string(e.what()).find("(Source/Objects/GLSphere, line "), std::string::npos) << e.what();
  }
  EXPECT_EQ(s->Start(), 0);
  // Tests the same rule from the other side: with Start at 100, a Stop of 50 is in range but
  // inverted.
  s->SetStart(100);
  EXPECT_THROW(s->SetStop(50), EAssertionFailed);
  EXPECT_EQ(s->Stop(), 180);
  s->SetStop(100);  // equal limits are a valid (empty) sector
  EXPECT_EQ(s->Stop(), 100);
}

TEST(SphereProperties, AngleLimitsOutsideTheirRangeAreRefused) {
  const TSpherePtr s = NewSphere();
  // Each value lies one degree beyond its limit. These raise ERangeError, unlike the
  // EAssertionFailed of an inverted longitude range.
  EXPECT_THROW(s->SetTop(91), ERangeError);
  EXPECT_THROW(s->SetBottom(-91), ERangeError);
  EXPECT_THROW(s->SetStart(-1), ERangeError);
  EXPECT_THROW(s->SetStop(361), ERangeError);
  EXPECT_EQ(s->Top(), 90);
  EXPECT_EQ(s->Bottom(), -90);
  EXPECT_EQ(s->Start(), 0);
  EXPECT_EQ(s->Stop(), 360);
  // The latitudes are not checked against each other as Start and Stop are: Top ends at -90 and
  // Bottom at 90, and both are kept.
  s->SetTop(-90);
  s->SetBottom(90);
  EXPECT_EQ(s->Top(), -90);
  EXPECT_EQ(s->Bottom(), 90);
}

TEST(SphereProperties, AssignCopiesTheShapeButNotTheCaps) {
  const TSpherePtr source = NewSphere();
  source->SetRadius(3.0f);
  source->SetSlices(7);
  source->SetStacks(5);
  source->SetTop(60);
  source->SetBottom(-30);
  source->SetStop(270);
  source->SetStart(20);
  // Both caps differ from the default ctNone, so finding ctNone on the copy proves that Assign
  // passed them over.
  source->SetTopCap(ctFlat);
  source->SetBottomCap(ctCenter);
  source->SetNormals(nsNone);
  source->SetNormalDirection(ndInside);
  const TSpherePtr copy = NewSphere();
  copy->Assign(source.get());
  EXPECT_EQ(copy->Radius(), 3.0f);
  EXPECT_EQ(copy->Slices(), 7);
  EXPECT_EQ(copy->Stacks(), 5);
  EXPECT_EQ(copy->Top(), 60);
  EXPECT_EQ(copy->Bottom(), -30);
  EXPECT_EQ(copy->Start(), 20);
  EXPECT_EQ(copy->Stop(), 270);
  EXPECT_EQ(copy->TopCap(), ctNone);
  EXPECT_EQ(copy->BottomCap(), ctNone);
  EXPECT_EQ(copy->Normals(), nsNone);
  EXPECT_EQ(copy->NormalDirection(), ndInside);
}

// ---------------------------------------------------------------------------------------
// Ray hits and extents

class SphereRayHit : public ::testing::Test {
protected:
  // Radius 1 under a scale of 2 gives a world radius of 2 around (10, 0, 0), so the sphere spans X
  // from 8 to 12.
  void SetUp() override {
    sphere->SetRadius(1.0f);
    sphere->Position()->SetPoint(10.0f, 0.0f, 0.0f);
    sphere->Scale()->SetVector(2.0f, 2.0f, 2.0f);
  }
  TSpherePtr sphere = NewSphere();
};

TEST_F(SphereRayHit, HitsTheScaledSphereWithAnUnnormalisedWorldNormal) {
  TVector4f hit;
  TVector4f normal;
  // W is 1 for the start point and 0 for the direction. Going along +X from the origin, the ray
  // first meets the surface at 10 - 2 = 8.
  ASSERT_TRUE(sphere->RayHit({0, 0, 0, 1}, {1, 0, 0, 0}, &hit, &normal));
  EXPECT_NEAR(hit.X, 8.0f, 1e-5f);
  EXPECT_NEAR(hit.Y, 0.0f, 1e-5f);
  EXPECT_NEAR(hit.W, 1.0f, 1e-6f);
  // The local hit (-1, 0, 0) taken as a direction into the world: scaled by 2.
  EXPECT_NEAR(normal.X, -2.0f, 1e-5f);
  EXPECT_NEAR(normal.Y, 0.0f, 1e-5f);
  EXPECT_NEAR(normal.W, 0.0f, 1e-6f);
}

TEST_F(SphereRayHit, FromInsideGivesTheExitPoint) {
  TVector4f hit;
  // The start is the sphere's centre, so one crossing lies behind it and the one ahead, at Y = 2,
  // is reported. The normal argument may be left out.
  ASSERT_TRUE(sphere->RayHit({10, 0, 0, 1}, {0, 1, 0, 0}, &hit));
  EXPECT_NEAR(hit.X, 10.0f, 1e-5f);
  EXPECT_NEAR(hit.Y, 2.0f, 1e-5f);
}

TEST_F(SphereRayHit, MissLeavesTheOutputsUntouched) {
  // No hit on this sphere could produce sevens, so any write to the outputs would show.
  TVector4f hit{7, 7, 7, 7};
  TVector4f normal{7, 7, 7, 7};
  // This ray passes 10 units from the centre, well beyond the world radius of 2.
  EXPECT_FALSE(sphere->RayHit({0, 0, 0, 1}, {0, 1, 0, 0}, &hit, &normal));
  EXPECT_FALSE(sphere->RayHit({0, 0, 0, 1}, {-1, 0, 0, 0}, &hit, &normal));  // behind
  EXPECT_EQ(hit.X, 7.0f);
  EXPECT_EQ(normal.X, 7.0f);
}

TEST(SphereExtents, NegativeRadiusGivesPositiveHalfExtents) {
  const TSpherePtr s = NewSphere();
  s->SetRadius(-3.0f);
  const TVector4f e = s->HalfExtents();
  EXPECT_EQ(e.X, 3.0f);
  EXPECT_EQ(e.Y, 3.0f);
  EXPECT_EQ(e.Z, 3.0f);
  EXPECT_EQ(e.W, 0.0f);
}

// ---------------------------------------------------------------------------------------
// Emitted mesh

class SphereMesh : public MeshEmissionTest {
protected:
  // The sphere's geometry, emitted directly in feedback mode.
  std::vector<TFeedbackTriangle> Capture(TGLSphere& s, TCaptureKind kind = TCaptureKind::TexCoords,
                                         float halfSize = 2.0f) {
    // Feedback returns only what survives clipping, so halfSize has to exceed the sphere's radius:
    // the default 2 holds radius 1, and a sphere of radius 50 needs a larger value such as 60.
    return CaptureEmitted(s, halfSize, kind);
  }
  // The sphere drawn by the traversal, from its display list.
  std::vector<TFeedbackTriangle> CaptureDraw(TGLSphere& s) {
    // The half size matches Capture's default, so the positions of a drawn and a directly emitted
    // mesh can be compared.
    const TFeedbackCapture capture(2.0f, gl.Width(), gl.Height());
    return capture.Capture([&] { s.Draw(rci); });
  }
};

TEST_F(SphereMesh, DefaultSphereIsSixteenStripsOfSeventeenPairs) {
  const TSpherePtr s = NewSphere();
  const auto tris = Capture(*s);
  ASSERT_EQ(tris.size(), 16u * 32u);  // 34 vertices per strip, no fans

  // A strip of n triangles has n + 2 vertices, here 32 and 34. Even indices lie on the upper
  // latitude and odd ones on the lower, so pair j is vertices 2j and 2j + 1.
  const auto first = StripVertices(tris, 0, 32);
  ASSERT_EQ(first.size(), 34u);
  // The top pole, scaled by the radius, with S = 0 at Start and T = 1 at Top.
  ExpectNear3(first[0].Position, {0.0f, 0.5f, 0.0f}, 1e-5f, "top pole");
  EXPECT_NEAR(first[0].TexCoord.X, 0.0f, 1e-6f);
  EXPECT_NEAR(first[0].TexCoord.Y, 1.0f, 1e-6f);
  ExpectNear3(first[1].Position, At(90.0 - 11.25, 0.0, 0.5), 1e-5f, "first lower vertex");
  EXPECT_NEAR(first[1].TexCoord.Y, 15.0f / 16.0f, 1e-6f);
  // The pair at longitude 90 degrees, and the seam emitted again at the end of the strip.
  ExpectNear3(first[9].Position, At(90.0 - 11.25, 90.0, 0.5), 1e-5f, "lower vertex at 90 deg");
  // Sixteen slices step 22.5 degrees, so pair 4 (vertices 8 and 9) lies at 90 degrees, and S = 90
  // / 360 = 0.25.
  EXPECT_NEAR(first[9].TexCoord.X, 0.25f, 1e-6f);
  ExpectNear3(first[33].Position, first[1].Position, 1e-5f, "seam");
  // The seam shares its position with the first pair but needs S = 1 where that has 0, so the
  // first pair could not be reused.
  EXPECT_NEAR(first[33].TexCoord.X, 1.0f, 1e-6f);

  const auto last = StripVertices(tris, 15 * 32, 32);
  ExpectNear3(last.back().Position, {0.0f, -0.5f, 0.0f}, 1e-5f, "bottom pole");
  EXPECT_NEAR(last.back().TexCoord.X, 1.0f, 1e-6f);
  EXPECT_NEAR(last.back().TexCoord.Y, 0.0f, 1e-6f);
}

TEST_F(SphereMesh, BodyNormalsAreTheUnitSpherePoints) {
  const TSpherePtr s = NewSphere();
  s->SetSlices(4);
  s->SetStacks(4);
  // The mesh is drawn under glScalef(Radius): OpenGL sees the normals divided by it.
  const auto tris = Capture(*s, TCaptureKind::Normals);
  ASSERT_EQ(tris.size(), 4u * 8u);
  const auto strip = StripVertices(tris, 8, 8);  // latitudes 45 .. 0
  for (int j = 0; j <= 4; ++j) {
    // The default radius of 0.5 scales the unit normals by 1 / 0.5, hence the expected length of
    // 2.
    ExpectNear3(Normal(strip[2 * j]), At(45.0, 90.0 * j, 2.0), 1e-5f, "upper " + std::to_string(j));
    ExpectNear3(Normal(strip[2 * j + 1]), At(0.0, 90.0 * j, 2.0), 1e-5f, "lower " + std::to_string(j));
  }
}

TEST_F(SphereMesh, DemoSkySphereStepsFortyByTwentyDegrees) {
  const TSpherePtr s = NewSphere();
  s->SetRadius(50.0f);
  s->SetSlices(9);
  s->SetStacks(9);
  const auto tris = Capture(*s, TCaptureKind::TexCoords, 60.0f);
  ASSERT_EQ(tris.size(), 9u * 18u);
  // Nine stacks step 20 degrees, so strip 4 starts at 90 - 4 * 20 = 10. Ten pairs make 18
  // triangles per strip.
  const auto strip = StripVertices(tris, 4 * 18, 18);  // latitudes 10 .. -10
  ASSERT_EQ(strip.size(), 20u);
  for (int j = 0; j <= 9; ++j) {
    // The tolerance grows with the mesh: 2e-3 on a radius of 50 is 4e-5 of the radius.
    ExpectNear3(strip[2 * j].Position, At(10.0, 40.0 * j, 50.0), 2e-3f, "upper " + std::to_string(j));
    ExpectNear3(strip[2 * j + 1].Position, At(-10.0, 40.0 * j, 50.0), 2e-3f,
                "lower " + std::to_string(j));
  }
}

TEST_F(SphereMesh, OneSliceSpansStartToStop) {
  const TSpherePtr s = NewSphere();
  s->SetRadius(1.0f);
  // Zero is stored as one slice, so a single step covers the full 360 degrees and both pairs of a
  // strip fall on the same longitude.
  s->SetSlices(0);
  s->SetStacks(2);
  const auto tris = Capture(*s);
  ASSERT_EQ(tris.size(), 2u * 2u);  // two pairs per strip
  const auto strip = StripVertices(tris, 2, 2);
  ASSERT_EQ(strip.size(), 4u);
  ExpectNear3(strip[0].Position, {0.0f, 0.0f, 1.0f}, 1e-5f, "longitude 0 on the equator");
  ExpectNear3(strip[2].Position, strip[0].Position, 1e-5f, "longitude 360");
  EXPECT_NEAR(strip[2].TexCoord.X, 1.0f, 1e-6f);
}

// fanTriangles is the total of both caps; with the test's 6 slices, each emitted fan adds 6.
struct TCapCase {
  const char* name;
  int top, bottom;
  TCapType topCap, bottomCap;
  std::size_t fanTriangles;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const TCapCase& c, std::ostream* os) { *os << c.name; }

// SphereMesh already derives from the test base class, so the parameter comes in through
// WithParamInterface.
class SphereCaps : public SphereMesh, public ::testing::WithParamInterface<TCapCase> {};

TEST_P(SphereCaps, FansOnlyAtCutLatitudes) {
  const TCapCase& c = GetParam();
  const TSpherePtr s = NewSphere();
  s->SetSlices(6);
  s->SetStacks(3);
  s->SetTop(c.top);
  s->SetBottom(c.bottom);
  s->SetTopCap(c.topCap);
  s->SetBottomCap(c.bottomCap);
  // Three stacks of 6 slices give 3 * 12 = 36 strip triangles. BandBothCaps expects 36 + 12 = 48,
  // while the full sphere stays at 36 because its caps sit at the poles, where nothing is cut.
  EXPECT_EQ(Capture(*s).size(), 3u * 12u + c.fanTriangles);
}

INSTANTIATE_TEST_SUITE_P(
    Caps, SphereCaps,
    ::testing::Values(TCapCase{"FullSphereFlatCaps", 90, -90, ctFlat, ctFlat, 0},
                      TCapCase{"BandWithoutCaps", 45, -45, ctNone, ctNone, 0},
                      TCapCase{"BandFlatTop", 45, -45, ctFlat, ctNone, 6},
                      TCapCase{"BandCentreBottom", 45, -45, ctNone, ctCenter, 6},
                      TCapCase{"BandBothCaps", 45, -45, ctCenter, ctFlat, 12}),
    PrintedCaseName());

TEST_F(SphereMesh, FlatBottomCapOfHemisphere) {
  for (TNormalDirection direction : {ndOutside, ndInside}) {
    const TSpherePtr s = NewSphere();
    s->SetRadius(1.0f);
    s->SetSlices(8);
    s->SetStacks(4);
    s->SetBottom(0);
    s->SetBottomCap(ctFlat);
    s->SetNormalDirection(direction);
    // Outside normals leave the hemisphere through the cut and point down; inside normals point up
    // into it.
    const float up = direction == ndInside ? 1.0f : -1.0f;
    const std::string name = direction == ndInside ? "inside" : "outside";
    for (TCaptureKind kind : {TCaptureKind::TexCoords, TCaptureKind::Normals}) {
      const auto tris = Capture(*s, kind);
      ASSERT_EQ(tris.size(), 4u * 16u + 8u) << name;
      // The bottom fan follows the 4 * 16 = 64 strip triangles. Its 8 triangles need the centre
      // and 9 rim points, since the rim is emitted at both 360 and 0 degrees.
      const auto fan = FanVertices(tris, 64, 8);
      ASSERT_EQ(fan.size(), 10u);
      for (std::size_t k = 0; k < fan.size(); ++k) {
        EXPECT_NEAR(fan[k].Position.Y, 0.0f, 1e-5f) << name << " vertex " << k;
        if (kind == TCaptureKind::Normals)
          ExpectNear3(Normal(fan[k]), {0.0f, up, 0.0f}, 1e-6f, name + " normal " + std::to_string(k));
      }
      if (kind == TCaptureKind::TexCoords) {
        // Centre, then the rim from Stop back to Start.
        EXPECT_NEAR(fan[0].TexCoord.X, 0.5f, 1e-6f);
        EXPECT_NEAR(fan[0].TexCoord.Y, 0.5f, 1e-6f);
        ExpectNear3(fan[1].Position, {0.0f, 0.0f, 1.0f}, 1e-5f, "rim at 360 deg");
        EXPECT_NEAR(fan[1].TexCoord.X, 0.5f, 1e-5f);
        EXPECT_NEAR(fan[1].TexCoord.Y, 1.0f, 1e-5f);
        // Two steps of 45 degrees back from 360.
        ExpectNear3(fan[3].Position, At(0.0, 270.0), 1e-5f, "rim at 270 deg");
      }
    }
  }
}

TEST_F(SphereMesh, CentreTopCapIsAConeWithUnnormalisedNormals) {
  const TSpherePtr s = NewSphere();
  // With radius 1 the scale leaves the normals unchanged, so the lengths checked below are those
  // emitted.
  s->SetRadius(1.0f);
  s->SetSlices(4);
  s->SetStacks(2);
  s->SetTop(45);
  s->SetTopCap(ctCenter);
  const auto tris = Capture(*s);
  ASSERT_EQ(tris.size(), 4u + 2u * 8u);
  const auto fan = FanVertices(tris, 0, 4);
  ExpectNear3(fan[0].Position, {0.0f, 0.0f, 0.0f}, 1e-5f, "centre");
  ExpectNear3(fan[1].Position, At(45.0, 0.0), 1e-5f, "rim at 0 deg");
  ExpectNear3(fan[2].Position, At(45.0, 90.0), 1e-5f, "rim at 90 deg");
  // Cap texture coordinates depend on longitude alone: S = 0.5 + sin / 2 reaches 1 at 90 degrees
  // although the rim's X is only 0.707.
  EXPECT_NEAR(fan[2].TexCoord.X, 1.0f, 1e-5f);
  EXPECT_NEAR(fan[2].TexCoord.Y, 0.5f, 1e-5f);

  // One capture carries either texture coordinates or normals, so the normals need a second one.
  const auto normals = FanVertices(Capture(*s, TCaptureKind::Normals), 0, 4);
  ExpectNear3(Normal(normals[0]), {0.0f, 1.0f, 0.0f}, 1e-6f, "centre normal");
  // (0, 1, 0) without its component along the rim point (0, .707, .707).
  ExpectNear3(Normal(normals[1]), {0.0f, 0.5f, -0.5f}, 1e-5f, "rim normal at 0 deg");
  // The rim point is (0.707, 0.707, 0); taking 0.707 times it from (0, 1, 0) leaves (-0.5, 0.5,
  // 0), of length 0.707.
  ExpectNear3(Normal(normals[2]), {-0.5f, 0.5f, 0.0f}, 1e-5f, "rim normal at 90 deg");
}

TEST_F(SphereMesh, InsideNormalsPointInwardsAndTheWindingIsInvertedDuringTheDraw) {
  const auto visibleDepths = [&](TNormalDirection direction) {
    const TSpherePtr s = NewSphere();
    s->SetRadius(1.0f);
    // Eight slices put meridians at 90 and 270 degrees, so no triangle crosses from the near half
    // to the far one and the sign of its depth is clear.
    s->SetSlices(8);
    s->SetStacks(4);
    s->SetNormalDirection(direction);
    // Back faces culled, seen from +Z: only triangles facing the viewer come back.
    states.EnableState(gsCullFace);
    glCullFace(GL_BACK);
    const auto tris = Capture(*s);
    // Culling has to be off again before later captures, such as the normals below, which expect
    // both halves of the sphere.
    states.DisableState(gsCullFace);
    std::vector<float> depths;
    // Only the sign matters, so the three depths are summed without averaging.
    for (const auto& t : tris) depths.push_back(t[0].Position.Z + t[1].Position.Z + t[2].Position.Z);
    return depths;
  };
  const auto outside = visibleDepths(ndOutside);
  const auto inside = visibleDepths(ndInside);
  ASSERT_FALSE(outside.empty());
  ASSERT_FALSE(inside.empty());
  for (float z : outside) EXPECT_GT(z, 0.0f) << "outside: only the near half faces the viewer";
  for (float z : inside) EXPECT_LT(z, 0.0f) << "inside: only the far half faces the viewer";

  GLint frontFace = 0;
  // Asks OpenGL itself rather than the state cache, so the check covers the winding really in
  // force.
  glGetIntegerv(GL_FRONT_FACE, &frontFace);
  EXPECT_EQ(frontFace, GL_CCW) << "winding restored after the draw";

  const TSpherePtr s = NewSphere();
  s->SetRadius(1.0f);
  s->SetSlices(4);
  s->SetStacks(4);
  s->SetNormalDirection(ndInside);
  const auto strip = StripVertices(Capture(*s, TCaptureKind::Normals), 8, 8);
  for (int j = 0; j <= 4; ++j) {
    const TAffineVector p = At(45.0, 90.0 * j);
    // Even entries still hold the upper ring at the same longitudes: the vertex order stays as for
    // outside normals and only the normals change sign.
    ExpectNear3(Normal(strip[2 * j]), {-p.X, -p.Y, -p.Z}, 1e-5f, "inside " + std::to_string(j));
  }
}

// The display list holds what the sphere emits, and is compiled again after a change.
// Mesa joins consecutive strips of a list with degenerate triangles, so triangles with a
// repeated vertex are left out of the comparison; and its feedback of a list that mixes
// fans and strips returns only the fans, so the spheres here have no caps.
TEST_F(SphereMesh, DrawReplaysTheEmittedMeshUntilTheStructureChanges) {
  const TSpherePtr s = NewSphere();
  s->SetSlices(6);
  s->SetStacks(4);
  const auto drawn = WithoutDegenerates(CaptureDraw(*s));
  // The draw above has compiled the list and cleared the structure flag, so the second CaptureDraw
  // below replays it unchanged.
  EXPECT_NE(s->DisplayList(), nullptr);
  EXPECT_FALSE(s->PendingChanges().Contains(ckStructure));
  ExpectSameTriangles(drawn, WithoutDegenerates(Capture(*s)));
  ExpectSameTriangles(WithoutDegenerates(CaptureDraw(*s)), drawn);

  // Either setter marks the structure changed; a stale list would still show 6 slices from the top
  // pole down and fail the comparison with the fresh capture.
  s->SetSlices(5);
  s->SetTop(30);
  const auto changed = WithoutDegenerates(CaptureDraw(*s));
  ExpectSameTriangles(changed, WithoutDegenerates(Capture(*s)));
  // Four strips of 10 triangles lose 5 at the bottom pole, leaving 35. The top is cut at 30
  // degrees, so no triangle collapses there.
  EXPECT_EQ(changed.size(), 4u * 10u - 5u);  // less those with two vertices at the bottom pole
}

}  // namespace
