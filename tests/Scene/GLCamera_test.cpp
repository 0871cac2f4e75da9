// The camera: projection of every style read back from OpenGL, the view with and without a
// target, orbiting, the target distance, the setters' clamps and the target's free
// notification.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CaseNames.h"
#include "Scene/GLCamera.h"
#include "Scene/GLScene.h"
#include "Scene/GLSceneRootObject.h"
#include "SceneTestKit.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// Drives a camera inside a small scene and judges it mainly by the matrices that OpenGL hands
// back. Project and View start from an identity matrix, let the camera apply itself and return
// what was read; FrustumOf and OrthoOf turn a projection back into the window it was built from,
// so that expectations can be written as edges and distances. The setter tests compare stored
// values and the buffer's count of change requests instead. The target tests free camera and
// target in both orders, which is why the fixture holds them as plain pointers inside the scene.
struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};

// OpenGL's matrices in our row layout: element [c][r] of TMatrix is OpenGL's (row r,
// column c). The names below are the OpenGL ones.
struct TFrustumWindow {
  // Edges are measured on the near plane for a frustum; nearPlane and farPlane are distances in
  // front of the eye, so they are positive although the view looks down -Z.
  double left, right, bottom, top, nearPlane, farPlane;
};

// Recovers the window of a glFrustum matrix.
TFrustumWindow FrustumOf(const TMatrix& p) {
  // a is -(f+n)/(f-n) and b is -2fn/(f-n), so b/(a-1) leaves n and b/(a+1) leaves f. With n = 1
  // and f = 3, a = -2 and b = -3, which give -3/-3 = 1 and -3/-1 = 3.
  const double a = p[2][2], b = p[3][2];
  const double n = b / (a - 1.0);
  const double f = b / (a + 1.0);
  const double sx = p[0][0], ox = p[2][0];
  const double sy = p[1][1], oy = p[2][1];
  // sx = 2n/(r-l), ox = (r+l)/(r-l)
  const double width = 2.0 * n / sx, height = 2.0 * n / sy;
  // ox times the width is r+l. Half of sum minus width is then the left edge and half of sum plus
  // width the right one; an off-centre window therefore survives the round trip.
  const double sumX = ox * width, sumY = oy * height;
  return {(sumX - width) / 2.0, (sumX + width) / 2.0, (sumY - height) / 2.0, (sumY + height) / 2.0,
          n, f};
}

// Recovers the box of a glOrtho matrix.
TFrustumWindow OrthoOf(const TMatrix& p) {
  // The depth entry is -2/(f-n) and the translation entries are negated sums over differences,
  // hence the minus signs. For near 1 and far 2 the entries are -2 and -3, so depth = 1, sumZ = 3
  // and the planes come back as 1 and 2.
  const double width = 2.0 / p[0][0], height = 2.0 / p[1][1], depth = -2.0 / p[2][2];
  const double sumX = -p[3][0] * width, sumY = -p[3][1] * height, sumZ = -p[3][2] * depth;
  return {(sumX - width) / 2.0, (sumX + width) / 2.0, (sumY - height) / 2.0, (sumY + height) / 2.0,
          (sumZ - depth) / 2.0, (sumZ + depth) / 2.0};
}

// A tolerance of 0 asks for exact equality, which the tests use for defaults and for values that
// must not have moved.
void ExpectVectorNear(const TVector4f& actual, const TVector4f& expected, float tolerance = 1e-4f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

class CameraTest : public ::testing::Test {
protected:
  void SetUp() override {
    WB_REQUIRE_GL(gl);
    // OpenGL may hold several error flags and returns one per call, so the loop drains them;
    // otherwise TearDown would blame this test for an older error.
    while (glGetError() != GL_NO_ERROR) {
    }
    scene.reset(new TGLScene(nullptr));
    camera = new TGLCamera(nullptr);
    scene->CameraRoot()->AddChild(camera);
    target = new TGLSceneObject(nullptr);
    scene->ObjectRoot()->AddChild(target);
    scene->AttachBuffer(&buffer);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, so OpenGL may be asked for errors only if the
    // context came up.
    if (gl.Valid()) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }

  // The projection from an identity matrix, as the buffer asks for it.
  TMatrix Project(int width, int height, TRectangle viewport = {}, int dpi = 96) {
    // A viewport of width 0, which is the default argument, stands for the whole view.
    if (viewport.Width == 0) viewport = {0, 0, width, height};
    glMatrixMode(GL_PROJECTION);
    // With identity underneath, the matrix read back is the camera's own contribution, and a
    // camera that does nothing is recognised by the identity left behind.
    glLoadIdentity();
    camera->ApplyProjection(viewport, width, height, dpi);
    const TMatrix p = CurrentProjection();
    // The matrix mode is global OpenGL state. This line is skipped if ApplyProjection throws, so a
    // test that expects an exception has to restore the mode itself.
    glMatrixMode(GL_MODELVIEW);
    return p;
  }
  TMatrix View() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera->ApplyView();
    return CurrentModelView();
  }

  // Members are destroyed in reverse order: the scene goes first, while the context and the buffer
  // it is attached to still exist. Keep the scene declared after both.
  TTestBuffer buffer;
  TBufferGL gl{buffer};
  std::unique_ptr<TGLScene, TFreeComponent> scene;
  TGLCamera* camera = nullptr;
  TGLSceneObject* target = nullptr;
};

