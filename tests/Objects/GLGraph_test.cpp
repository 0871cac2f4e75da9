// The sampling scale and the height field: scale rules and signals, which samples the
// height source is asked for, the strips, normals, colours and texture coordinates the
// field emits (captured with OpenGL feedback), its OpenGL state handling and its guards
// against grids that cannot be sampled.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MeshEmissionTest.h"
#include "CaseNames.h"
#include "FeedbackCapture.h"
#include "Objects/GLGraph.h"
#include "Materials/GLMaterial.h"
#include "Core/GLState.h"
#include "SceneTestKit.h"
#include "Base/XOpenGL.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// Hands the component to TComponent::Free where unique_ptr would otherwise use delete. unique_ptr
// skips its deleter for a null pointer, so the call only happens with a real component.
struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};
using TFieldPtr = std::unique_ptr<TGLHeightField, TFreeComponent>;

// The caller owns the field. Pointers and references taken from it, such as its sampling scales,
// must not be used after the pointer goes out of scope.
TFieldPtr NewField() { return TFieldPtr(new TGLHeightField(nullptr)); }

// With min not above max, the limits arrive unchanged: SetMax may pull the old Min down, SetMin
// then sets the wanted one and leaves Max alone. With min above max, Max would end up equal to
// min.
void SetScale(TGLSamplingScale& s, float min, float max, float step, float origin = 0.0f) {
  s.SetMax(max);
  s.SetMin(min);
  s.SetStep(step);
  s.SetOrigin(origin);
}

struct TCall {
  float x, y;
};

// ---------------------------------------------------------------------------------------
// Sampling scale

struct TFirstSampleCase {
  float origin, min, max, step;
  // The lowest point Origin + k * Step that is not below Min. With origin 1, Min 4 and step 2 the
  // points are 1, 3, 5, so 5 is expected.
  float first;
  // An estimate for sizing, not the exact number of samples. The rows fit (Max - Min) / Step + 0.5
  // rounded half to even: 126 / 2 gives 63.5 and so 64, while 128 / 2 gives 64.5 and also 64.
  int bound;
};

TEST(SamplingScale, FirstSampleAndCountBound) {
  const TFirstSampleCase cases[] = {
      {0.0f, -63.0f, 63.0f, 2.0f, -62.0f, 64},  // the demo's floor
      {0.0f, -64.0f, 64.0f, 2.0f, -64.0f, 64},
      {0.0f, 4.0f, 10.0f, 2.0f, 4.0f, 4},  // 3.5 rounds to even
      {1.0f, 4.0f, 10.0f, 2.0f, 5.0f, 4},
      {10.0f, 4.0f, 10.0f, 4.0f, 6.0f, 2},  // origin above Min: grid points below it count
      {3.0f, 3.0f, 4.0f, 0.5f, 3.0f, 2},    // origin = Min: Min itself
      {0.0f, 0.0f, 1.0f, 0.1f, 0.0f, 10},
  };
  const auto field = NewField();
  TGLSamplingScale& s = *field->XSamplingScale();
  for (const auto& c : cases) {
    SetScale(s, c.min, c.max, c.step, c.origin);
    EXPECT_NEAR(s.FirstSample(), c.first, 1e-5f) << c.origin << " " << c.min << " " << c.step;
    EXPECT_EQ(s.SampleCountBound(), c.bound) << c.min << " .. " << c.max << " step " << c.step;
  }
}

