// The state cache against a real OpenGL context. To show that a request sent nothing, the
// test changes the OpenGL state behind the cache's back first: a request that issued a
// call would undo that change, one that was skipped leaves it.
#include <gtest/gtest.h>

#include "Core/GLState.h"
#include "GLTestKit.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

class StateCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    WB_REQUIRE_GL(gl);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    if (gl.Valid()) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }

  static TVector4f Material(GLenum face, GLenum what) {
    TVector4f v;
    glGetMaterialfv(face, what, v.Data());
    return v;
  }
  static void ExpectColor(const TVector4f& actual, const TVector4f& expected) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "component " << i;
  }

  TGLTestContext gl;
  TGLStateCache cache;
};

TEST_F(StateCacheTest, EveryCachedStateSwitchesItsCapability) {
  for (int i = gsAlphaTest; i <= gsTextureCubeMap; ++i) {
    const auto state = static_cast<TGLCachedState>(i);
    const GLenum cap = GLStateSwitch(state);
    SCOPED_TRACE(testing::Message() << "state " << i << " cap 0x" << std::hex << cap);
    EXPECT_FALSE(cache.States().Contains(state));
    cache.EnableState(state);
    EXPECT_TRUE(glIsEnabled(cap));
    EXPECT_TRUE(cache.States().Contains(state));
    cache.DisableState(state);
    EXPECT_FALSE(glIsEnabled(cap));
  }
}

TEST_F(StateCacheTest, EnableAndDisableCallOpenGLOnlyOnARealChange) {
  // A fresh cache believes blending is off: disabling sends nothing.
  glEnable(GL_BLEND);
  cache.DisableState(gsBlend);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  glDisable(GL_BLEND);

  cache.EnableState(gsBlend);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  glDisable(GL_BLEND);       // behind the cache's back
  cache.EnableState(gsBlend);  // already on for the cache: nothing sent
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  glEnable(GL_BLEND);
  cache.DisableState(gsBlend);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(StateCacheTest, MaterialColorsAreSentWhenTheComparedComponentsDiffer) {
  const TVector4f emission{0.1f, 0.2f, 0.3f, 1.0f};
  const TVector4f ambient{0.4f, 0.4f, 0.4f, 1.0f};
  const TVector4f diffuse{0.5f, 0.6f, 0.7f, 1.0f};
  const TVector4f specular{0.9f, 0.9f, 0.9f, 1.0f};
  cache.SetMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 20);
  ExpectColor(Material(GL_FRONT, GL_EMISSION), emission);
  ExpectColor(Material(GL_FRONT, GL_AMBIENT), ambient);
  ExpectColor(Material(GL_FRONT, GL_DIFFUSE), diffuse);
  ExpectColor(Material(GL_FRONT, GL_SPECULAR), specular);
  GLint shininess = 0;
  glGetMaterialiv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_EQ(shininess, 20);
  // The back face was not touched.
  ExpectColor(Material(GL_BACK, GL_DIFFUSE), {0.8f, 0.8f, 0.8f, 1.0f});

  // Behind the back; then the same request sends nothing.
  const TVector4f white{1, 1, 1, 1};
  glMaterialfv(GL_FRONT, GL_EMISSION, white.Data());
  glMaterialfv(GL_FRONT, GL_DIFFUSE, white.Data());
  cache.SetMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 20);
  ExpectColor(Material(GL_FRONT, GL_EMISSION), white);
  ExpectColor(Material(GL_FRONT, GL_DIFFUSE), white);

  // Emission compares R, G, B only; diffuse compares alpha too.
  const TVector4f emissionOtherAlpha{0.1f, 0.2f, 0.3f, 0.5f};
  const TVector4f diffuseOtherAlpha{0.5f, 0.6f, 0.7f, 0.5f};
  cache.SetMaterialColors(GL_FRONT, emissionOtherAlpha, ambient, diffuseOtherAlpha, specular, 20);
  ExpectColor(Material(GL_FRONT, GL_EMISSION), white);
  ExpectColor(Material(GL_FRONT, GL_DIFFUSE), diffuseOtherAlpha);
}

TEST_F(StateCacheTest, MaterialRequestsForOtherFacesAreIgnored) {
  const TVector4f red{1, 0, 0, 1};
  cache.SetMaterialColors(GL_FRONT_AND_BACK, red, red, red, red, 5);
  cache.SetMaterialAlpha(GL_FRONT_AND_BACK, 0.5f);
  ExpectColor(Material(GL_FRONT, GL_DIFFUSE), {0.8f, 0.8f, 0.8f, 1.0f});
  ExpectColor(Material(GL_BACK, GL_DIFFUSE), {0.8f, 0.8f, 0.8f, 1.0f});
}