// ---------------------------------------------------------------------------------------
// Projection

struct TPerspectiveCase {
  const char* name;
  int width, height;
  float focalLength;
  // Expected values: the near distance and half the window's sides measured at that distance.
  double nearPlane, halfWidth, halfHeight;
};
// GoogleTest finds this overload by its name and prints the case name in failure messages instead
// of raw bytes.
void PrintTo(const TPerspectiveCase& c, std::ostream* os) { *os << c.name; }

class PerspectiveTest : public CameraTest, public ::testing::WithParamInterface<TPerspectiveCase> {};

TEST_P(PerspectiveTest, WindowAndNearPlaneFollowFocalLengthSizeAndDPI) {
  const TPerspectiveCase& c = GetParam();
  camera->SetFocalLength(c.focalLength);
  const TFrustumWindow f = FrustumOf(Project(c.width, c.height));

  EXPECT_NEAR(camera->NearPlane(), c.nearPlane, 1e-4);
  EXPECT_NEAR(f.nearPlane, c.nearPlane, 1e-4);
  // The far plane is the near plane plus the default depth of view of 100. The tolerance is wider
  // because a lies close to -1 here, so a+1 in FrustumOf cancels most digits and magnifies float
  // rounding.
  EXPECT_NEAR(f.farPlane, c.nearPlane + 100.0, 2e-2);
  EXPECT_NEAR(f.right, c.halfWidth, 1e-4);
  EXPECT_NEAR(f.left, -c.halfWidth, 1e-4);
  EXPECT_NEAR(f.top, c.halfHeight, 1e-4);
  EXPECT_NEAR(f.bottom, -c.halfHeight, 1e-4);
  // The radius is half the window's diagonal divided by the near distance, so it does not depend
  // on where the near plane lies. Landscape gives 0.58425 / 0.42308, about 1.381.
  EXPECT_NEAR(camera->ViewportRadius(),
              std::sqrt(c.halfWidth * c.halfWidth + c.halfHeight * c.halfHeight) / c.nearPlane, 1e-3);
}

// The shorter side follows the aspect ratio: 0.5 x 324 / 536 = 0.30224. Doubling the focal length
// doubles the near distance and leaves the window alone, which narrows the angle of view.
INSTANTIATE_TEST_SUITE_P(
    Views, PerspectiveTest,
    ::testing::Values(
        // 30 x 2 x 96 / (25.4 x 536) = 0.4231; the larger side spans one unit at the near plane.
        TPerspectiveCase{"Landscape", 536, 324, 30.0f, 0.42308, 0.5, 0.30224},
        TPerspectiveCase{"Portrait", 324, 536, 30.0f, 0.42308, 0.30224, 0.5},
        TPerspectiveCase{"DoubleFocalLength", 536, 324, 60.0f, 0.84617, 0.5, 0.30224},
        TPerspectiveCase{"Square", 100, 100, 50.0f, 3.77953, 0.5, 0.5}),
    PrintedCaseName());