// The checks share one scale and build on each other: each limit set here meets the limits left by
// the lines before it, so their order matters.
TEST(SamplingScale, SettersKeepMinNotAboveMaxAndStepPositive) {
  const auto field = NewField();
  TGLSamplingScale& s = *field->XSamplingScale();
  EXPECT_EQ(s.Min(), 0.0f);
  EXPECT_EQ(s.Max(), 0.0f);
  EXPECT_EQ(s.Origin(), 0.0f);
  EXPECT_EQ(s.Step(), 0.1f);
  EXPECT_FALSE(s.HasRange());

  s.SetMax(3.0f);
  EXPECT_TRUE(s.HasRange());
  // Max was 3, so it is raised to 5. Equal limits do not count as a range, which the HasRange
  // check below relies on.
  s.SetMin(5.0f);  // Max follows
  EXPECT_EQ(s.Max(), 5.0f);
  EXPECT_FALSE(s.HasRange());
  s.SetMax(-1.0f);  // Min follows
  EXPECT_EQ(s.Min(), -1.0f);
  s.SetMin(-2.0f);  // Max stays
  EXPECT_EQ(s.Max(), -1.0f);
  s.SetMin(std::numeric_limits<float>::quiet_NaN());  // Max is not >= NaN: it follows
  EXPECT_TRUE(std::isnan(s.Max()));

  for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    // Puts a valid step back first, so that the 1.0 seen afterwards must come from the rejected
    // value and not from the previous round of the loop.
    s.SetStep(0.5f);
    s.SetStep(bad);
    EXPECT_EQ(s.Step(), 1.0f) << bad;
  }
}

TEST(SamplingScale, EverySetterAndAssignSignalOnce) {
  const auto field = NewField();
  TGLSamplingScale& s = *field->XSamplingScale();
  int changes = 0;
  s.SetOnChanged([&](TObject*) { ++changes; });
  s.SetMin(0.0f);  // the current value signals too
  s.SetMax(2.0f);
  s.SetOrigin(0.0f);
  // The step is replaced by 1 here, yet the call still counts as one signal, like the two setters
  // that repeat the current value.
  s.SetStep(-1.0f);
  EXPECT_EQ(changes, 4);

  TGLSamplingScale source(nullptr);
  source.SetMax(9.0f);
  source.SetMin(-3.0f);
  source.SetOrigin(1.5f);
  source.SetStep(0.25f);
  // Starts a fresh count, so that the single signal expected from Assign is seen on its own even
  // though four values change.
  changes = 0;
  s.Assign(&source);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(s.Min(), -3.0f);
  EXPECT_EQ(s.Max(), 9.0f);
  EXPECT_EQ(s.Origin(), 1.5f);
  EXPECT_EQ(s.Step(), 0.25f);

  // Coordinates are not a sampling scale, so Assign has to refuse them with an exception.
  TGLCoordinates other(nullptr);
  EXPECT_THROW(s.Assign(&other), EConvertError);
}

// ---------------------------------------------------------------------------------------
// Height field properties

TEST(HeightFieldProperties, DefaultsAndStructureChanges) {
  const auto field = NewField();
  EXPECT_EQ(field->ColorMode(), hfcmNone);
  EXPECT_TRUE(field->Options() == THeightFieldOptions{hfoTwoSided});
  EXPECT_EQ(field->EmittedTriangles(), 0);

  // Clears the structure flag, runs one change and tells whether that change raised the flag
  // again. Without the clearing, a flag left by an earlier change would make each later check
  // pass.
  const auto marks = [&](const std::function<void()>& change) {
    field->ClearStructureFlag();
    change();
    return field->PendingChanges().Contains(ckStructure);
  };
  EXPECT_TRUE(marks([&] { field->XSamplingScale()->SetStep(0.5f); }));
  EXPECT_TRUE(marks([&] { field->YSamplingScale()->SetMin(0.0f); }));
  EXPECT_TRUE(marks([&] { field->SetOptions({hfoTextureCoordinates}); }));
  // Repeats the options set just before: an equal value must not raise the flag. The colour mode
  // is checked in the same way below, whereas the handler setters raise it even for null over
  // null.
  EXPECT_FALSE(marks([&] { field->SetOptions({hfoTextureCoordinates}); }));
  EXPECT_TRUE(marks([&] { field->SetColorMode(hfcmDiffuse); }));
  EXPECT_FALSE(marks([&] { field->SetColorMode(hfcmDiffuse); }));
  EXPECT_TRUE(marks([&] { field->SetOnGetHeight(nullptr); }));  // always
  EXPECT_TRUE(marks([&] { field->SetOnGetHeight2(nullptr); }));
  TGLSamplingScale scale(nullptr);
  scale.SetMax(4.0f);
  EXPECT_TRUE(marks([&] { field->SetXSamplingScale(scale); }));
  EXPECT_EQ(field->XSamplingScale()->Max(), 4.0f);
}

