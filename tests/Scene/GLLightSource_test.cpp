// The light source: defaults, setters and their signals, and the OpenGL parameters that
// the scene sends for it, read back with glGetLightfv.
#include <gtest/gtest.h>

#include <memory>

#include "Scene/GLLightSource.h"
#include "Scene/GLScene.h"
#include "Scene/GLSceneRootObject.h"
#include "SceneTestKit.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// Checks a light source on two levels. The plain fixture needs no OpenGL context: it sets
// properties and reads back stored values, pending flags and the buffer's count of change
// requests. The derived fixture adds a context, plants known parameters in light 0, lets the scene
// apply its lights and reads back what OpenGL then holds. Since OpenGL transforms a light's
// position by the modelview matrix current at the time of the call, that matrix has to be set
// before the lights are applied.
struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};

void ExpectVectorNear(const TVector4f& actual, const TVector4f& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

class LightTest : public ::testing::Test {
protected:
  void SetUp() override {
    scene.reset(new TGLScene(nullptr));
    scene->AttachBuffer(&buffer);
    light = new TGLLightSource(nullptr);
    scene->ObjectRoot()->AddChild(light);
    // Attaching the buffer and adding the light may already have asked for repaints; clearing the
    // count last lets the tests compare it with absolute numbers.
    buffer.changeRequests = 0;
  }

  // Declared before the scene and therefore destroyed after it, so the scene never outlives the
  // buffer it is attached to.
  TTestBuffer buffer;
  std::unique_ptr<TGLScene, TFreeComponent> scene;
  TGLLightSource* light = nullptr;
};

class LightGLTest : public LightTest {
protected:
  void SetUp() override {
    WB_REQUIRE_GL(gl);
    while (glGetError() != GL_NO_ERROR) {
    }
    LightTest::SetUp();
    // With an identity modelview, eye coordinates equal world coordinates and positions can be
    // compared directly.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // OpenGL's own defaults for light 0, so that a parameter not sent shows.
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, TVector4f{0.0f, 0.0f, -1.0f, 0.0f}.Data());
    glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 0.0f);
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f);
  }
  void TearDown() override {
    if (gl.Valid()) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }
  // Four floats are room enough for any light parameter; scalars such as the cut-off arrive in X.
  static TVector4f Param(GLenum what) {
    TVector4f v;
    glGetLightfv(GL_LIGHT0, what, v.Data());
    return v;
  }
  void Apply() { scene->ApplyLights(8); }

  TBufferGL gl{buffer};
};