TEST_F(CameraTest, PartialViewportSelectsItsPartOfTheWindow) {
  camera->SetFocalLength(30.0f);
  // The right half of a 536 x 324 view.
  const TFrustumWindow f = FrustumOf(Project(536, 324, {268, 0, 268, 324}));
  // Pixel 268 of 536 is the middle of a window running from -0.5 to 0.5, so this part starts at 0.
  // Its full height keeps the top edge unchanged.
  EXPECT_NEAR(f.left, 0.0, 1e-4);
  EXPECT_NEAR(f.right, 0.5, 1e-4);
  EXPECT_NEAR(f.top, 0.30224, 1e-4);
}

TEST_F(CameraTest, SceneScaleAndNearPlaneBiasScaleTheWindow) {
  camera->SetFocalLength(30.0f);
  camera->SetSceneScale(2.0f);
  TFrustumWindow f = FrustumOf(Project(536, 324));
  EXPECT_NEAR(f.right, 0.25, 1e-4);

  // Back to 1 first, so that the bias is measured alone. It scales near distance and window alike:
  // 1.0 / 0.84617 equals 0.5 / 0.42308, so the angle of view stays the same.
  camera->SetSceneScale(1.0f);
  camera->SetNearPlaneBias(2.0f);
  f = FrustumOf(Project(536, 324));
  EXPECT_NEAR(camera->NearPlane(), 2.0 * 0.42308, 1e-4);
  EXPECT_NEAR(f.right, 1.0, 1e-4);
}

TEST_F(CameraTest, OrthogonalProjectionSpansAHundredOverTwiceTheFocalLength) {
  camera->SetFocalLength(30.0f);
  camera->SetCameraStyle(csOrthogonal);
  const TFrustumWindow f = OrthoOf(Project(536, 324));
  // 100 / (2 x 30) = 1.6667 is half the larger side; the smaller one follows the aspect ratio and
  // gives 1.0075. The near distance is the same as in the perspective style.
  EXPECT_NEAR(f.right, 100.0 / 60.0, 1e-4);
  EXPECT_NEAR(f.left, -100.0 / 60.0, 1e-4);
  EXPECT_NEAR(f.top, 100.0 / 60.0 * 324.0 / 536.0, 1e-4);
  EXPECT_NEAR(f.nearPlane, 0.42308, 1e-4);
  EXPECT_NEAR(f.farPlane, 100.42308, 1e-3);
}

TEST_F(CameraTest, Ortho2DMapsPixels) {
  camera->SetCameraStyle(csOrtho2D);
  const TMatrix p = Project(200, 100);
  // The view's far corner in pixels lands on clip (1, 1) and pixel (0, 0) on (-1, -1), so the
  // origin is at the lower left and one unit is one pixel.
  ExpectVectorNear(Vec4Transform({200.0f, 100.0f, 0.0f, 1.0f}, p), {1.0f, 1.0f, 0.0f, 1.0f});
  ExpectVectorNear(Vec4Transform({0.0f, 0.0f, 0.0f, 1.0f}, p), {-1.0f, -1.0f, 0.0f, 1.0f});
  EXPECT_EQ(camera->NearPlane(), -1.0f);
  EXPECT_NEAR(camera->ViewportRadius(), std::sqrt(200.0 * 200.0 + 100.0 * 100.0) / 2.0, 1e-3);
}

TEST_F(CameraTest, InfinitePerspectiveKeepsPointsAtAnyDistanceInsideTheFarPlane) {
  camera->SetFocalLength(30.0f);
  camera->SetCameraStyle(csInfinitePerspective);
  const TMatrix p = Project(536, 324);
  const float n = camera->NearPlane();
  // The divisor is the window's larger side, one unit as in the ordinary perspective.
  EXPECT_NEAR(p[0][0], 2.0f * n / 1.0f, 1e-5f);
  // With e = 0.0001, a point at distance d gets the depth (1-e) - (2-e)n/d. That is exactly -1 at
  // d = n and approaches 0.9999 as d grows, so it stays below 1 without any far plane.
  EXPECT_NEAR(p[2][2], 0.0001f - 1.0f, 1e-7f);
  EXPECT_EQ(p[2][3], -1.0f);
  EXPECT_NEAR(p[3][2], (0.0001f - 2.0f) * n, 1e-6f);
  EXPECT_EQ(p[3][3], 0.0f);
  // A point very far ahead still has a depth below 1; a point on the near plane is at -1.
  for (float distance : {10.0f, 1e4f, 1e7f}) {
    const TVector4f clip = Vec4Transform({0.0f, 0.0f, -distance, 1.0f}, p);
    EXPECT_LT(clip.Z / clip.W, 1.0f) << distance;
  }
  const TVector4f nearPoint = Vec4Transform({0.0f, 0.0f, -n, 1.0f}, p);
  EXPECT_NEAR(nearPoint.Z / nearPoint.W, -1.0f, 1e-4f);
}