TEST(HeightFieldProperties, AssignCopiesScalesHandlerOptionsAndColourModeOnly) {
  const auto source = NewField();
  SetScale(*source->XSamplingScale(), -1.0f, 1.0f, 0.5f);
  SetScale(*source->YSamplingScale(), -2.0f, 2.0f, 0.25f);
  int calls = 0;
  source->SetOnGetHeight([&](float, float, float& z, TVector4f&, TTexPoint&) {
    ++calls;
    z = 0.0f;
  });
  // Set only to show that Assign leaves it behind: the copy is expected to have the first handler
  // but not this one.
  source->SetOnGetHeight2([](TObject*, float, float, float&, TVector4f&, TTexPoint&) {});
  source->SetOptions({hfoTextureCoordinates});
  source->SetColorMode(hfcmEmission);
  // Moves the source away from the origin, so that a copied position would show up as 5 instead of
  // 0.
  source->Position()->SetPoint(5.0f, 0.0f, 0.0f);

  const auto copy = NewField();
  copy->Assign(source.get());
  EXPECT_EQ(copy->XSamplingScale()->Step(), 0.5f);
  EXPECT_EQ(copy->YSamplingScale()->Min(), -2.0f);
  EXPECT_TRUE(copy->Options() == THeightFieldOptions{hfoTextureCoordinates});
  EXPECT_EQ(copy->ColorMode(), hfcmEmission);
  ASSERT_TRUE(static_cast<bool>(copy->OnGetHeight()));
  EXPECT_FALSE(static_cast<bool>(copy->OnGetHeight2()));
  EXPECT_EQ(copy->Position()->X(), 0.0f) << "the scene-object part is not copied";
}

TEST(HeightFieldProperties, DefaultSurface) {
  float z = 0.0f;
  TVector4f color;
  // Values the default surface would hardly produce itself, so an overwritten texture point is
  // noticed.
  TTexPoint tex{3.0f, 4.0f};
  TGLHeightField::DefaultHeight(0.0f, 0.0f, z, color, tex);
  EXPECT_EQ(z, 0.5f);
  EXPECT_EQ(color.X, 0.8f);
  EXPECT_EQ(color.W, 1.0f);
  EXPECT_EQ(tex.S, 3.0f) << "texPoint is left as preset";
  // Here q = x * x + y * y = 0.36 + 0.64 = 1, and the height is cos(12) / 14.56, about 0.058. The
  // check has a tolerance because 0.6 and 0.8 are not exact in binary.
  TGLHeightField::DefaultHeight(0.6f, 0.8f, z, color, tex);  // q = 1
  EXPECT_NEAR(z, std::cos(12.0) / (7.28 * 2.0), 1e-6);
}

// ---------------------------------------------------------------------------------------
// Emission

class HeightFieldMesh : public MeshEmissionTest {
protected:
  // The field's geometry emitted directly, in feedback mode.
  std::vector<TFeedbackTriangle> Capture(TGLHeightField& f, TCaptureKind kind = TCaptureKind::TexCoords,
                                         float halfSize = 100.0f) {
    return CaptureEmitted(f, halfSize, kind);
  }
  // A handler that records every sample it is asked for and sets z = 0.
  void Record(TGLHeightField& f) {
    // The handler captures the fixture, so it may only run while the fixture is alive. Tests keep
    // their fields in local variables, which are freed before the fixture is.
    f.SetOnGetHeight([this](float x, float y, float& z, TVector4f&, TTexPoint& tex) {
      calls.push_back({x, y});
      // The field must preset the texture point to the sample's own x and y before it calls the
      // handler. Exact comparison is right, as the same floats are expected.
      if (tex.S != x || tex.T != y) ++texPointsNotPreset;
      z = 0.0f;
    });
  }

  // Grows over all captures of a test. A test that counts the calls of a second grid has to clear
  // it first.
  std::vector<TCall> calls;
  int texPointsNotPreset = 0;
};

struct TGridCase {
  const char* name;
  float xMin, xMax, xStep, yMin, yMax, yStep;
  int columns, rows;
  TCall first, last;
};
// GoogleTest finds this overload through the parameter's type and prints the name instead of the
// raw bytes, so it must stay in the same namespace as TGridCase.
void PrintTo(const TGridCase& c, std::ostream* os) { *os << c.name; }

