// Face properties and materials: what Apply and UnApply leave in OpenGL (read back with
// glGet / glIsEnabled against a real context, through a state cache that starts in step
// with it), the shared lighting and fog counters, and how changes reach the owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scene/GLCustomSceneObject.h"
#include "Materials/GLMaterial.h"
#include "Core/GLState.h"
#include "Materials/GLTexture.h"
#include "GLTestKit.h"
#include "ValuePrinters.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// An owner that records the change signals it receives.
class TSignalRecorder : public TGLUpdateAbleObject {
public:
  TSignalRecorder() : TGLUpdateAbleObject(nullptr) {}
  // Records and does not pass the signal on. Repeats are kept, so tests can check the number of
  // signals as well as their order and sender.
  void SignalChange(TObject* Sender) override { senders.push_back(Sender); }
  std::vector<TObject*> senders;
};

// A scene object that records change signals and structure changes.
class TRecordingSceneObject : public TGLSceneObject {
public:
  using TGLSceneObject::TGLSceneObject;
  // Records first, then hands the signal to the base class so the object still reacts as a normal
  // scene object would.
  void SignalChange(TObject* Sender) override {
    senders.push_back(Sender);
    TGLSceneObject::SignalChange(Sender);
  }
  void MarkStructureChanged() override {
    ++structureChanges;
    TGLSceneObject::MarkStructureChanged();
  }
  std::vector<TObject*> senders;
  int structureChanges = 0;
};

// Compares with a small tolerance and names the component that differs.
void ExpectVec4(const TVector4f& actual, const TVector4f& expected) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "component " << i;
}

// ---------------------------------------------------------------------------------------
// Properties and change signals (no OpenGL)