TEST_F(CameraTest, CustomStyleHandsTheProjectionToItsHandler) {
  camera->SetCameraStyle(csCustom);
  TRectangle seenViewport;
  int seenDPI = 0;
  float seenRadius = 0.0f;
  camera->SetOnCustomPerspective(
      [&](const TRectangle& viewport, int, int, int DPI, float& radius) {
        seenViewport = viewport;
        seenDPI = DPI;
        seenRadius = radius;
        // The handler may overwrite the radius through its reference. It arrives as half the
        // viewport's diagonal, 500 / 2 = 250 for 300 x 400, and the camera must keep the 7 written
        // here.
        radius = 7.0f;
        glOrtho(-1.0, 1.0, -1.0, 1.0, 1.0, 2.0);
      });
  const TMatrix p = Project(300, 400, {0, 0, 300, 400}, 72);
  EXPECT_EQ(seenViewport.Height, 400);
  EXPECT_EQ(seenDPI, 72);
  EXPECT_NEAR(seenRadius, 250.0f, 1e-4f);
  EXPECT_EQ(camera->ViewportRadius(), 7.0f);
  // Planes at 1 and 2 give -2 / (2 - 1) = -2, which shows that the handler's glOrtho is the
  // projection in effect.
  EXPECT_NEAR(p[2][2], -2.0f, 1e-6f);
}

TEST_F(CameraTest, EmptyViewLeavesTheProjectionUntouched) {
  for (const auto& size : {std::pair{0, 100}, std::pair{100, 0}, std::pair{-3, -3}}) {
    // The viewport is passed explicitly because Project would replace one of width 0; the
    // emptiness being tested is that of the view size.
    const TMatrix p = Project(size.first, size.second, {0, 0, 1, 1});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p.Data()[i], IdentityHmgMatrix.Data()[i]);
    EXPECT_EQ(camera->NearPlane(), 0.0f);
  }
}

TEST_F(CameraTest, UnknownStyleIsAnAssertion) {
  camera->SetCameraStyle(static_cast<TGLCameraStyle>(12));
  EXPECT_THROW(Project(100, 100), EAssertionFailed);
  // Project threw before it could switch the matrix mode back.
  glMatrixMode(GL_MODELVIEW);
}

// ---------------------------------------------------------------------------------------
// Setters

TEST_F(CameraTest, SettersClampOutOfRangeValues) {
  enum TProperty { pFocalLength, pSceneScale, pNearPlaneBias };
  struct TCase {
    const char* what;
    TProperty property;
    float given, stored;
  };
  // Focal length and bias turn anything from 0 down into 1, whereas the scene scale replaces just
  // 0 and keeps negative values.
  const TCase cases[] = {
      {"focal length 0", pFocalLength, 0.0f, 1.0f},
      {"focal length -5", pFocalLength, -5.0f, 1.0f},
      {"focal length 35", pFocalLength, 35.0f, 35.0f},
      {"scene scale 0", pSceneScale, 0.0f, 1.0f},
      {"scene scale -2", pSceneScale, -2.0f, -2.0f},
      {"near plane bias -1", pNearPlaneBias, -1.0f, 1.0f},
      {"near plane bias 0", pNearPlaneBias, 0.0f, 1.0f},
      {"near plane bias 3", pNearPlaneBias, 3.0f, 3.0f},
  };
  TGLCamera& cam = *camera;
  const auto set = [&cam](TProperty property, float value) {
    switch (property) {
      case pFocalLength: cam.SetFocalLength(value); break;
      case pSceneScale: cam.SetSceneScale(value); break;
      case pNearPlaneBias: cam.SetNearPlaneBias(value); break;
    }
  };
  const auto get = [&cam](TProperty property) {
    switch (property) {
      case pFocalLength: return cam.FocalLength();
      case pSceneScale: return cam.SceneScale();
      case pNearPlaneBias: return cam.NearPlaneBias();
    }
    // The lambda's return type is deduced, so this fallback has to be a float like the getters'
    // results.
    return 0.0f;
  };
  // Each property is set to 7 first, so a setter that merely ignored a bad value would show 7
  // instead of the expected 1.
  for (const TCase& c : cases) {
    set(c.property, 7.0f);
    set(c.property, c.given);
    EXPECT_EQ(get(c.property), c.stored) << c.what;
  }
}