TEST_F(StateCacheTest, MaterialAlphaChangesOnlyTheDiffuseAlpha) {
  const TVector4f black{0, 0, 0, 1};
  const TVector4f diffuse{0.2f, 0.4f, 0.6f, 1.0f};
  cache.SetMaterialColors(GL_BACK, black, black, diffuse, black, 0);
  cache.SetMaterialAlpha(GL_BACK, 0.25f);
  ExpectColor(Material(GL_BACK, GL_DIFFUSE), {0.2f, 0.4f, 0.6f, 0.25f});
  const TVector4f white{1, 1, 1, 1};
  glMaterialfv(GL_BACK, GL_DIFFUSE, white.Data());
  cache.SetMaterialAlpha(GL_BACK, 0.25f);  // unchanged for the cache
  ExpectColor(Material(GL_BACK, GL_DIFFUSE), white);
}

TEST_F(StateCacheTest, AfterResetMaterialColorsEvenBlackIsSent) {
  const TVector4f black{0, 0, 0, 1};
  const TVector4f white{1, 1, 1, 1};
  cache.SetMaterialColors(GL_FRONT, black, black, black, black, 0);
  glMaterialfv(GL_FRONT, GL_AMBIENT, white.Data());
  glMateriali(GL_FRONT, GL_SHININESS, 7);

  cache.ResetMaterialColors();
  ExpectColor(Material(GL_FRONT, GL_AMBIENT), {0.2f, 0.2f, 0.2f, 1.0f});
  ExpectColor(Material(GL_BACK, GL_DIFFUSE), {0.8f, 0.8f, 0.8f, 1.0f});
  ExpectColor(Material(GL_BACK, GL_SPECULAR), black);
  GLint shininess = -1;
  glGetMaterialiv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_EQ(shininess, 0);

  for (GLenum what : {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR})
    glMaterialfv(GL_FRONT, what, white.Data());
  cache.SetMaterialColors(GL_FRONT, black, black, black, black, 0);
  for (GLenum what : {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR})
    ExpectColor(Material(GL_FRONT, what), black);
}

TEST_F(StateCacheTest, PolygonModesPerFace) {
  GLint modes[2] = {};
  cache.SetPolygonMode(GL_FRONT, GL_LINE);
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_LINE);
  EXPECT_EQ(modes[1], GL_FILL);

  // The back cache differed, so this still issues its call.
  cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[1], GL_LINE);

  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  cache.SetPolygonMode(GL_FRONT, GL_LINE);
  cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);
  EXPECT_EQ(modes[1], GL_FILL);

  cache.SetPolygonMode(GL_FRONT_LEFT, GL_POINT);  // not a face: ignored, no GL error
  cache.ResetPolygonModes();
  cache.SetPolygonMode(GL_BACK, GL_LINE);
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[1], GL_LINE);
}

TEST_F(StateCacheTest, TextureBindingsAreCachedPerUnit) {
  GLuint names[2] = {};
  glGenTextures(2, names);
  GLint bound = -1;

  // A fresh cache holds 0 for every unit, so binding 0 sends nothing.
  glBindTexture(GL_TEXTURE_2D, names[1]);
  cache.BindTexture(0, GL_TEXTURE_2D, 0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, GLint(names[1]));

  cache.BindTexture(0, GL_TEXTURE_2D, names[0]);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, GLint(names[0]));
  glBindTexture(GL_TEXTURE_2D, 0);
  cache.BindTexture(0, GL_TEXTURE_2D, names[0]);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);

  // The cache is per unit: the same name on unit 1 is bound.
  cache.BindTexture(1, GL_TEXTURE_2D, names[0]);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, GLint(names[0]));

  glBindTexture(GL_TEXTURE_2D, 0);
  cache.BindTexture(8, GL_TEXTURE_2D, names[1]);  // no such unit: ignored
  cache.ResetTextureBindings();
  cache.BindTexture(0, GL_TEXTURE_2D, names[0]);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, GLint(names[0]));
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(2, names);
}

