// The plane, cube, sprite, points, lines and grid: which property changes recompile the
// display list, the checks on bad values, the geometry they emit (captured with OpenGL
// feedback for the surfaces) and what they draw through a real scene buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "FeedbackCapture.h"
#include "Materials/GLMaterial.h"
#include "MeshEmissionTest.h"
#include "Objects/GLCube.h"
#include "Objects/GLGrid.h"
#include "Objects/GLLines.h"
#include "Objects/GLPlane.h"
#include "Objects/GLPoints.h"
#include "Objects/GLSprite.h"
#include "RenderedSceneTestKit.h"
#include "Scene/GLSceneRootObject.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// Deleter for shapes created with a null owner, which nothing else would free. It goes through
// TComponent::Free instead of delete, and taking a TComponent* lets one deleter serve every shape.
struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};
// For objects outside a scene. Those made with NewChild belong to their tree and must not be put
// in one of these, or they would be freed twice.
template <class T>
using TOwned = std::unique_ptr<T, TFreeComponent>;

// NaN compares false with every number, so a check such as value < 0 lets it pass. The cases that
// use it demand a check that catches it.
constexpr float cNaN = std::numeric_limits<float>::quiet_NaN();

// Right-handed: X cross Y gives (0, 0, 1). WindingNormal needs this sign to make counter-clockwise
// triangles face the viewer.
TAffineVector Cross(const TAffineVector& a, const TAffineVector& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
TAffineVector Sub(const TAffineVector& a, const TAffineVector& b) {
  return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
float Dot(const TAffineVector& a, const TAffineVector& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
// In a capture of kind Normals the texture coordinates carry the normal, so this has a meaning
// just for triangles captured that way.
TAffineVector Normal(const TFeedbackVertex& v) { return {v.TexCoord.X, v.TexCoord.Y, v.TexCoord.Z}; }
// The face normal of a captured triangle by its winding (counter-clockwise = front).
TAffineVector WindingNormal(const TFeedbackTriangle& t) {
  // Not normalised: its length is twice the triangle's area. (0, 0, 0), (2, 0, 0), (0, 1, 0) gives
  // (0, 0, 2) for an area of 1, which the plane test uses to add up areas.
  return Cross(Sub(t[1].Position, t[0].Position), Sub(t[2].Position, t[0].Position));
}

// ---------------------------------------------------------------------------------------
// Display list rebuilding: a property that shapes the object marks the structure changed,
// setting the same value again or moving the object does not.

struct TRebuildCase {
  // Becomes part of the test's name, so it must be unique within the table and hold nothing but
  // letters, digits and underscores, as GoogleTest requires.
  std::string name;
  // A factory rather than an object, so each test starts from a new shape with its defaults.
  std::function<TGLBaseSceneObject*()> make;
  // Changes a property that shapes the geometry; called twice, the second call sets the
  // same value again.
  std::function<void(TGLBaseSceneObject&)> shape;
};

template <class T>
std::function<TGLBaseSceneObject*()> Maker() {
  // The null owner leaves the new object to the caller, which wraps it in a TOwned.
  return [] { return new T(nullptr); };
}

// Each value must differ from the property's default (a width of 3 where the plane starts at 1),
// or the first call would change nothing and the test would fail. The casts are unchecked, so the
// type in the lambda has to match the one given to Maker.
const TRebuildCase cRebuildCases[] = {
    {"PlaneWidth", Maker<TGLPlane>(), [](auto& o) { static_cast<TGLPlane&>(o).SetWidth(3.0f); }},
    {"PlaneSubdivisions", Maker<TGLPlane>(),
     [](auto& o) { static_cast<TGLPlane&>(o).SetYSubdivisions(4); }},
    {"PlaneTiles", Maker<TGLPlane>(), [](auto& o) { static_cast<TGLPlane&>(o).SetXTiles(2.5f); }},
    {"CubeDepth", Maker<TGLCube>(), [](auto& o) { static_cast<TGLCube&>(o).SetCubeDepth(2.0f); }},
    {"CubeParts", Maker<TGLCube>(), [](auto& o) { static_cast<TGLCube&>(o).SetParts({cpTop}); }},
    {"CubeNormals", Maker<TGLCube>(),
     [](auto& o) { static_cast<TGLCube&>(o).SetNormalDirection(ndInside); }},
    {"SpriteHeight", Maker<TGLSprite>(), [](auto& o) { static_cast<TGLSprite&>(o).SetHeight(0.0f); }},
    {"PointsSize", Maker<TGLPoints>(), [](auto& o) { static_cast<TGLPoints&>(o).SetSize(7.0f); }},
    {"PointsStyle", Maker<TGLPoints>(), [](auto& o) { static_cast<TGLPoints&>(o).SetStyle(psRound); }},
    {"PointsColor", Maker<TGLPoints>(),
     [](auto& o) { static_cast<TGLPoints&>(o).SetColor({1.0f, 0.0f, 0.0f, 1.0f}); }},
    {"LinesMode", Maker<TGLLines>(), [](auto& o) { static_cast<TGLLines&>(o).SetMode(lmSmooth); }},
    {"LinesDivisions", Maker<TGLLines>(), [](auto& o) { static_cast<TGLLines&>(o).SetDivisions(3); }},
    {"LinesWidth", Maker<TGLLines>(), [](auto& o) { static_cast<TGLLines&>(o).SetLineWidth(4.0f); }},
    {"GridRange", Maker<TGLGrid>(),
     [](auto& o) { static_cast<TGLGrid&>(o).SetRange(gaX, {-2.0f, 2.0f, 0.5f}); }},
    {"GridAxes", Maker<TGLGrid>(),
     [](auto& o) { static_cast<TGLGrid&>(o).SetLinesAlong({gaX, gaY, gaZ}); }},
    {"GridColor", Maker<TGLGrid>(),
     [](auto& o) { static_cast<TGLGrid&>(o).SetLineColor({0.0f, 1.0f, 0.0f, 1.0f}); }},
};

class ShapeRebuild : public ::testing::TestWithParam<TRebuildCase> {};

TEST_P(ShapeRebuild, OnlyAShapingChangeMarksTheStructure) {
  TOwned<TGLBaseSceneObject> object(GetParam().make());
  // Whatever construction left pending is cleared, so that a flag seen later comes from the calls
  // below.
  object->ClearStructureFlag();
  object->Position()->SetPoint(1.0f, 2.0f, 3.0f);
  object->SetTurnAngle(30.0f);
  EXPECT_FALSE(object->PendingChanges().Contains(ckStructure)) << "moving the object";
  GetParam().shape(*object);
  EXPECT_TRUE(object->PendingChanges().Contains(ckStructure)) << "the shaping change";
  // Without clearing again, the flag from the first call would still be set and hide what the
  // second one does.
  object->ClearStructureFlag();
  // The table also has part sets, axis sets, ranges and colours, so these too must be compared
  // with the stored value before signalling.
  GetParam().shape(*object);
  EXPECT_FALSE(object->PendingChanges().Contains(ckStructure)) << "the same value again";
}

// The name function gives readable tests such as
// Shapes/ShapeRebuild.OnlyAShapingChangeMarksTheStructure/PlaneWidth instead of a running number.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeRebuild, ::testing::ValuesIn(cRebuildCases),
                         [](const auto& info) { return info.param.name; });

TEST(SpriteRotation, RepaintsWithoutRecompiling) {
  TOwned<TGLSprite> sprite(new TGLSprite(nullptr));
  sprite->ClearStructureFlag();
  sprite->SetRotation(45.0f);
  EXPECT_EQ(sprite->Rotation(), 45.0f);
  // From 0 to 45 degrees is a real change, yet a compiled list stays valid.
  // SpriteFacesTheCameraAndTurnsOnlyByItsRotation shows that the angle still reaches the screen.
  EXPECT_FALSE(sprite->PendingChanges().Contains(ckStructure));
}

// ---------------------------------------------------------------------------------------
// Bad values: ERangeError or EListError, and the old value stays.

struct TBadValueCase {
  std::string name;
  std::function<TGLBaseSceneObject*()> make;
  std::function<void(TGLBaseSceneObject&)> set;     // throws
  std::function<bool(TGLBaseSceneObject&)> intact;  // the old value is still there
  // Chooses the expected exception: EListError for a bad index or a path without nodes,
  // ERangeError otherwise. As the last member with a default it can be left out of a row.
  bool listError = false;
};

// An unchecked cast, so T must be the type that the row's Maker creates.
template <class T>
T& As(TGLBaseSceneObject& o) {
  return static_cast<T&>(o);
}

// The intact checks compare floats exactly, which is right here: the property still has to hold
// its untouched default, not a computed value.
const TBadValueCase cBadValueCases[] = {
    {"PlaneNegativeWidth", Maker<TGLPlane>(), [](auto& o) { As<TGLPlane>(o).SetWidth(-1.0f); },
     [](auto& o) { return As<TGLPlane>(o).Width() == 1.0f; }},
    {"PlaneNaNHeight", Maker<TGLPlane>(), [](auto& o) { As<TGLPlane>(o).SetHeight(cNaN); },
     [](auto& o) { return As<TGLPlane>(o).Height() == 1.0f; }},
    {"PlaneInfiniteTiles", Maker<TGLPlane>(),
     [](auto& o) { As<TGLPlane>(o).SetYTiles(std::numeric_limits<float>::infinity()); },
     [](auto& o) { return As<TGLPlane>(o).YTiles() == 1.0f; }},
    {"CubeNegativeWidth", Maker<TGLCube>(), [](auto& o) { As<TGLCube>(o).SetCubeWidth(-0.5f); },
     [](auto& o) { return As<TGLCube>(o).CubeWidth() == 1.0f; }},
    {"SpriteNaNRotation", Maker<TGLSprite>(), [](auto& o) { As<TGLSprite>(o).SetRotation(cNaN); },
     [](auto& o) { return As<TGLSprite>(o).Rotation() == 0.0f; }},
    {"PointsZeroSize", Maker<TGLPoints>(), [](auto& o) { As<TGLPoints>(o).SetSize(0.0f); },
     [](auto& o) { return As<TGLPoints>(o).Size() == 2.0f; }},
    {"PointsNaNPosition", Maker<TGLPoints>(), [](auto& o) { As<TGLPoints>(o).Add({0.0f, cNaN, 0.0f}); },
     [](auto& o) { return As<TGLPoints>(o).Count() == 0; }},
    {"PointsIndexOutOfRange", Maker<TGLPoints>(),
     [](auto& o) { As<TGLPoints>(o).SetPosition(0, {}); },
     [](auto& o) { return As<TGLPoints>(o).Count() == 0; }, true},
    {"LinesZeroWidth", Maker<TGLLines>(), [](auto& o) { As<TGLLines>(o).SetLineWidth(0.0f); },
     [](auto& o) { return As<TGLLines>(o).LineWidth() == 1.0f; }},
    {"LinesInfiniteNode", Maker<TGLLines>(),
     [](auto& o) {
       // A good node comes before the bad one. NodeCount must still be 0 afterwards, so one bad
       // node rejects the whole array and the good ones are not kept.
       const TAffineVector nodes[] = {{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}};
       As<TGLLines>(o).SetNodes(nodes);
     },
     [](auto& o) { return As<TGLLines>(o).NodeCount() == 0; }},
    {"LinesPathWithoutNodes", Maker<TGLLines>(), [](auto& o) { (void)As<TGLLines>(o).PathPoint(0.0f); },
     [](auto& o) { return As<TGLLines>(o).NodeCount() == 0; }, true},
    {"GridZeroStep", Maker<TGLGrid>(), [](auto& o) { As<TGLGrid>(o).SetRange(gaX, {-1.0f, 1.0f, 0.0f}); },
     [](auto& o) { return As<TGLGrid>(o).Range(gaX).Step == 1.0f; }},
    {"GridNegativeStep", Maker<TGLGrid>(),
     [](auto& o) { As<TGLGrid>(o).SetRange(gaZ, {-1.0f, 1.0f, -1.0f}); },
     [](auto& o) { return As<TGLGrid>(o).Range(gaZ).Step == 1.0f; }},
    {"GridMaxBelowMin", Maker<TGLGrid>(), [](auto& o) { As<TGLGrid>(o).SetRange(gaY, {1.0f, -1.0f, 1.0f}); },
     [](auto& o) { return As<TGLGrid>(o).Range(gaY).Min == 0.0f; }},
    {"GridTooManyLines", Maker<TGLGrid>(),
     [](auto& o) { As<TGLGrid>(o).SetRange(gaX, {-1000.0f, 1000.0f, 0.01f}); },
     [](auto& o) { return As<TGLGrid>(o).Range(gaX).Step == 1.0f; }},
    {"GridTooManyLinesByAxes", Maker<TGLGrid>(),
     [](auto& o) {
       auto& grid = As<TGLGrid>(o);
       // With the starting axes X and Z the two ranges give 401 + 401 = 802 lines. Turning the
       // lines along Y makes that 401 * 401 = 160801, so the limit has to be applied when the axes
       // change and not just when a range does.
       grid.SetRange(gaX, {0.0f, 400.0f, 1.0f});
       grid.SetRange(gaZ, {0.0f, 400.0f, 1.0f});
       grid.SetLinesAlong({gaY});  // 401 x 401 vertical lines
     },
     [](auto& o) { return As<TGLGrid>(o).LinesAlong() == TGLGridAxes{gaX, gaZ}; }},
};

class ShapeBadValue : public ::testing::TestWithParam<TBadValueCase> {};

TEST_P(ShapeBadValue, RaisesAndKeepsTheOldValue) {
  TOwned<TGLBaseSceneObject> object(GetParam().make());
  // EXPECT_THROW takes the exception's type at compile time, so the flag has to select between two
  // statements. An exception of the other type fails the test.
  if (GetParam().listError)
    EXPECT_THROW(GetParam().set(*object), EListError);
  else
    EXPECT_THROW(GetParam().set(*object), ERangeError);
  // The object must remain readable after the throw, with nothing half changed.
  EXPECT_TRUE(GetParam().intact(*object));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeBadValue, ::testing::ValuesIn(cBadValueCases),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Surfaces as emitted

class SurfaceEmission : public MeshEmissionTest {};

TEST_F(SurfaceEmission, PlaneCoversItsRectangleWithSubdividedTiledQuadsFacingZ) {
  TOwned<TGLPlane> plane(new TGLPlane(nullptr));
  plane->SetWidth(4.0f);
  plane->SetHeight(2.0f);
  plane->SetXSubdivisions(2);
  plane->SetYSubdivisions(3);
  plane->SetXTiles(3.0f);
  plane->SetYTiles(0.5f);
  const auto tris = CaptureEmitted(*plane, 5.0f, TCaptureKind::TexCoords);
  // Two triangles for each quad, 2 columns by 3 rows: 12 in all. The test stops here if the count
  // is wrong, as the sums below would mean little.
  ASSERT_EQ(tris.size(), 2u * 2u * 3u);
  float area = 0.0f;
  // The limits start far outside the plane, so the first vertex replaces them.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, maxS = 0.0f, maxT = 0.0f;
  for (const auto& t : tris) {
    const TAffineVector n = WindingNormal(t);
    EXPECT_GT(n.Z, 0.0f) << "every triangle faces +Z";
    // The plane lies in Z = 0, so n has no X or Y part and half of n.Z is the area. A quad is 2 by
    // 2/3, each triangle covers 2/3, and 12 of them make the 8 expected below; a gap or an overlap
    // would change the sum.
    area += 0.5f * n.Z;
    for (const auto& v : t) {
      EXPECT_NEAR(v.Position.Z, 0.0f, 1e-5f);
      minX = std::min(minX, v.Position.X);
      maxX = std::max(maxX, v.Position.X);
      minY = std::min(minY, v.Position.Y);
      maxY = std::max(maxY, v.Position.Y);
      // Texture coordinates follow the position: S = (x + 2) / 4 * 3, T = (y + 1) / 2 * 0.5.
      EXPECT_NEAR(v.TexCoord.X, (v.Position.X + 2.0f) / 4.0f * 3.0f, 1e-4f);
      // At the corner (2, 1) the formulas give S = 4 / 4 * 3 = 3 and T = 2 / 2 * 0.5 = 0.5, the
      // maxima checked after the loop.
      EXPECT_NEAR(v.TexCoord.Y, (v.Position.Y + 1.0f) / 2.0f * 0.5f, 1e-4f);
      maxS = std::max(maxS, v.TexCoord.X);
      maxT = std::max(maxT, v.TexCoord.Y);
    }
  }
  EXPECT_NEAR(area, 8.0f, 1e-3f) << "the triangles cover the rectangle once";
  EXPECT_NEAR(minX, -2.0f, 1e-5f);
  EXPECT_NEAR(maxX, 2.0f, 1e-5f);
  EXPECT_NEAR(minY, -1.0f, 1e-5f);
  EXPECT_NEAR(maxY, 1.0f, 1e-5f);
  EXPECT_NEAR(maxS, 3.0f, 1e-5f);
  EXPECT_NEAR(maxT, 0.5f, 1e-5f);

  // Normals need a capture of their own, because they travel in the same slot as the texture
  // coordinates.
  const auto normals = CaptureEmitted(*plane, 5.0f, TCaptureKind::Normals);
  for (const auto& t : normals)
    for (const auto& v : t) EXPECT_NEAR(Normal(v).Z, 1.0f, 1e-4f);
}

TEST_F(SurfaceEmission, ZeroSizedPlaneEmitsOnlyDegenerateTriangles) {
  TOwned<TGLPlane> plane(new TGLPlane(nullptr));
  plane->SetWidth(0.0f);
  plane->SetXSubdivisions(0);  // stored as 1
  EXPECT_EQ(plane->XSubdivisions(), 1);
  // Zero is a legal width, unlike a negative one. Each vertex then falls exactly on X = 0, which
  // leaves the triangles without area.
  for (const auto& t : CaptureEmitted(*plane, 2.0f, TCaptureKind::TexCoords))
    for (const auto& v : t) EXPECT_EQ(v.Position.X, 0.0f);
}

// outward is a unit vector along one axis, so a dot product with it picks out that single
// coordinate, with the face's sign.
struct TCubeFaceCase {
  TCubePart part;
  TAffineVector outward;
};
const TCubeFaceCase cCubeFaces[] = {
    {cpTop, {0, 1, 0}},  {cpBottom, {0, -1, 0}}, {cpFront, {0, 0, 1}},
    {cpBack, {0, 0, -1}}, {cpLeft, {-1, 0, 0}},  {cpRight, {1, 0, 0}},
};

TEST_F(SurfaceEmission, EachCubeFaceLiesOnItsSideWithItsNormalWindingAndFullTexture) {
  TOwned<TGLCube> cube(new TGLCube(nullptr));
  cube->SetCubeWidth(2.0f);
  cube->SetCubeHeight(4.0f);
  cube->SetCubeDepth(6.0f);
  // Half of 2, 4 and 6. The three differ, so a face placed by the wrong dimension is noticed.
  const TAffineVector half{1.0f, 2.0f, 3.0f};
  for (const TNormalDirection direction : {ndOutside, ndInside}) {
    cube->SetNormalDirection(direction);
    // Facing inside reverses the winding and the normals but moves nothing, so the sign enters
    // those two checks and not the one on the position.
    const float sign = direction == ndOutside ? 1.0f : -1.0f;
    for (const TCubeFaceCase& face : cCubeFaces) {
      // Six faces in two directions share the checks below; the trace tells which of the 12
      // combinations failed.
      SCOPED_TRACE("face " + std::to_string(face.part) + (direction == ndInside ? " inside" : ""));
      cube->SetParts({face.part});
      const auto tris = CaptureEmitted(*cube, 5.0f, TCaptureKind::TexCoords);
      ASSERT_EQ(tris.size(), 2u);
      // Each limit starts at the opposite end, so the captured vertices themselves have to supply
      // both 0 and 1.
      float minS = 1.0f, maxS = 0.0f, minT = 1.0f, maxT = 0.0f;
      for (const auto& t : tris) {
        EXPECT_GT(sign * Dot(WindingNormal(t), face.outward), 0.0f) << "winding";
        for (const auto& v : t) {
          // The distance from the centre along outward must equal the half size on that axis. For
          // cpLeft a vertex at X = -1 gives -1 * -1 = 1, and half with (1, 0, 0) gives 1 as well.
          EXPECT_NEAR(Dot(v.Position, face.outward), Dot(half, {std::fabs(face.outward.X),
                                                                  std::fabs(face.outward.Y),
                                                                  std::fabs(face.outward.Z)}),
                      1e-5f);
          minS = std::min(minS, v.TexCoord.X);
          maxS = std::max(maxS, v.TexCoord.X);
          minT = std::min(minT, v.TexCoord.Y);
          maxT = std::max(maxT, v.TexCoord.Y);
        }
      }
      EXPECT_EQ(minS, 0.0f);
      EXPECT_EQ(maxS, 1.0f);
      EXPECT_EQ(minT, 0.0f);
      EXPECT_EQ(maxT, 1.0f);
      for (const auto& t : CaptureEmitted(*cube, 5.0f, TCaptureKind::Normals))
        for (const auto& v : t) {
          const TAffineVector n = Normal(v);
          // For cpLeft seen from inside this is -1 * -1 = 1: the normal points along +X, towards
          // the middle of the cube.
          EXPECT_NEAR(n.X, sign * face.outward.X, 1e-4f);
          EXPECT_NEAR(n.Y, sign * face.outward.Y, 1e-4f);
          EXPECT_NEAR(n.Z, sign * face.outward.Z, 1e-4f);
        }
    }
  }
}

TEST_F(SurfaceEmission, CubePartsChooseTheFaces) {
  TOwned<TGLCube> cube(new TGLCube(nullptr));
  // Six faces of two triangles each. Two parts leave 4 triangles, and an empty set is allowed and
  // emits none.
  EXPECT_EQ(CaptureEmitted(*cube, 2.0f, TCaptureKind::TexCoords).size(), 12u);
  cube->SetParts({cpLeft, cpRight});
  EXPECT_EQ(CaptureEmitted(*cube, 2.0f, TCaptureKind::TexCoords).size(), 4u);
  cube->SetParts({});
  EXPECT_TRUE(CaptureEmitted(*cube, 2.0f, TCaptureKind::TexCoords).empty());
}

// ---------------------------------------------------------------------------------------
// Lines' path

TEST(LinesPath, PassesThroughEveryNodeStraightOrSmooth) {
  TOwned<TGLLines> lines(new TGLLines(nullptr));
  const TAffineVector nodes[] = {{-2, 0, 0}, {-1, 1, 0}, {1, -1, 0}, {2, 0, 1}};
  lines->SetNodes(nodes);
  for (const TGLLinesMode mode : {lmStraight, lmSmooth}) {
    lines->SetMode(mode);
    for (int i = 0; i < 4; ++i) {
      // Whole parameters stand for the nodes themselves, 0 to 3 for these four, and fractions lie
      // between neighbours. Both modes have to agree at the nodes.
      const TAffineVector p = lines->PathPoint(static_cast<float>(i));
      EXPECT_NEAR(p.X, nodes[i].X, 1e-5f) << "mode " << mode << " node " << i;
      EXPECT_NEAR(p.Y, nodes[i].Y, 1e-5f) << "mode " << mode << " node " << i;
      EXPECT_NEAR(p.Z, nodes[i].Z, 1e-5f) << "mode " << mode << " node " << i;
    }
  }
}

TEST(LinesPath, SmoothCurveBendsWhereStraightSegmentsCornerAndTwoNodesStayStraight) {
  TOwned<TGLLines> lines(new TGLLines(nullptr));
  const TAffineVector peak[] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  lines->SetNodes(peak);
  // Halfway along the first segment, from (-1, 0) to (0, 1), is (-0.5, 0.5).
  const TAffineVector straight = lines->PathPoint(0.5f);
  EXPECT_NEAR(straight.X, -0.5f, 1e-6f);
  EXPECT_NEAR(straight.Y, 0.5f, 1e-6f);
  lines->SetMode(lmSmooth);
  const TAffineVector smooth = lines->PathPoint(0.5f);
  // The straight path has Y = 0.5 at this parameter; the margin of 0.05 keeps rounding from
  // passing as a bend.
  EXPECT_GT(smooth.Y, 0.55f) << "the curve swings outside the corner";
  // Symmetric nodes give a symmetric curve.
  const TAffineVector mirrored = lines->PathPoint(1.5f);
  // Parameters 0.5 and 1.5 lie equally far from the middle node at 1, so X changes sign and Y
  // stays.
  EXPECT_NEAR(mirrored.X, -smooth.X, 1e-5f);
  EXPECT_NEAR(mirrored.Y, smooth.Y, 1e-5f);

  // Two nodes: the curve runs on the segment between them (at its own pace).
  const TAffineVector pair[] = {{0, 0, 0}, {2, 2, 0}};
  lines->SetNodes(pair);
  for (const float t : {0.1f, 0.25f, 0.5f, 0.9f}) {
    const TAffineVector p = lines->PathPoint(t);
    // Both nodes lie on the line X = Y, so equal coordinates put the point on that line, and the
    // two limits below keep it between the ends.
    EXPECT_NEAR(p.X, p.Y, 1e-6f) << t;
    EXPECT_GT(p.X, 0.0f) << t;
    EXPECT_LT(p.X, 2.0f) << t;
  }
}

TEST(LinesPath, OneNodeIsTheWholePath) {
  TOwned<TGLLines> lines(new TGLLines(nullptr));
  lines->AddNode({1, 2, 3});
  lines->SetMode(lmSmooth);
  // The parameters run below the first node and past the last as well; each of them has to return
  // the one node unchanged.
  for (const float t : {-1.0f, 0.0f, 0.5f, 3.0f}) EXPECT_EQ(lines->PathPoint(t).Y, 2.0f);
}

TEST(GridLines, CountFollowsRangesAndAxes) {
  TOwned<TGLGrid> grid(new TGLGrid(nullptr));
  // The lines along one axis number the product of the other two axes' sample counts. By default
  // they run along X and Z, and Y adds a single sample, hence 1 * 11 for each direction.
  EXPECT_EQ(grid->LineCount(), 11 + 11) << "a floor of 11 lines each way";
  grid->SetRange(gaY, {-1.0f, 1.0f, 1.0f});
  grid->SetLinesAlong({gaX, gaY, gaZ});
  // Y now has the 3 samples -1, 0 and 1. Along X there are 3 * 11 lines, along Y 11 * 11 and along
  // Z 11 * 3, 187 in all.
  EXPECT_EQ(grid->LineCount(), 3 * 11 + 11 * 11 + 11 * 3);
  // A range whose Max is not on a step ends at the last sample below it.
  grid->SetRange(gaX, {0.0f, 1.0f, 0.4f});
  // The samples are 0, 0.4 and 0.8; the next would be 1.2, beyond Max.
  EXPECT_EQ(grid->Range(gaX).SampleCount(), 3);
  // A step that divides the range only up to rounding still reaches Max.
  EXPECT_EQ((TGLGridRange{0.0f, 1.0f, 0.1f}).SampleCount(), 11);
}

// ---------------------------------------------------------------------------------------
// Drawn through a scene buffer

class DrawnShapes : public ::testing::Test {
protected:
  // view is a member and already built at this point. Failing here is fatal, so the test body is
  // skipped when there is no usable context.
  void SetUp() override {
    if (!view.Valid()) GTEST_FAIL() << "no GL: " << view.Error();
  }
  // The scene's tree keeps the object, so the returned pointer is good for as long as view lives
  // and must not be freed by the test.
  template <class T>
  T* Add() {
    return view.Scene().ObjectRoot()->NewChild<T>();
  }
  // GoogleTest builds a new fixture for each test, so each one starts with its own scene.
  TRenderedScene view;
};

TEST_F(DrawnShapes, SpriteFacesTheCameraAndTurnsOnlyByItsRotation) {
  auto* sprite = Add<TGLSprite>();
  sprite->Material()->FrontProperties()->Diffuse()->SetColorVector({1, 1, 1, 1});
  // The sprite reaches X = -4 to 4 and Y = -1 to 1, so (3, 0) lies inside and (0, 2.5) above it. A
  // quarter turn swaps the two reaches, and with them the results of the checks.
  sprite->SetWidth(8.0f);
  sprite->SetHeight(2.0f);
  // Turned almost edge-on and pitched: an ordinary quad would be a sliver.
  sprite->SetTurnAngle(85.0f);
  sprite->SetPitchAngle(40.0f);
  view.Render();
  EXPECT_TRUE(TRenderedScene::Lit(view.PixelAt({3.0f, 0.0f, 0.0f}))) << "wide along X";
  EXPECT_FALSE(TRenderedScene::Lit(view.PixelAt({0.0f, 2.5f, 0.0f}))) << "low along Y";
  sprite->SetRotation(90.0f);
  view.Render();
  EXPECT_FALSE(TRenderedScene::Lit(view.PixelAt({3.0f, 0.0f, 0.0f})));
  EXPECT_TRUE(TRenderedScene::Lit(view.PixelAt({0.0f, 3.0f, 0.0f})));
}

TEST_F(DrawnShapes, PointsAreSquareOrRoundAndTakeTheirOwnColours) {
  auto* points = Add<TGLPoints>();
  points->SetSize(15.0f);
  // Added without a colour, so it takes the object's own; the second point brings its own red.
  points->Add({-6.0f, 0.0f, 0.0f});
  points->Add({6.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f});
  view.Render();
  // Kept for the second frame too: neither the point nor the camera moves, so the pixel stays the
  // same.
  int x = 0, y = 0;
  view.ScreenOf({-6.0f, 0.0f, 0.0f}, x, y);
  const TVector4f first = view.Pixel(x, y);
  // Green is the component that tells white from red, since red is full in both.
  EXPECT_GT(first.Y, 0.9f) << "the first point takes the object's white";
  // A size of 15 reaches 7.5 pixels from the centre. The offset (6, 6) is inside that square but
  // about 8.5 pixels away, outside a disc of radius 7.5, so the same pixel must go dark with
  // psRound.
  EXPECT_TRUE(TRenderedScene::Lit(view.Pixel(x + 6, y + 6))) << "a square's corner";
  const TVector4f second = view.PixelAt({6.0f, 0.0f, 0.0f});
  EXPECT_GT(second.X, 0.9f);
  EXPECT_LT(second.Y, 0.1f) << "the second point is red";

  points->SetStyle(psRound);
  view.Render();
  EXPECT_TRUE(TRenderedScene::Lit(view.Pixel(x, y)));
  EXPECT_FALSE(TRenderedScene::Lit(view.Pixel(x + 6, y + 6))) << "a disc has no corner";
}

TEST_F(DrawnShapes, EmptyPointsAndLinesWithOneNodeDrawNothing) {
  // The size is large so that a stray point or line at the origin would light the centre pixel.
  Add<TGLPoints>()->SetSize(30.0f);
  auto* lines = Add<TGLLines>();
  lines->SetLineWidth(30.0f);
  lines->AddNode({0.0f, 0.0f, 0.0f});
  // Smooth mode has to cope with a single node as well, where there is no segment to curve.
  lines->SetMode(lmSmooth);
  view.Render();
  EXPECT_FALSE(TRenderedScene::Lit(view.PixelAt({0.0f, 0.0f, 0.0f})));
}

TEST_F(DrawnShapes, LinesFollowTheirPathInTheirColour) {
  auto* lines = Add<TGLLines>();
  const TAffineVector peak[] = {{-12, -9, 0}, {0, 12, 0}, {12, -9, 0}};
  lines->SetNodes(peak);
  lines->SetLineColor({0.0f, 1.0f, 0.0f, 1.0f});
  // Within a pixel of the place of a world point (a one-pixel line may round either way).
  const auto greenNear = [this](const TAffineVector& p) {
    int x = 0, y = 0;
    view.ScreenOf(p, x, y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (view.Pixel(x + dx, y + dy).Y > 0.5f) return true;
    return false;
  };
  view.Render();
  // Taken while the mode is still straight, giving (-6, 1.5), and kept: after SetMode the same
  // parameter yields another point, and the old one is needed for the last check.
  const TAffineVector straightMid = lines->PathPoint(0.5f);
  EXPECT_TRUE(greenNear(straightMid));
  lines->SetMode(lmSmooth);
  view.Render();
  const TAffineVector curveMid = lines->PathPoint(0.5f);
  EXPECT_TRUE(greenNear(curveMid)) << "drawn along the curve";
  EXPECT_FALSE(greenNear(straightMid)) << "not along the old segments";
}

TEST_F(DrawnShapes, GridDrawsLinesOnItsSamplesOnly) {
  auto* grid = Add<TGLGrid>();
  grid->SetLinesAlong({gaX, gaY});  // in the XY plane, seen face on
  grid->SetRange(gaY, {-8.0f, 8.0f, 4.0f});
  grid->SetRange(gaX, {-8.0f, 8.0f, 4.0f});
  // A single Z sample keeps the grid in one plane. X and Y have samples at -8, -4, 0, 4 and 8, so
  // there are 5 lines each way.
  grid->SetRange(gaZ, {0.0f, 0.0f, 1.0f});
  grid->SetLineColor({1.0f, 1.0f, 0.0f, 1.0f});
  grid->SetLineWidth(2.0f);
  view.Render();
  EXPECT_TRUE(TRenderedScene::Lit(view.PixelAt({4.0f, 2.0f, 0.0f}))) << "on the line x = 4";
  // Each of the two lit probes lies on a sample of one axis and between samples of the other, so
  // it is a line that lights it and not a crossing.
  EXPECT_TRUE(TRenderedScene::Lit(view.PixelAt({-2.0f, -4.0f, 0.0f}))) << "on the line y = -4";
  EXPECT_FALSE(TRenderedScene::Lit(view.PixelAt({2.0f, 2.0f, 0.0f}))) << "inside a cell";
  // Level with the line y = 4 but past the X range's Max of 8, so lines must stop where the range
  // of their own axis ends.
  EXPECT_FALSE(TRenderedScene::Lit(view.PixelAt({10.5f, 4.0f, 0.0f}))) << "beyond the range";
}

TEST_F(DrawnShapes, ChangedPlaneIsRecompiledAndUnchangedOneReplayed) {
  auto* plane = Add<TGLPlane>();
  plane->Material()->FrontProperties()->Diffuse()->SetColorVector({1, 1, 1, 1});
  plane->SetWidth(4.0f);
  plane->SetHeight(4.0f);
  view.Render();
  ASSERT_NE(plane->DisplayList(), nullptr);
  // Drawing compiled the list and cleared the flag, so a later mark can come from a new change
  // alone.
  EXPECT_FALSE(plane->PendingChanges().Contains(ckStructure));
  // A width of 4 covers X from -2 to 2, so 1.5 is lit and 5 is not. At 12 it reaches 6, and the
  // same 5 becomes lit.
  EXPECT_TRUE(TRenderedScene::Lit(view.PixelAt({1.5f, 0.0f, 0.0f})));
  EXPECT_FALSE(TRenderedScene::Lit(view.PixelAt({5.0f, 0.0f, 0.0f})));
  plane->SetWidth(12.0f);
  view.Render();
  EXPECT_TRUE(TRenderedScene::Lit(view.PixelAt({5.0f, 0.0f, 0.0f}))) << "the new width is drawn";
  plane->Position()->SetX(-8.0f);  // replayed from the same list, elsewhere
  view.Render();
  // Moved by -8, the plane covers X from -14 to -2: the place lit in the last frame is dark and
  // -10 is lit.
  EXPECT_FALSE(TRenderedScene::Lit(view.PixelAt({5.0f, 0.0f, 0.0f})));
  EXPECT_TRUE(TRenderedScene::Lit(view.PixelAt({-10.0f, 0.0f, 0.0f})));
}

TEST_F(DrawnShapes, AssignedCopiesDrawLikeTheirSources) {
  // The source stays outside the scene and is freed by its TOwned, while the copy belongs to the
  // scene's tree. What is drawn therefore comes from the values that Assign copied.
  TOwned<TGLCube> source(new TGLCube(nullptr));
  source->SetCubeWidth(6.0f);
  source->SetParts({cpFront});
  source->Material()->FrontProperties()->Diffuse()->SetColorVector({1, 0, 0, 1});
  auto* copy = Add<TGLCube>();
  copy->Assign(source.get());
  EXPECT_EQ(copy->CubeWidth(), 6.0f);
  EXPECT_EQ(copy->Parts(), TCubeParts{cpFront});
  view.Render();
  // With the default width of 1 the face would end at X = 0.5, so red at 2.5 needs both the copied
  // width and the copied material.
  EXPECT_GT(view.PixelAt({2.5f, 0.0f, 0.5f}).X, 0.9f);
}

}  // namespace