class HeightFieldGrid : public HeightFieldMesh, public ::testing::WithParamInterface<TGridCase> {};

// Columns stop before X.Max, rows include Y.Max; every sample is asked for once, row by
// row, and one strip joins each pair of neighbouring rows.
TEST_P(HeightFieldGrid, SamplesEachPointOnceAndJoinsTheRows) {
  const TGridCase& c = GetParam();
  const auto f = NewField();
  SetScale(*f->XSamplingScale(), c.xMin, c.xMax, c.xStep);
  SetScale(*f->YSamplingScale(), c.yMin, c.yMax, c.yStep);
  Record(*f);
  const auto tris = Capture(*f);

  // Stops the test on a wrong count, because the lines below read the first, second and last call
  // and would be out of bounds on an empty list.
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(c.columns * c.rows));
  EXPECT_EQ(calls.front().x, c.first.x);
  EXPECT_EQ(calls.front().y, c.first.y);
  EXPECT_FLOAT_EQ(calls.back().x, c.last.x);
  EXPECT_FLOAT_EQ(calls.back().y, c.last.y);
  // The second call has the y of the first, so x runs fastest. This needs at least two columns,
  // which each grid in the list has.
  EXPECT_EQ(calls[1].y, c.first.y) << "row by row";
  EXPECT_EQ(texPointsNotPreset, 0);
  // Each cell between four neighbouring samples gives two triangles: 63 by 63 samples give 2 * 62
  // * 62 = 7688. A single row has no neighbour to join and gives none.
  const int triangles = c.rows > 1 ? 2 * (c.columns - 1) * (c.rows - 1) : 0;
  EXPECT_EQ(f->EmittedTriangles(), triangles);
  EXPECT_EQ(tris.size(), static_cast<std::size_t>(triangles));
}

// DemoFloor samples -62 to 62 both ways, since 63 is off the grid. EvenLimits shows the difference
// between the directions: x ends at 62, y reaches 64, hence 64 columns and 65 rows. In SingleRow
// the next y would be 2, above the limit of 1.
INSTANTIATE_TEST_SUITE_P(
    Ranges, HeightFieldGrid,
    ::testing::Values(
        TGridCase{"DemoFloor", -63, 63, 2, -63, 63, 2, 63, 63, {-62, -62}, {62, 62}},
        TGridCase{"EvenLimits", -64, 64, 2, -64, 64, 2, 64, 65, {-64, -64}, {62, 64}},
        TGridCase{"SingleRow", 0, 3, 1, 0, 1, 2, 3, 1, {0, 0}, {2, 0}},
        TGridCase{"FractionalStep", 0, 1, 0.25f, 0, 0.5f, 0.25f, 4, 3, {0, 0}, {0.75f, 0.5f}}),
    PrintedCaseName());

TEST_F(HeightFieldMesh, ScaleWithoutRangeDrawsNothingAndKeepsTheCount) {
  const auto f = NewField();
  SetScale(*f->XSamplingScale(), 0, 3, 1);
  SetScale(*f->YSamplingScale(), 0, 2, 1);
  Capture(*f);
  // Columns 0, 1, 2 (3 is excluded) and rows 0, 1, 2 (2 is included) make 2 by 2 cells with two
  // triangles each.
  ASSERT_EQ(f->EmittedTriangles(), 2 * 2 * 2);
  Record(*f);
  f->YSamplingScale()->SetMin(5.0f);  // Max follows: no range
  EXPECT_TRUE(Capture(*f).empty());
  EXPECT_TRUE(calls.empty());
  // A draw without a range leaves before the count is touched, so the 8 of the previous draw
  // remains.
  EXPECT_EQ(f->EmittedTriangles(), 8);
}