TEST(FacePropertiesTest, DefaultsAreOpenGLsDefaultMaterial) {
  // Without an owner the change signals have nowhere to go, so the properties can be used on their
  // own.
  TGLFaceProperties face(nullptr);
  ExpectVec4(face.Ambient()->ColorVector(), {0.2f, 0.2f, 0.2f, 1.0f});
  ExpectVec4(face.Diffuse()->ColorVector(), {0.8f, 0.8f, 0.8f, 1.0f});
  ExpectVec4(face.Emission()->ColorVector(), {0.0f, 0.0f, 0.0f, 1.0f});
  ExpectVec4(face.Specular()->ColorVector(), {0.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_EQ(face.Shininess(), 0);
  EXPECT_EQ(face.PolygonMode(), pmFill);
}

TEST(FacePropertiesTest, SettersSignalOnlyRealChangesAndRejectShininessOutOfRange) {
  TSignalRecorder owner;
  TGLFaceProperties face(&owner);

  // Both values equal the defaults, so neither call may signal.
  face.SetShininess(0);
  face.SetPolygonMode(pmFill);
  EXPECT_TRUE(owner.senders.empty());

  face.SetShininess(64);
  face.SetPolygonMode(pmPoints);
  // One signal for each real change, sent in the name of the face properties.
  EXPECT_EQ(owner.senders, (std::vector<TObject*>{&face, &face}));

  // A colour component change climbs through the face properties.
  owner.senders.clear();
  face.Diffuse()->SetAlpha(0.5f);
  // The sender is the face, not the colour inside it, so an owner need not know about the single
  // colours.
  EXPECT_EQ(owner.senders, std::vector<TObject*>{&face});

  owner.senders.clear();
  // The valid range is 0 to 128, as in OpenGL. The check comes before the value is stored: 64
  // survives and no signal goes out.
  EXPECT_THROW(face.SetShininess(129), EAssertionFailed);
  EXPECT_THROW(face.SetShininess(-1), EAssertionFailed);
  EXPECT_EQ(face.Shininess(), 64);
  EXPECT_TRUE(owner.senders.empty());

  TGLColor red(nullptr, {1.0f, 0.0f, 0.0f, 1.0f});
  face.SetEmission(red);
  ExpectVec4(face.Emission()->ColorVector(), {1.0f, 0.0f, 0.0f, 1.0f});
  // Pins down only that a signal arrives, not how many.
  EXPECT_FALSE(owner.senders.empty());
}

TEST(FacePropertiesTest, AssignCopiesEverythingWithOneSignalAndIgnoresOtherClasses) {
  // Each value differs from its default, so one that was not copied would show up below.
  TGLFaceProperties source(nullptr);
  source.Ambient()->SetColorVector({0.1f, 0.2f, 0.3f, 0.4f});
  source.Diffuse()->SetColorVector({0.5f, 0.6f, 0.7f, 0.8f});
  source.Emission()->SetColorVector({0.9f, 0.1f, 0.2f, 0.3f});
  source.Specular()->SetColorVector({0.4f, 0.5f, 0.6f, 0.7f});
  source.SetShininess(100);
  source.SetPolygonMode(pmLines);

  TSignalRecorder owner;
  TGLFaceProperties target(&owner);
  target.Assign(&source);
  ExpectVec4(target.Ambient()->ColorVector(), source.Ambient()->ColorVector());
  ExpectVec4(target.Diffuse()->ColorVector(), source.Diffuse()->ColorVector());
  ExpectVec4(target.Emission()->ColorVector(), source.Emission()->ColorVector());
  ExpectVec4(target.Specular()->ColorVector(), source.Specular()->ColorVector());
  EXPECT_EQ(target.Shininess(), 100);
  EXPECT_EQ(target.PolygonMode(), pmLines);
  // Four colours, the shininess and the polygon mode all change, but the owner hears of it once,
  // after which it can read the complete new state.
  EXPECT_EQ(owner.senders, std::vector<TObject*>{&target});

  owner.senders.clear();
  // An object of a foreign class is passed over in silence here, whereas TGLMaterial::Assign
  // throws EConvertError for it.
  const TGLColor color(nullptr, {1.0f, 1.0f, 1.0f, 1.0f});
  EXPECT_NO_THROW(target.Assign(&color));
  EXPECT_EQ(target.Shininess(), 100);
  EXPECT_TRUE(owner.senders.empty());
}

TEST(MaterialTest, DefaultsAndBlendedPerBlendingMode) {
  TGLMaterial material(nullptr);
  EXPECT_EQ(material.BlendingMode(), bmOpaque);
  EXPECT_TRUE(material.MaterialOptions().Empty());
  EXPECT_EQ(material.FaceCulling(), fcBufferDefault);
  EXPECT_EQ(material.MaterialLibrary(), nullptr);
  EXPECT_EQ(material.LibMaterialName(), "");
  // The two Has queries report without creating anything, so they must come before the getters
  // further down, which create what they return.
  EXPECT_FALSE(material.HasBackProperties());
  EXPECT_FALSE(material.HasTexture());
  EXPECT_TRUE(material.StoreMaterialProps());

  // Reading creates them.
  EXPECT_EQ(material.BackProperties()->Shininess(), 0);
  EXPECT_TRUE(material.HasBackProperties());
  // A texture created by reading starts disabled, so merely looking at it does not turn texturing
  // on.
  EXPECT_TRUE(material.Texture()->Disabled());
  EXPECT_TRUE(material.HasTexture());

  const struct {
    TBlendingMode mode;
    bool blended;
  } cases[] = {{bmOpaque, false}, {bmTransparency, true}, {bmAdditive, true},
               {bmAlphaTest50, false}, {bmAlphaTest100, false}};
  for (const auto& c : cases) {
    material.SetBlendingMode(c.mode);
    // The alpha-test modes keep or drop whole fragments and mix nothing, so they do not count as
    // blended.
    EXPECT_EQ(material.Blended(), c.blended) << "mode " << int(c.mode);
  }
}

TEST(MaterialTest, ChangesReachTheOwningSceneObject) {
  auto* object = new TRecordingSceneObject(nullptr);
  TGLMaterial* material = object->Material();

  material->SetBlendingMode(bmTransparency);
  material->SetBlendingMode(bmTransparency);
  material->SetMaterialOptions({moNoLighting});
  material->SetFaceCulling(fcCull);
  material->FrontProperties()->Diffuse()->SetAlpha(0.25f);
  // Five calls but four signals, because the repeated bmTransparency changes nothing. The colour
  // change, too, arrives with the material as its sender.
  EXPECT_EQ(object->senders, (std::vector<TObject*>(4, material)));
  EXPECT_TRUE(object->IsBlended());
  // Blending, options, culling and colours leave the geometry alone, so the object's structure is
  // not marked as changed.
  EXPECT_EQ(object->structureChanges, 0);

  // Enabling the texture changes the mapping: the display list is rebuilt.
  material->Texture()->SetDisabled(false);
  EXPECT_EQ(object->structureChanges, 1);

  // The object's setter assigns, then signals with the object as sender.
  object->senders.clear();
  TGLMaterial other(nullptr);
  other.SetBlendingMode(bmAlphaTest50);
  object->SetMaterial(other);
  EXPECT_EQ(material->BlendingMode(), bmAlphaTest50);
  EXPECT_FALSE(object->IsBlended());
  ASSERT_FALSE(object->senders.empty());
  // Only the last sender is checked, as the assignment itself may signal before the object does.
  EXPECT_EQ(object->senders.back(), object);

  // The object has no owner, so the test has to free it.
  TComponent::Free(object);
}

TEST(MaterialTest, AssignCopiesPropertiesAndDropsWhatTheSourceLacks) {
  TGLMaterial source(nullptr);
  source.FrontProperties()->Diffuse()->SetColorVector({0.1f, 0.2f, 0.3f, 0.4f});
  // Reading creates the back properties, so from here on the source has something for Assign to
  // carry over; the texture below works the same way.
  source.BackProperties()->SetShininess(7);
  source.SetBlendingMode(bmAdditive);
  source.SetMaterialOptions({moIgnoreFog, moNoLighting});
  source.SetFaceCulling(fcNoCull);
  source.Texture()->SetTextureMode(tmReplace);

  TSignalRecorder owner;
  TGLMaterial target(&owner);
  target.Assign(&source);
  ExpectVec4(target.FrontProperties()->Diffuse()->ColorVector(), {0.1f, 0.2f, 0.3f, 0.4f});
  ASSERT_TRUE(target.HasBackProperties());
  EXPECT_EQ(target.BackProperties()->Shininess(), 7);
  EXPECT_EQ(target.BlendingMode(), bmAdditive);
  EXPECT_EQ(target.MaterialOptions(), (TMaterialOptions{moIgnoreFog, moNoLighting}));
  EXPECT_EQ(target.FaceCulling(), fcNoCull);
  ASSERT_TRUE(target.HasTexture());
  EXPECT_EQ(target.Texture()->TextureMode(), tmReplace);

  // A source without back properties or texture frees the target's.
  TGLMaterial plain(nullptr);
  // The target still holds back properties and a texture from the first Assign, so this shows them
  // being removed and not just absent.
  target.Assign(&plain);
  EXPECT_FALSE(target.HasBackProperties());
  EXPECT_FALSE(target.HasTexture());
  EXPECT_EQ(target.BlendingMode(), bmOpaque);

  const TGLColor color(nullptr);
  // A foreign class is an error here, unlike in TGLFaceProperties::Assign, which ignores it.
  EXPECT_THROW(target.Assign(&color), EConvertError);
}

TEST(MaterialTest, TextureSetterAssignsOrFrees) {
  TGLMaterial material(nullptr);
  TGLTexture texture(nullptr);
  texture.SetTextureWrap(twNone);
  material.SetTexture(&texture);
  ASSERT_TRUE(material.HasTexture());
  // The material fills a texture of its own from the one passed in. The caller keeps ownership, so
  // a local variable will do.
  EXPECT_NE(material.Texture(), &texture);
  EXPECT_EQ(material.Texture()->TextureWrap(), twNone);
  // Null means "no texture" and frees the one the material has.
  material.SetTexture(nullptr);
  EXPECT_FALSE(material.HasTexture());
}

// ---------------------------------------------------------------------------------------
// Application against OpenGL

class MaterialApplyTest : public ::testing::Test {
protected:
  void SetUp() override {
    WB_REQUIRE_GL(gl);
    while (glGetError() != GL_NO_ERROR) {
    }
    // Materials change OpenGL through this cache, so the context info must carry it before any
    // Apply.
    rci.States = &states;
    // OpenGL starts with dithering on; everything the cache tracks is off otherwise.
    glDisable(GL_DITHER);
    // The cache leaves out requests it takes for redundant. If it started out of step with OpenGL,
    // an Apply could skip a change the test expects.
    states.ResetAll();
  }
  void TearDown() override {
    // Runs even if SetUp found no context, and glGetError needs one.
    if (gl.Valid()) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }

  static TVector4f MaterialColor(GLenum face, GLenum what) {
    TVector4f v;
    glGetMaterialfv(face, what, v.Data());
    return v;
  }
  static TVector4f CurrentColor() {
    TVector4f v;
    glGetFloatv(GL_CURRENT_COLOR, v.Data());
    return v;
  }
  // Returns the first value. The array has two entries because GL_POLYGON_MODE writes two, front
  // and back, and would run past a single integer.
  static GLint Integer(GLenum what) {
    GLint v[2] = {0, 0};
    glGetIntegerv(what, v);
    return v[0];
  }
  static float Float(GLenum what) {
    GLfloat v = 0.0f;
    glGetFloatv(what, &v);
    return v;
  }
  // Goes through the cache on purpose. A direct glEnable or glDisable would change OpenGL behind
  // its back and the two would no longer agree.
  void SetState(TGLCachedState state, bool on) {
    if (on)
      states.EnableState(state);
    else
      states.DisableState(state);
  }

  // Declared first and so destroyed last; the cache likewise outlives the context info that points
  // to it.
  TGLTestContext gl;
  TGLStateCache states;
  TRenderContextInfo rci;
};

TEST_F(MaterialApplyTest, LitMaterialSendsFrontColoursShininessAndPolygonMode) {
  // Lighting must be on before Apply, since it decides whether material colours or the plain
  // vertex colour are sent.
  SetState(gsLighting, true);
  TGLMaterial material(nullptr);
  TGLFaceProperties* front = material.FrontProperties();
  front->Ambient()->SetColorVector({0.1f, 0.2f, 0.3f, 1.0f});
  front->Diffuse()->SetColorVector({0.4f, 0.5f, 0.6f, 0.7f});
  front->Emission()->SetColorVector({0.7f, 0.8f, 0.9f, 1.0f});
  front->Specular()->SetColorVector({0.3f, 0.2f, 0.1f, 1.0f});
  front->SetShininess(32);
  front->SetPolygonMode(pmLines);
  // A value no colour of the material has, so any write to the current colour would be noticed
  // below.
  glColor4f(0.0f, 0.0f, 0.0f, 0.0f);

  material.Apply(rci);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  ExpectVec4(MaterialColor(GL_FRONT, GL_AMBIENT), {0.1f, 0.2f, 0.3f, 1.0f});
  ExpectVec4(MaterialColor(GL_FRONT, GL_DIFFUSE), {0.4f, 0.5f, 0.6f, 0.7f});
  ExpectVec4(MaterialColor(GL_FRONT, GL_EMISSION), {0.7f, 0.8f, 0.9f, 1.0f});
  ExpectVec4(MaterialColor(GL_FRONT, GL_SPECULAR), {0.3f, 0.2f, 0.1f, 1.0f});
  GLfloat shininess = 0.0f;
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_FLOAT_EQ(shininess, 32.0f);
  EXPECT_EQ(Integer(GL_POLYGON_MODE), GL_LINE);
  // Lit: the vertex colour is left alone.
  ExpectVec4(CurrentColor(), {0.0f, 0.0f, 0.0f, 0.0f});
  // False means that no further pass is wanted; this material has no shader that could ask for
  // one.
  EXPECT_FALSE(material.UnApply(rci));
}

TEST_F(MaterialApplyTest, NoLightingSendsTheDiffuseColourAndRestoresLightingOnlyIfItSwitchedItOff) {
  TGLMaterial material(nullptr);
  material.SetMaterialOptions({moNoLighting});
  material.FrontProperties()->Diffuse()->SetColorVector({0.1f, 0.2f, 0.3f, 0.4f});

  SetState(gsLighting, true);
  material.Apply(rci);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  // Counts that this Apply really switched lighting off, which is what entitles UnApply to switch
  // it back on.
  EXPECT_EQ(rci.LightingDisabledCount, 1);
  ExpectVec4(CurrentColor(), {0.1f, 0.2f, 0.3f, 0.4f});
  EXPECT_FALSE(material.UnApply(rci));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(rci.LightingDisabledCount, 0);

  // Lighting already off: nothing to restore.
  SetState(gsLighting, false);
  material.Apply(rci);
  // The count stays at 0 because there was nothing to switch off. UnApply therefore leaves
  // lighting as it found it, off.
  EXPECT_EQ(rci.LightingDisabledCount, 0);
  material.UnApply(rci);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(MaterialApplyTest, TheLastUnApplyOfAnyUnlitMaterialSwitchesLightingBackOn) {
  TGLMaterial first(nullptr), second(nullptr);
  first.SetMaterialOptions({moNoLighting});
  second.SetMaterialOptions({moNoLighting});
  SetState(gsLighting, true);

  first.Apply(rci);
  second.Apply(rci);  // lighting already off: the counter stays at 1
  EXPECT_EQ(rci.LightingDisabledCount, 1);
  // The count does not belong to a particular material: it goes from 1 to 0 here and lighting
  // comes back, although the first material has not been undone yet.
  second.UnApply(rci);
  EXPECT_EQ(rci.LightingDisabledCount, 0);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  // With the count already at 0 this must neither take it to -1 nor touch lighting.
  first.UnApply(rci);
  EXPECT_EQ(rci.LightingDisabledCount, 0);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
}

TEST_F(MaterialApplyTest, IgnoreFogSwitchesFogOffUntilUnApply) {
  TGLMaterial material(nullptr);
  material.SetMaterialOptions({moIgnoreFog});
  SetState(gsFog, true);
  material.Apply(rci);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  // Fog has its own counter, which works like the one for lighting.
  EXPECT_EQ(rci.FogDisabledCount, 1);
  material.UnApply(rci);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_EQ(rci.FogDisabledCount, 0);
}

struct TBlendCase {
  TBlendingMode mode;
  bool blend, alphaTest;
  // Zero where the mode does not blend; the test skips the factors in those rows.
  GLenum src, dst;          // expected blend factors when blending
  // GL_LESS with 0.25 is what the test sets beforehand, so rows with that pair say that Apply
  // leaves the alpha function alone.
  GLenum alphaFunc;         // expected alpha function after Apply
  float alphaRef;
};

TEST_F(MaterialApplyTest, EachBlendingModeSetsBlendAndAlphaTest) {
  const TBlendCase cases[] = {
      {bmOpaque, false, false, 0, 0, GL_LESS, 0.25f},
      {bmTransparency, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_LESS, 0.25f},
      {bmAdditive, true, true, GL_SRC_ALPHA, GL_ONE, GL_LESS, 0.25f},
      {bmAlphaTest50, false, true, 0, 0, GL_GEQUAL, 0.5f},
      {bmAlphaTest100, false, true, 0, 0, GL_GEQUAL, 1.0f},
  };
  for (const TBlendCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "blending mode " << int(c.mode));
    TGLMaterial material(nullptr);
    material.SetBlendingMode(c.mode);
    // The opposite of what is expected, and a recognisable alpha function.
    SetState(gsBlend, !c.blend);
    // Starting from the opposite means the check passes only if Apply itself sets the state, in
    // either direction.
    SetState(gsAlphaTest, !c.alphaTest);
    glBlendFunc(GL_ZERO, GL_ZERO);
    glAlphaFunc(GL_LESS, 0.25f);

    material.Apply(rci);
    EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), c.blend);
    EXPECT_EQ(bool(glIsEnabled(GL_ALPHA_TEST)), c.alphaTest);
    // When blending is off the factors have no effect, so they are not part of what a mode
    // promises.
    if (c.blend) {
      EXPECT_EQ(Integer(GL_BLEND_SRC), GLint(c.src));
      EXPECT_EQ(Integer(GL_BLEND_DST), GLint(c.dst));
    }
    EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GLint(c.alphaFunc));
    EXPECT_FLOAT_EQ(Float(GL_ALPHA_TEST_REF), c.alphaRef);

    // Only the alpha-test modes reset the alpha function; nothing else is restored.
    material.UnApply(rci);
    const bool alphaTestMode = c.mode == bmAlphaTest50 || c.mode == bmAlphaTest100;
    // For bmAlphaTest50 Apply sets GL_GEQUAL with 0.5 and UnApply returns to OpenGL's default,
    // GL_GREATER with 0. bmTransparency keeps the marker GL_LESS with 0.25 throughout.
    EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GLint(alphaTestMode ? GL_GREATER : GL_LESS));
    EXPECT_FLOAT_EQ(Float(GL_ALPHA_TEST_REF), alphaTestMode ? 0.0f : 0.25f);
    // Blending stays as Apply left it, so the next material has to set the state it needs for
    // itself.
    EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), c.blend);
  }
}