TEST_F(LightTest, Defaults) {
  EXPECT_EQ(light->GLLightId(), unsigned(GL_LIGHT0));
  ExpectVectorNear(light->SpotDirection()->AsVector(), {0.0f, 0.0f, -1.0f, 0.0f}, 0.0f);
  EXPECT_EQ(light->SpotExponent(), 0.0f);
  EXPECT_EQ(light->SpotCutOff(), 180.0f);
  EXPECT_EQ(light->ConstAttenuation(), 1.0f);
  EXPECT_EQ(light->LinearAttenuation(), 0.0f);
  EXPECT_EQ(light->QuadraticAttenuation(), 0.0f);
  EXPECT_TRUE(light->Shining());
  ExpectVectorNear(light->Ambient()->ColorVector(), {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
  ExpectVectorNear(light->Diffuse()->ColorVector(), {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f);
  ExpectVectorNear(light->Specular()->ColorVector(), {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
  EXPECT_EQ(light->LightStyle(), lsSpot);
}

TEST_F(LightTest, SpotCutOffAcceptsConesUpToNinetyDegreesOrNone) {
  struct TCase {
    float given, stored;
    bool signals;
  };
  // The cases build on each other: a refused value must leave what the previous case stored. After
  // 45, the -1 still reads 45, and after 180, the 179 still reads 180. Both 0 and 90 are accepted,
  // as is 180 for no cone.
  const TCase cases[] = {{120.0f, 180.0f, false}, {45.0f, 45.0f, true},   {45.0f, 45.0f, false},
                         {-1.0f, 45.0f, false},   {90.0f, 90.0f, true},   {90.5f, 90.0f, false},
                         {0.0f, 0.0f, true},      {180.0f, 180.0f, true}, {179.0f, 180.0f, false}};
  for (const TCase& c : cases) {
    const int before = buffer.changeRequests;
    light->SetSpotCutOff(c.given);
    EXPECT_EQ(light->SpotCutOff(), c.stored) << "given " << c.given;
    EXPECT_EQ(buffer.changeRequests - before, c.signals ? 1 : 0) << "given " << c.given;
  }
}

TEST_F(LightTest, SettersSignalOnlyRealChanges) {
  // These four repeat the defaults, so none may signal; the six below each differ from the stored
  // value and count once.
  light->SetShining(true);
  light->SetSpotExponent(0.0f);
  light->SetLightStyle(lsSpot);
  light->SetConstAttenuation(1.0f);
  EXPECT_EQ(buffer.changeRequests, 0);
  light->SetShining(false);
  light->SetSpotExponent(2.0f);
  light->SetLightStyle(lsOmni);
  light->SetConstAttenuation(0.5f);
  light->SetLinearAttenuation(0.25f);
  light->SetQuadraticAttenuation(0.125f);
  EXPECT_EQ(buffer.changeRequests, 6);
}

TEST_F(LightTest, ColourAndSpotDirectionSettersCopyTheValue) {
  TGLColor red(nullptr, {1.0f, 0.0f, 0.0f, 1.0f});
  light->SetDiffuse(red);
  ExpectVectorNear(light->Diffuse()->ColorVector(), red.ColorVector(), 0.0f);
  // The light keeps a colour object of its own. Holding on to this one would leave a dangling
  // pointer once the local goes out of scope.
  EXPECT_NE(light->Diffuse(), &red);
  EXPECT_GE(buffer.changeRequests, 1);

  TGLCoordinates direction(nullptr, {1.0f, 2.0f, 3.0f, 7.0f}, cstFree);
  // Reading the matrix clears the pending flag, so the flag found below can come only from the
  // setter.
  light->ModelMatrix();
  light->SetSpotDirection(direction);
  // The W of 7 is dropped: a direction needs W = 0 so that translations do not affect it.
  ExpectVectorNear(light->SpotDirection()->AsVector(), {1.0f, 2.0f, 3.0f, 0.0f}, 0.0f);
  EXPECT_TRUE(light->PendingChanges().Contains(ckModelMatrix));

  // Changing the spot direction in place marks the model matrix changed too.
  light->ModelMatrix();
  light->SpotDirection()->SetX(0.5f);
  EXPECT_TRUE(light->PendingChanges().Contains(ckModelMatrix));
}

TEST_F(LightTest, LightDrawsOnlyItsChildrenAndCannotBeHit) {
  TRenderContextInfo rci{};
  EXPECT_EQ(light->DisplayListHandle(rci), 0u);
  EXPECT_EQ(light->DisplayList(), nullptr);
  EXPECT_FALSE(light->RayHit({0.0f, 0.0f, 5.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}));
}

// ---------------------------------------------------------------------------------------
// OpenGL parameters

TEST_F(LightGLTest, PointLightSendsPositionColoursAndNoCone) {
  // The demo's light: a spot with no cone at (7, 15, 3).
  light->Position()->SetPoint(7.0f, 15.0f, 3.0f);
  // Direction and exponent are given values that differ from those planted in SetUp, so sending
  // them by mistake would be seen.
  light->SpotDirection()->SetVector(1.0f, 0.0f, 0.0f);
  light->SetSpotExponent(5.0f);
  light->Ambient()->SetColorVector({0.1f, 0.2f, 0.3f, 1.0f});
  light->Specular()->SetColorVector({0.5f, 0.5f, 0.5f, 1.0f});
  light->SetQuadraticAttenuation(0.25f);

  Apply();

  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  // W = 1 marks a positional light, in contrast to the parallel style, which sends W = 0.
  ExpectVectorNear(Param(GL_POSITION), {7.0f, 15.0f, 3.0f, 1.0f});
  ExpectVectorNear(Param(GL_AMBIENT), {0.1f, 0.2f, 0.3f, 1.0f});
  ExpectVectorNear(Param(GL_DIFFUSE), {1.0f, 1.0f, 1.0f, 1.0f});
  ExpectVectorNear(Param(GL_SPECULAR), {0.5f, 0.5f, 0.5f, 1.0f});
  EXPECT_EQ(Param(GL_SPOT_CUTOFF).X, 180.0f);
  // Neither direction nor exponent is sent without a cone.
  ExpectVectorNear(Param(GL_SPOT_DIRECTION), {0.0f, 0.0f, -1.0f, 0.0f});
  EXPECT_EQ(Param(GL_SPOT_EXPONENT).X, 0.0f);
  EXPECT_EQ(Param(GL_CONSTANT_ATTENUATION).X, 1.0f);
  EXPECT_EQ(Param(GL_LINEAR_ATTENUATION).X, 0.0f);
  EXPECT_EQ(Param(GL_QUADRATIC_ATTENUATION).X, 0.25f);
}

TEST_F(LightGLTest, SpotLightSendsItsConeInTheParentsFrame) {
  auto* rig = new TGLSceneObject(nullptr);
  scene->ObjectRoot()->AddChild(rig);
  rig->Position()->SetPoint(10.0f, 0.0f, 0.0f);
  // From here on the light's coordinates are relative to the rig: x = 10 + 1 = 11 in the world.
  light->MoveTo(rig);
  light->Position()->SetPoint(1.0f, 0.0f, 0.0f);
  light->SpotDirection()->SetVector(1.0f, 0.0f, 0.0f);
  // The light's own orientation does not turn its cone.
  light->SetTurnAngle(90.0f);
  light->SetSpotCutOff(45.0f);
  light->SetSpotExponent(5.0f);

  Apply();

  // Moving the parent moved the light.
  ExpectVectorNear(Param(GL_POSITION), {11.0f, 0.0f, 0.0f, 1.0f});
  // The rig is moved but not turned, so the direction must come back unchanged; the light's own 90
  // degree turn would have shown here.
  ExpectVectorNear(Param(GL_SPOT_DIRECTION), {1.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(Param(GL_SPOT_EXPONENT).X, 5.0f);
  EXPECT_EQ(Param(GL_SPOT_CUTOFF).X, 45.0f);
}

TEST_F(LightGLTest, OmniLightHasNoConeWhateverItsCutOff) {
  light->SetSpotCutOff(30.0f);
  light->SetLightStyle(lsOmni);
  // Plants a value that is neither the stored 30 nor the expected 180, so reading 180 proves that
  // the cut-off was actually sent.
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 10.0f);
  Apply();
  EXPECT_EQ(Param(GL_SPOT_CUTOFF).X, 180.0f);
}

TEST_F(LightGLTest, ParallelLightShinesAlongItsDirectionTurnedByParentAndItself) {
  auto* rig = new TGLSceneObject(nullptr);
  scene->ObjectRoot()->AddChild(rig);
  rig->SetTurnAngle(90.0f);
  light->MoveTo(rig);
  // Turning the parent and pitching the light separately makes the result depend on both matrices.
  light->SetPitchAngle(30.0f);
  // A parallel light has no place, so this position must not appear in what is sent.
  light->Position()->SetPoint(5.0f, 5.0f, 5.0f);
  light->SetLightStyle(lsParallel);

  Apply();

  // OpenGL has no separate parameter for a directional light; its direction travels in GL_POSITION
  // with W = 0.
  const TVector4f expected = Vec4Transform(light->SpotDirection()->AsVector(), light->WorldMatrix());
  const TVector4f sent = Param(GL_POSITION);
  ExpectVectorNear(sent, expected);
  EXPECT_EQ(sent.W, 0.0f) << "a directional light";
  // Without a visible turn, the comparison with the expected vector would also pass for an
  // unturned direction.
  EXPECT_GT(Vec3Length(Vec4Sub(sent, light->SpotDirection()->AsVector())), 0.5f)
      << "the direction must have been turned";
}

TEST_F(LightGLTest, PositionIsSentInTheCamerasView) {
  light->Position()->SetPoint(1.0f, 2.0f, 3.0f);
  TMatrix view = IdentityHmgMatrix;
  // The fourth row holds the translation, so this view moves the world by -10 along Z and the
  // light's z becomes 3 - 10 = -7.
  view[3] = {0.0f, 0.0f, -10.0f, 1.0f};
  // Must come before Apply, because later changes to the matrix do not affect a position already
  // sent.
  glLoadMatrixf(view.Data());
  Apply();
  // OpenGL keeps light positions in eye coordinates.
  ExpectVectorNear(Param(GL_POSITION), {1.0f, 2.0f, -7.0f, 1.0f});
  glLoadIdentity();
}

}  // namespace