// A plane z = a x + b y over x, y in 0, 1, 2: the strip order, the positions, and normals
// from one-sided slopes at the edges and two-sided (doubled) ones inside.
TEST_F(HeightFieldMesh, StripOrderAndNormalsOfAPlane) {
  constexpr float a = 0.5f;
  constexpr float b = 0.25f;
  const auto f = NewField();
  // The limit 2.5 lets the column x = 2 in, because columns stop before Max. In y the limit 2 is
  // enough, since rows include it.
  SetScale(*f->XSamplingScale(), 0, 2.5f, 1);
  SetScale(*f->YSamplingScale(), 0, 2, 1);
  f->SetOnGetHeight([](float x, float y, float& z, TVector4f&, TTexPoint&) { z = a * x + b * y; });

  const auto tris = Capture(*f, TCaptureKind::TexCoords, 4.0f);
  ASSERT_EQ(tris.size(), 8u);
  // Four triangles of a strip come from six vertices. Even indices lie on the upper row and odd
  // ones on the lower row, with x advancing by one after each pair.
  const auto lowerStrip = StripVertices(tris, 0, 4);
  const float expected[6][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}};
  for (int k = 0; k < 6; ++k) {
    const float x = expected[k][0];
    const float y = expected[k][1];
    EXPECT_NEAR(lowerStrip[k].Position.X, x, 1e-4f) << k;
    EXPECT_NEAR(lowerStrip[k].Position.Y, y, 1e-4f) << k;
    EXPECT_NEAR(lowerStrip[k].Position.Z, a * x + b * y, 1e-4f) << k;
  }
  const auto upperStrip = StripVertices(tris, 4, 4);
  EXPECT_NEAR(upperStrip[0].Position.Y, 2.0f, 1e-4f);
  EXPECT_NEAR(upperStrip[1].Position.Y, 1.0f, 1e-4f);

  // In this capture kind the texture coordinates of the feedback vertices carry the normals, which
  // is why expectNormal reads TexCoord.
  const auto normals = Capture(*f, TCaptureKind::Normals, 4.0f);
  const auto lower = StripVertices(normals, 0, 4);
  const auto upper = StripVertices(normals, 4, 4);
  const auto expectNormal = [](const TFeedbackVertex& v, float nx, float ny, const char* what) {
    const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
    EXPECT_NEAR(v.TexCoord.X, nx / len, 1e-5f) << what;
    EXPECT_NEAR(v.TexCoord.Y, ny / len, 1e-5f) << what;
    EXPECT_NEAR(v.TexCoord.Z, 1.0f / len, 1e-5f) << what;
  };
  // A corner has one neighbour in each direction, so its slopes are a and b. Each direction with
  // neighbours on both sides counts double: the inside point has (-1, -0.5, 1) before scaling,
  // with length 1.5, giving about (-0.667, -0.333, 0.667).
  expectNormal(lower[1], -a, -b, "corner (0, 0)");
  expectNormal(lower[3], -2 * a, -b, "edge (1, 0)");
  expectNormal(lower[2], -2 * a, -2 * b, "inside (1, 1)");
  expectNormal(lower[4], -a, -2 * b, "edge (2, 1)");
  expectNormal(upper[4], -a, -b, "corner (2, 2)");
}

TEST_F(HeightFieldMesh, ColoursAndTextureCoordinatesAreSentOnlyWhenAskedFor) {
  const auto f = NewField();
  SetScale(*f->XSamplingScale(), -1, 1.5f, 1);
  SetScale(*f->YSamplingScale(), -1, 1, 1);
  f->SetOnGetHeight([](float x, float y, float& z, TVector4f& color, TTexPoint& tex) {
    z = 0.0f;
    color = {0.25f * (x + 1), 0.25f * (y + 1), 0.5f, 1.0f};
    tex = {x * 0.5f, y * 0.25f};
  });
  // Sets the current colour and texture coordinate to recognisable values. A vertex for which the
  // field sends none takes these over, so seeing them again proves that nothing was sent.
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  glTexCoord2f(7.0f, 8.0f);
  const auto plain = StripVertices(Capture(*f, TCaptureKind::TexCoords, 4.0f), 0, 4);
  EXPECT_NEAR(plain[0].Color.X, 0.1f, 1e-6f) << "no colour sent";
  EXPECT_NEAR(plain[0].TexCoord.X, 7.0f, 1e-6f) << "no texture coordinate sent";

  f->SetColorMode(hfcmDiffuse);
  f->SetOptions({hfoTwoSided, hfoTextureCoordinates});
  const auto sent = StripVertices(Capture(*f, TCaptureKind::TexCoords, 4.0f), 0, 4);
  // Vertex 3 of the first strip is the sample (0, -1).
  EXPECT_NEAR(sent[3].Position.X, 0.0f, 1e-4f);
  // At (0, -1) the handler gives red 0.25 * 1 = 0.25, green 0.25 * 0 = 0 and texture coordinates
  // (0, -0.25), which the checks below expect.
  EXPECT_NEAR(sent[3].Position.Y, -1.0f, 1e-4f);
  EXPECT_NEAR(sent[3].Color.X, 0.25f, 1e-6f);
  EXPECT_NEAR(sent[3].Color.Y, 0.0f, 1e-6f);
  EXPECT_NEAR(sent[3].TexCoord.X, 0.0f, 1e-6f);
  EXPECT_NEAR(sent[3].TexCoord.Y, -0.25f, 1e-6f);
}