TEST_F(StateCacheTest, TextureMatrixAndIdentityFlag) {
  TMatrix m = IdentityHmgMatrix;
  m[3] = {0.5f, 0.25f, 0, 1};
  m[0][0] = 2;
  cache.SetTextureMatrix(m);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  TMatrix read;
  glGetFloatv(GL_TEXTURE_MATRIX, read.Data());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(read.Data()[i], m.Data()[i]) << i;

  cache.ResetTextureMatrix();
  glGetFloatv(GL_TEXTURE_MATRIX, read.Data());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(read.Data()[i], IdentityHmgMatrix.Data()[i]) << i;

  // The cache believes the matrix is the identity now: resetting again sends nothing.
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(m.Data());
  glMatrixMode(GL_MODELVIEW);
  cache.ResetTextureMatrix();
  glGetFloatv(GL_TEXTURE_MATRIX, read.Data());
  EXPECT_EQ(read[0][0], 2.0f);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

TEST_F(StateCacheTest, FrontFaceWinding) {
  GLint face = 0;
  cache.InvertFrontFace();
  glGetIntegerv(GL_FRONT_FACE, &face);
  EXPECT_EQ(face, GL_CW);
  cache.InvertFrontFace();
  glGetIntegerv(GL_FRONT_FACE, &face);
  EXPECT_EQ(face, GL_CCW);
  cache.InvertFrontFace();
  cache.ResetFrontFace();
  glGetIntegerv(GL_FRONT_FACE, &face);
  EXPECT_EQ(face, GL_CCW);
  cache.InvertFrontFace();  // the reset restored the counter-clockwise belief
  glGetIntegerv(GL_FRONT_FACE, &face);
  EXPECT_EQ(face, GL_CW);
  cache.ResetFrontFace();
}

TEST_F(StateCacheTest, LightSwitchesAreSentOnlyWhenUnknownOrChanged) {
  // Unknown at first: sent, whatever OpenGL holds.
  glEnable(GL_LIGHT1);
  cache.SetLightEnabled(1, false);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  // Known off: nothing sent.
  glEnable(GL_LIGHT1);
  cache.SetLightEnabled(1, false);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  // A real change is sent; known on, nothing.
  glDisable(GL_LIGHT1);
  cache.SetLightEnabled(1, true);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  glDisable(GL_LIGHT1);
  cache.SetLightEnabled(1, true);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  // Forgotten by ResetLights and by ReadCurrentContext (a new context), not by ResetAll.
  cache.ResetAll();
  cache.SetLightEnabled(1, true);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  cache.ResetLights();
  cache.SetLightEnabled(1, true);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  glDisable(GL_LIGHT1);
  cache.ReadCurrentContext();
  cache.SetLightEnabled(1, true);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  // Lights the cache does not keep are ignored (TearDown finds no OpenGL error).
  cache.SetLightEnabled(TGLStateCache::cLights, true);
  cache.SetLightEnabled(-1, true);
  EXPECT_EQ(cache.SentLight(TGLStateCache::cLights), nullptr);
  EXPECT_EQ(cache.SentLight(-1), nullptr);
}

TEST_F(StateCacheTest, ResetAllKeepsEnabledStatesAndTheTextureMatrixFlag) {
  GLuint name = 0;
  glGenTextures(1, &name);
  cache.EnableState(gsDepthTest);
  cache.BindTexture(0, GL_TEXTURE_2D, name);
  cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  cache.InvertFrontFace();

  cache.ResetAll();

  GLint value = 0;
  glGetIntegerv(GL_FRONT_FACE, &value);
  EXPECT_EQ(value, GL_CCW);
  EXPECT_TRUE(cache.States().Contains(gsDepthTest));
  glDisable(GL_DEPTH_TEST);
  cache.EnableState(gsDepthTest);  // still cached as on: nothing sent
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  // Bindings are unknown (-1) after the reset, so even 0 is bound now.
  cache.BindTexture(0, GL_TEXTURE_2D, 0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(value, 0);
  // Polygon modes are unknown: the same mode is sent again.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  GLint modes[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_LINE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDeleteTextures(1, &name);
}

TEST_F(StateCacheTest, ReadingTheContextAdoptsWhatOpenGLHolds) {
  // OpenGL differs from what the cache was told, as a new context differs from the old one.
  cache.EnableState(gsDepthTest);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glFrontFace(GL_CW);
  glPolygonMode(GL_BACK, GL_POINT);
  glMatrixMode(GL_TEXTURE);
  glScalef(2.0f, 2.0f, 2.0f);
  glMatrixMode(GL_MODELVIEW);

  cache.ReadCurrentContext();

  EXPECT_FALSE(cache.States().Contains(gsDepthTest));
  EXPECT_TRUE(cache.States().Contains(gsBlend));
  cache.EnableState(gsDepthTest);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  cache.DisableState(gsBlend);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  cache.InvertFrontFace();  // known to be clockwise now
  GLint value = 0;
  glGetIntegerv(GL_FRONT_FACE, &value);
  EXPECT_EQ(value, GL_CCW);
  cache.ResetTextureMatrix();  // known not to be the identity
  TMatrix m;
  glGetFloatv(GL_TEXTURE_MATRIX, m.Data());
  EXPECT_EQ(m[0].X, 1.0f);
  glPolygonMode(GL_BACK, GL_FILL);  // behind the cache, which read GL_POINT
  cache.SetPolygonMode(GL_BACK, GL_POINT);
  GLint modes[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[1], GL_FILL) << "the mode read was taken as sent";
  cache.DisableState(gsDepthTest);
}

}  // namespace