TEST_F(MaterialApplyTest, IgnoreBlendingRequestsLeavesBlendingAlone) {
  TGLMaterial material(nullptr);
  material.SetBlendingMode(bmTransparency);
  // With this flag set, bmTransparency, which otherwise turns on both blending and the alpha test,
  // must change neither.
  rci.IgnoreBlendingRequests = true;
  SetState(gsBlend, false);
  SetState(gsAlphaTest, false);
  material.Apply(rci);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

struct TCullCase {
  TFaceCulling culling;
  // The first is OpenGL's state before Apply, the second the buffer's own setting, which reaches
  // the material through the context info.
  bool cullingNow, bufferFaceCull;
  // The two are opposites in each row: back colours are sent exactly when culling ends up off and
  // back faces can be seen.
  bool expectCulling, expectBackColours;
};

// fcBufferDefault follows the buffer's setting whatever is enabled now. The rows for fcCull and
// fcNoCull give the buffer the opposite setting, to show that these modes ignore it.
TEST_F(MaterialApplyTest, FaceCullingFollowsTheModeAndSendsBackColoursWhenBackFacesShow) {
  const TCullCase cases[] = {
      {fcBufferDefault, true, false, false, true},  {fcBufferDefault, true, true, true, false},
      {fcBufferDefault, false, true, true, false},  {fcBufferDefault, false, false, false, true},
      {fcCull, true, false, true, false},           {fcCull, false, false, true, false},
      {fcNoCull, true, true, false, true},          {fcNoCull, false, true, false, true},
  };
  // Lighting off: the back faces still get the lit form (material colours).
  SetState(gsLighting, false);
  const TVector4f backDiffuse{0.1f, 0.9f, 0.3f, 1.0f};
  for (const TCullCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "culling " << int(c.culling) << ", enabled "
                                    << c.cullingNow << ", buffer " << c.bufferFaceCull);
    TGLMaterial material(nullptr);
    material.SetFaceCulling(c.culling);
    material.BackProperties()->Diffuse()->SetColorVector(backDiffuse);
    material.BackProperties()->SetPolygonMode(pmPoints);
    states.ResetAll();  // OpenGL's default colours, and the next request always sent
    // Puts the back faces in a known mode, so GL_FILL after Apply means that pmPoints was not
    // sent.
    states.SetPolygonMode(GL_BACK, GL_FILL);
    SetState(gsCullFace, c.cullingNow);
    rci.BufferFaceCull = c.bufferFaceCull;

    material.Apply(rci);
    EXPECT_EQ(bool(glIsEnabled(GL_CULL_FACE)), c.expectCulling);
    // Two values come back, front then back, so modes[1] is the mode of the back faces.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    if (c.expectBackColours) {
      ExpectVec4(MaterialColor(GL_BACK, GL_DIFFUSE), backDiffuse);
      EXPECT_EQ(modes[1], GL_POINT);
    } else {
      // OpenGL's default diffuse colour, which shows that nothing was sent for the hidden back
      // faces.
      ExpectVec4(MaterialColor(GL_BACK, GL_DIFFUSE), {0.8f, 0.8f, 0.8f, 1.0f});
      EXPECT_EQ(modes[1], GL_FILL);
    }
    material.UnApply(rci);
  }
}