TEST_F(HeightFieldMesh, DefaultSurfaceWithoutHandler) {
  const auto f = NewField();
  SetScale(*f->XSamplingScale(), -1, 1.5f, 1);
  SetScale(*f->YSamplingScale(), -1, 1, 1);
  f->SetColorMode(hfcmAmbientAndDiffuse);
  f->SetOptions({hfoTextureCoordinates});
  const auto strip = StripVertices(Capture(*f, TCaptureKind::TexCoords, 4.0f), 0, 4);
  // Vertex 2 of the first strip is the sample (0, 0), vertex 4 the sample (1, 0).
  EXPECT_NEAR(strip[2].Position.Z, 0.5f, 1e-4f);
  EXPECT_NEAR(strip[2].Color.X, 0.8f, 1e-6f);
  EXPECT_NEAR(strip[2].Color.W, 1.0f, 1e-6f);
  // At (1, 0) q is 1 again, and 14.56 is the 7.28 * 2 of the default surface test.
  EXPECT_NEAR(strip[4].Position.Z, std::cos(12.0) / 14.56, 1e-4);
  EXPECT_NEAR(strip[4].TexCoord.X, 1.0f, 1e-6f) << "texture coordinate preset to (x, y)";
  EXPECT_NEAR(strip[4].TexCoord.Y, 0.0f, 1e-6f);
}

TEST_F(HeightFieldMesh, SecondHandlerGetsTheFieldAndYieldsToTheFirst) {
  const auto f = NewField();
  SetScale(*f->XSamplingScale(), 0, 2, 1);
  SetScale(*f->YSamplingScale(), 0, 1, 1);
  int second = 0;
  f->SetOnGetHeight2([&](TObject* sender, float, float, float& z, TVector4f&, TTexPoint&) {
    EXPECT_EQ(sender, f.get());
    ++second;
    z = 0.0f;
  });
  Capture(*f);
  // Two columns, x = 0 and 1, by two rows, y = 0 and 1, ask for four samples.
  EXPECT_EQ(second, 4);
  Record(*f);
  Capture(*f);
  // The count stays at 4 although the second handler is still set: once the first handler exists,
  // it alone is asked.
  EXPECT_EQ(second, 4);
  EXPECT_EQ(calls.size(), 4u);
}

// Two-sided drawing switches culling off for the field only; a colour mode switches colour
// material on for it only.
TEST_F(HeightFieldMesh, TwoSidedAndColourStatesAreRestored) {
  const auto f = NewField();
  SetScale(*f->XSamplingScale(), 0, 2, 1);
  SetScale(*f->YSamplingScale(), 0, 1, 1);
  f->SetColorMode(hfcmEmission);
  // Goes through the state object and not through glEnable, so that the object's record of the
  // culling state agrees with OpenGL when the field changes it.
  states.EnableState(gsCullFace);
  glCullFace(GL_FRONT);  // the field faces +Z, towards the viewer
  EXPECT_EQ(Capture(*f).size(), 2u) << "two-sided: culling is off";
  f->SetOptions({});
  EXPECT_EQ(Capture(*f).size(), 0u) << "one-sided: its front faces are culled";
  glCullFace(GL_BACK);

  f->SetOptions({hfoTwoSided});
  // Emits inside the capture and looks at the states straight after EmitGeometry, so the field
  // itself must have restored them.
  TFeedbackCapture(100.0f, gl.Width(), gl.Height()).Capture([&] {
    f->EmitGeometry(rci);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  });
  // Leaves culling off again, as this test was the one to enable it.
  states.DisableState(gsCullFace);
}