TEST_F(CameraTest, DefaultsAndChangeSignals) {
  EXPECT_EQ(camera->FocalLength(), 50.0f);
  EXPECT_EQ(camera->DepthOfView(), 100.0f);
  EXPECT_EQ(camera->NearPlaneBias(), 1.0f);
  EXPECT_EQ(camera->SceneScale(), 1.0f);
  EXPECT_EQ(camera->CameraStyle(), csPerspective);
  ExpectVectorNear(camera->Direction()->AsVector(), {0.0f, 0.0f, -1.0f, 0.0f}, 0.0f);
  ExpectVectorNear(camera->Up()->AsVector(), {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f);

  camera->ModelMatrix();  // nothing pending: the next model change signals
  const int before = buffer.changeRequests;
  camera->SetFocalLength(50.0f);
  camera->SetCameraStyle(csPerspective);
  EXPECT_EQ(buffer.changeRequests, before) << "an unchanged value signals nothing";
  camera->SetFocalLength(20.0f);
  EXPECT_EQ(buffer.changeRequests, before + 1);
  // Reading the matrix settles the pending change, as before the first count, so that the next one
  // signals again.
  camera->ModelMatrix();
  camera->SetDepthOfView(50.0f);
  EXPECT_EQ(buffer.changeRequests, before + 2);
  // No matrix is read between these three changes, yet each must add a signal of its own.
  camera->SetCameraStyle(csOrthogonal);
  camera->SetSceneScale(2.0f);
  camera->SetNearPlaneBias(2.0f);
  EXPECT_EQ(buffer.changeRequests, before + 5);
}

// ---------------------------------------------------------------------------------------
// View

TEST_F(CameraTest, ViewAimsAtTheTargetWhateverTheDirection) {
  camera->Position()->SetPoint(0.0f, 0.0f, 10.0f);
  target->Position()->SetPoint(5.0f, 0.0f, 10.0f);
  camera->SetTargetObject(target);
  // Facing away from the target: the view must not care.
  camera->Direction()->SetVector(0.0f, 0.0f, 1.0f);

  const TMatrix view = View();

  // The target lies straight ahead, five units away.
  ExpectVectorNear(Vec4Transform(target->WorldPosition(), view), {0.0f, 0.0f, -5.0f, 1.0f});
  // The offset (5, 0, 0) is kept as a unit vector in world space, not in view space.
  ExpectVectorNear(camera->LastDirection(), {1.0f, 0.0f, 0.0f, 0.0f});
}

TEST_F(CameraTest, ViewWithoutTargetLooksAlongTheDirectionCarriedByTheParent) {
  // A camera under a parent turned by 90 degrees about Y.
  auto* rig = new TGLSceneObject(nullptr);
  scene->CameraRoot()->AddChild(rig);
  rig->Position()->SetPoint(1.0f, 2.0f, 3.0f);
  rig->SetTurnAngle(90.0f);
  // The camera moves from the camera root to the rig, so its world position and direction now come
  // from the rig's matrix.
  rig->AddChild(camera);

  const TMatrix view = View();

  // W = 0 makes this a direction: the rig's turn applies and its translation does not.
  const TVector4f expectedDirection = Vec4Transform({0.0f, 0.0f, -1.0f, 0.0f}, rig->WorldMatrix());
  ExpectVectorNear(camera->LastDirection(), expectedDirection);
  const TVector4f ahead = Vec4AddScaled(camera->WorldPosition(), expectedDirection, 4.0f);
  ExpectVectorNear(Vec4Transform(ahead, view), {0.0f, 0.0f, -4.0f, 1.0f});
  ExpectVectorNear(Vec4Transform(camera->WorldPosition(), view), {0.0f, 0.0f, 0.0f, 1.0f});
}

TEST_F(CameraTest, TargetAtTheCamerasOwnPositionFallsBackToItsDirection) {
  camera->Position()->SetPoint(0.0f, 0.0f, 3.0f);
  target->Position()->SetPoint(0.0f, 0.0f, 3.0f);
  camera->SetTargetObject(target);
  const TMatrix view = View();
  // The offset to the target has length 0, and normalising it by plain division would spread NaN
  // through the matrix.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(view.Data()[i]));
  // The camera stands at z = 3 and looks along -Z, so a point at z = 1 is two units ahead.
  ExpectVectorNear(Vec4Transform({0.0f, 0.0f, 1.0f, 1.0f}, view), {0.0f, 0.0f, -2.0f, 1.0f});
}

TEST_F(CameraTest, DeferredApplyReplacesTheView) {
  camera->Position()->SetPoint(4.0f, 0.0f, 0.0f);
  int calls = 0;
  camera->SetOnDeferredApply([&calls](TObject*) { ++calls; });
  camera->MarkStructureChanged();
  const TMatrix view = View();
  EXPECT_EQ(calls, 1);
  // A camera at x = 4 would have left a translation; exact identity shows that the handler ran in
  // place of the view. The structure flag must stay pending, since nothing was applied.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(view.Data()[i], IdentityHmgMatrix.Data()[i]);
  EXPECT_TRUE(camera->PendingChanges().Contains(ckStructure));

  camera->SetOnDeferredApply({});
  View();
  EXPECT_FALSE(camera->PendingChanges().Contains(ckStructure)) << "applying clears the flag";
}

// ---------------------------------------------------------------------------------------
// Target, orbit, distance

TEST_F(CameraTest, TargetDistanceAndOrbit) {
  EXPECT_EQ(camera->TargetDistance(), 1.0f);
  camera->Position()->SetPoint(3.0f, 4.0f, 0.0f);
  camera->OrbitTarget(10.0f, 10.0f);  // no target: nothing moves
  ExpectVectorNear(camera->Position()->AsVector(), {3.0f, 4.0f, 0.0f, 1.0f}, 0.0f);

  // The offset from target to camera is (3, 0, -4), of length 5. Both are at height 4, so a turn
  // about the vertical must preserve Y as well as the distance.
  target->Position()->SetPoint(0.0f, 4.0f, 4.0f);
  camera->SetTargetObject(target);
  EXPECT_NEAR(camera->TargetDistance(), 5.0f, 1e-5f);

  camera->OrbitTarget(0.0f, 90.0f);
  EXPECT_NEAR(camera->TargetDistance(), 5.0f, 1e-4f);
  EXPECT_NEAR(camera->Position()->Y(), 4.0f, 1e-4f) << "a turn keeps the height";
  // Height and distance would also hold if nothing moved, so this asks for a real displacement.
  EXPECT_GT(Vec3Length(Vec4Sub(camera->Position()->AsVector(), TVector4f{3.0f, 4.0f, 0.0f, 1.0f})),
            1.0f);
}

TEST_F(CameraTest, FreedTargetIsDropped) {
  camera->SetTargetObject(target);
  TComponent::Free(target);
  // The fixture's pointer dangles after the free; the camera must have cleared its own.
  target = nullptr;
  EXPECT_EQ(camera->TargetObject(), nullptr);
  EXPECT_EQ(camera->TargetDistance(), 1.0f);
  View();  // no target any more: looks along its direction
}

TEST_F(CameraTest, FreedCameraLeavesItsTargetAlone) {
  camera->SetTargetObject(target);
  TComponent::Free(camera);
  camera = nullptr;
  // Had the freed camera stayed registered with the target, this change or the free below could
  // reach it.
  target->Position()->SetPoint(1.0f, 0.0f, 0.0f);  // nothing is told about it any more
  TComponent::Free(target);
  target = nullptr;
}

TEST_F(CameraTest, CameraDrawsOnlyItsChildrenAndCannotBeHit) {
  std::vector<std::string> log;
  auto* child = new TRecordingObject(nullptr);
  child->SetName("child");
  child->log = &log;
  // Direct drawing avoids a display list, so the child logs its name during the Draw call below.
  child->SetObjectStyle({sfDirectDraw});
  camera->AddChild(child);
  TRenderContextInfo rci{};
  rci.Scene = scene.get();
  rci.States = &buffer.StateCache();
  camera->Draw(rci);
  EXPECT_EQ(log, (std::vector<std::string>{"child"}));
  EXPECT_EQ(camera->DisplayList(), nullptr);
  EXPECT_FALSE(camera->RayHit({0.0f, 0.0f, 5.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}));
}

}  // namespace