TEST_F(MaterialApplyTest, ADisabledTextureSwitches2DTexturingOff) {
  TGLMaterial material(nullptr);
  // The call is made for its side effect: reading creates the texture, and a new one is disabled.
  material.Texture();  // exists, disabled
  // Texturing is on beforehand, so the material has to switch it off itself.
  SetState(gsTexture2D, true);
  material.Apply(rci);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(material.UnApply(rci));
}

TEST_F(MaterialApplyTest, OutOfRangeModesAreAssertionFailures) {
  TGLMaterial blending(nullptr);
  // The setter takes the value without complaint; the check comes in Apply, where the mode is put
  // to use.
  blending.SetBlendingMode(static_cast<TBlendingMode>(9));
  try {
    blending.Apply(rci);
    ADD_FAILURE() << "no assertion failure for the blending mode";
  } catch (const EAssertionFailed& e) {
    // Only the start of the text is compared, since what follows the bracket is not fixed by this
    // test.
    EXPECT_EQ(std::string(e.what()).rfind("Assertion failure (", 0), 0u) << e.what();
  }
  // A fresh material with the default blending mode, so the failure can come only from the culling
  // mode.
  TGLMaterial culling(nullptr);
  culling.SetFaceCulling(static_cast<TFaceCulling>(9));
  EXPECT_THROW(culling.Apply(rci), EAssertionFailed);
}

}  // namespace