// Two-sided drawing gives both faces the polygon mode of the material's front faces.
TEST_F(HeightFieldMesh, TwoSidedDrawingUsesTheMaterialsFrontPolygonMode) {
  const auto f = NewField();
  SetScale(*f->XSamplingScale(), 0, 2, 1);
  SetScale(*f->YSamplingScale(), 0, 1, 1);
  // Changes the front faces only; the back faces must take over line mode from them.
  f->Material()->FrontProperties()->SetPolygonMode(pmLines);
  GLint modes[2] = {0, 0};
  bool first = true;
  // The first sample is taken before any strip begins, with the modes already set.
  f->SetOnGetHeight([&](float, float, float& z, TVector4f&, TTexPoint&) {
    // GL_POLYGON_MODE returns two values, front and back. OpenGL does not allow this query between
    // glBegin and glEnd, so only the first sample reads it.
    if (first) glGetIntegerv(GL_POLYGON_MODE, modes);
    first = false;
    z = 0.0f;
  });
  // Saves the polygon state around the direct call, so that the line mode cannot leak into later
  // drawing.
  glPushAttrib(GL_POLYGON_BIT);
  f->EmitGeometry(rci);
  glPopAttrib();
  EXPECT_EQ(modes[0], GL_LINE);
  EXPECT_EQ(modes[1], GL_LINE);
}

TEST_F(HeightFieldMesh, HandlerErrorPropagatesAndLeavesOpenGLBalanced) {
  const auto f = NewField();
  SetScale(*f->XSamplingScale(), 0, 4, 1);
  SetScale(*f->YSamplingScale(), 0, 4, 1);
  f->SetColorMode(hfcmDiffuse);
  // A local counter that hides the fixture's list of the same name; it counts only the samples
  // that succeed.
  int calls = 0;
  f->SetOnGetHeight([&](float, float y, float& z, TVector4f&, TTexPoint&) {
    if (y == 3.0f) throw std::runtime_error("no height here");
    ++calls;
    z = 0.0f;
  });
  const TFeedbackCapture capture(10.0f, gl.Width(), gl.Height());
  GLint depthBefore = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthBefore);
  // Drawn directly, the strips of the rows before the failing one are already out.
  EXPECT_THROW(capture.Capture([&] {
    f->EmitGeometry(rci);
    // Reached only if EmitGeometry swallowed the handler's exception.
    ADD_FAILURE() << "not reached";
  }),
               std::runtime_error);
  // Rows y = 0, 1 and 2 with four columns each succeed before y = 3 throws on its first sample.
  EXPECT_EQ(calls, 12);
  GLint depthAfter = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthAfter);
  // An attribute group pushed for the field's states must be popped on the way out of the
  // exception too, or repeated errors would fill the attribute stack.
  EXPECT_EQ(depthAfter, depthBefore);

  // Through the display list: the list is closed and compiled again on the next draw.
  EXPECT_THROW(capture.Capture([&] { f->Draw(rci); }), std::runtime_error);
  // The failed compilation must leave the structure change pending; otherwise the next draw would
  // replay an incomplete list.
  EXPECT_TRUE(f->PendingChanges().Contains(ckStructure));
  f->SetOnGetHeight([](float, float, float& z, TVector4f&, TTexPoint&) { z = 0.0f; });
  capture.Capture([&] { f->Draw(rci); });
  // Four columns and five rows make 3 by 4 cells, so the count shows that the whole surface was
  // emitted again.
  EXPECT_EQ(f->EmittedTriangles(), 2 * 3 * 4);
}

// The display list holds what the field emits and is compiled again after a change. (Mesa
// joins the strips of a list with degenerate triangles; those are left out.)
TEST_F(HeightFieldMesh, DrawReplaysTheEmittedSurfaceUntilTheStructureChanges) {
  const auto f = NewField();
  SetScale(*f->XSamplingScale(), 0, 3, 1);
  SetScale(*f->YSamplingScale(), 0, 3, 1);
  f->SetOnGetHeight([](float x, float y, float& z, TVector4f&, TTexPoint&) { z = x * y * 0.1f; });
  const TFeedbackCapture capture(4.0f, gl.Width(), gl.Height());
  const auto drawn = [&] {
    std::vector<TFeedbackTriangle> kept;
    // Keeps a triangle only if its three corners differ in x or y. Height can be left out, because
    // two different samples of a grid never share both x and y.
    for (const auto& t : capture.Capture([&] { f->Draw(rci); }))
      if (t[0].Position.X != t[1].Position.X || t[0].Position.Y != t[1].Position.Y)
        if (t[1].Position.X != t[2].Position.X || t[1].Position.Y != t[2].Position.Y)
          if (t[0].Position.X != t[2].Position.X || t[0].Position.Y != t[2].Position.Y)
            kept.push_back(t);
    return kept;
  };
  // The reference: the same grid emitted without a display list, 3 columns by 4 rows or 12
  // triangles.
  const auto direct = Capture(*f, TCaptureKind::TexCoords, 4.0f);
  const auto first = drawn();
  ASSERT_EQ(first.size(), direct.size());
  for (std::size_t i = 0; i < first.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(first[i][k].Position.Z, direct[i][k].Position.Z, 1e-5f);

  // Drops the row y = 3. The next draw must give 8 triangles; 12 would mean that the old list was
  // replayed.
  f->YSamplingScale()->SetMax(2.0f);
  EXPECT_EQ(drawn().size(), 2u * 2u * 2u);
}

// Grids that float arithmetic cannot sample as described still end, and never write past
// the row buffers.
TEST_F(HeightFieldMesh, GridsThatCannotBeSampledEndSafely) {
  const float inf = std::numeric_limits<float>::infinity();
  {
    SCOPED_TRACE("infinite limit: nothing is sampled");
    const auto f = NewField();
    SetScale(*f->XSamplingScale(), -inf, 2, 1);
    SetScale(*f->YSamplingScale(), 0, 2, 1);
    Record(*f);
    EXPECT_TRUE(Capture(*f).empty());
    EXPECT_TRUE(calls.empty());
  }
  {
    SCOPED_TRACE("first sample at Max: no columns, no triangles");
    // The blocks share the fixture's list of calls, so each one clears it before counting its own.
    calls.clear();
    const auto f = NewField();
    // With origin 1 and step 2 the grid points are -1, 1, 3. The first one not below Min is 1,
    // which is already Max, and columns stop before Max.
    SetScale(*f->XSamplingScale(), 0, 1, 2, 1);
    SetScale(*f->YSamplingScale(), 0, 2, 1);
    Record(*f);
    EXPECT_TRUE(Capture(*f).empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(f->EmittedTriangles(), 0);
  }
  {
    SCOPED_TRACE("a step too small to move y: one row");
    calls.clear();
    const auto f = NewField();
    SetScale(*f->XSamplingScale(), 0, 2, 1);
    // From 2 to the power 21 on, neighbouring floats are 0.25 apart, so adding 0.1 rounds back to
    // the same y. The field must notice this and stop instead of sampling the same row forever.
    SetScale(*f->YSamplingScale(), 2097152.0f, 2097153.0f, 0.1f);
    Record(*f);
    Capture(*f);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(f->EmittedTriangles(), 0);
  }
  {
    // Adding 0.01 in single precision drifts low here: x stays below Max for one sample
    // more than the bound allows for.
    SCOPED_TRACE("accumulated x drifting past the bound");
    calls.clear();
    const auto f = NewField();
    SetScale(*f->XSamplingScale(), 0, 164.359009f, 0.01f);
    // The step 2 passes the limit 1 at once, leaving a single row, so the number of calls equals
    // the number of columns.
    SetScale(*f->YSamplingScale(), 0, 1, 2);
    Record(*f);
    Capture(*f);
    EXPECT_EQ(f->XSamplingScale()->SampleCountBound(), 16436);
    // One more than the bound. A row buffer with exactly SampleCountBound entries would be too
    // short here, so code that fills rows must not take the bound as a hard limit.
    EXPECT_EQ(calls.size(), 16437u);
  }
}

}  // namespace
