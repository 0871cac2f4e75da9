// The scene component: roots and defaults, light slots, buffers with list sharing, the
// update bracket and change fan-out, the render pass record, lights in OpenGL, ray picking,
// and a lit tree drawn into real pixels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "Scene/GLCamera.h"
#include "Core/GLContext.h"
#include "Scene/GLLightSource.h"
#include "Scene/GLScene.h"
#include "Scene/GLSceneRootObject.h"
#include "SceneTestKit.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// Lets unique_ptr end a scene through TComponent::Free instead of a plain delete.
struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};

void ExpectVectorNear(const TVector4f& actual, const TVector4f& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// A flat square of side 2 in the object's XY plane, facing +Z.
void EmitSquare(TRecordingObject&, TRenderContextInfo&) {
  // The corners run counter-clockwise as seen from +Z, which makes that side the front face. The
  // single normal holds for all four, as it stays current until it is changed.
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glEnd();
}

class SceneTest : public ::testing::Test {
protected:
  // With a buffer attached, each change that the scene passes on shows up in
  // buffer.changeRequests.
  void SetUp() override {
    scene.reset(new TGLScene(nullptr));
    scene->AttachBuffer(&buffer);
  }

  // The light has no owner; it is freed together with its parent unless a test frees it first.
  TGLLightSource* AddLight(TGLBaseSceneObject* parent) {
    auto* light = new TGLLightSource(nullptr);
    parent->AddChild(light);
    return light;
  }
  TGLBaseSceneObject* Root() const { return scene->ObjectRoot(); }

  // Declared before the scene and so destroyed after it: the scene never holds a buffer that is
  // already gone.
  TTestBuffer buffer;
  std::unique_ptr<TGLScene, TFreeComponent> scene;
};

// A scene test that draws.
class SceneGLTest : public SceneTest {
protected:
  void SetUp() override {
    WB_REQUIRE_GL(gl);
    // OpenGL can hold several error flags, and each call returns and clears one. Any left over
    // from before would be blamed on the test in TearDown.
    while (glGetError() != GL_NO_ERROR) {
    }
    SceneTest::SetUp();
  }
  void TearDown() override {
    // TearDown also runs when SetUp ended early, and glGetError may only be called with a valid
    // context.
    if (gl.Valid()) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }
  TGLCamera* AddCamera(TVector4f position) {
    auto* camera = new TGLCamera(nullptr);
    scene->CameraRoot()->AddChild(camera);
    camera->Position()->SetPoint(position.X, position.Y, position.Z);
    buffer.UseCamera(camera);
    return camera;
  }
  // Without a base object the whole tree is drawn; with one, only that object and what is below
  // it.
  void Render(TDrawState state = dsRendering, TGLBaseSceneObject* base = nullptr) {
    buffer.Frame(*scene, state, base);
  }
  // Red, green and blue of the back buffer at the centre of the view.
  TVector4f CentrePixel() {
    unsigned char p[4] = {};
    glReadBuffer(GL_BACK);
    // A single RGBA pixel is exactly four bytes, so row alignment cannot make the driver write
    // past the array.
    glReadPixels(gl.Width() / 2, gl.Height() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }

  // Built on the buffer of the base class, which is constructed before it. For the same reason it
  // is destroyed before the scene and the buffer.
  TBufferGL gl{buffer};
};

// ---------------------------------------------------------------------------------------
// Construction and properties

TEST_F(SceneTest, NewSceneHasBothRootsEightEmptySlotsAndItsDefaults) {
  ASSERT_NE(scene->ObjectRoot(), nullptr);
  ASSERT_NE(scene->CameraRoot(), nullptr);
  EXPECT_EQ(scene->ObjectRoot()->Name(), "ObjectRoot");
  EXPECT_EQ(scene->CameraRoot()->Name(), "CameraRoot");
  for (TGLSceneRootObject* root : {scene->ObjectRoot(), scene->CameraRoot()}) {
    EXPECT_EQ(root->Scene(), scene.get());
    EXPECT_TRUE(root->ObjectStyle().Contains(sfDirectDraw));
    EXPECT_EQ(root->Owner(), scene.get());
  }
  for (int i = 0; i < TGLScene::cLightSlots; ++i) EXPECT_EQ(scene->Light(i), nullptr);
  EXPECT_EQ(scene->ObjectsSorting(), osRenderBlendedLast);
  EXPECT_EQ(scene->VisibilityCulling(), vcNone);
  // The slots run from 0 to 7, so 8 is the first index outside.
  EXPECT_THROW(scene->Light(8), EAssertionFailed);
}

TEST_F(SceneTest, InheritedModesStoreTheSceneDefaults) {
  // Another value is set first so that storing the default is a real change. The scene has nothing
  // above it to inherit from, so an inherited mode turns into its default; the two pairs of calls
  // give the four requests.
  scene->SetObjectsSorting(osNone);
  scene->SetObjectsSorting(osInherited);
  EXPECT_EQ(scene->ObjectsSorting(), osRenderBlendedLast);
  scene->SetVisibilityCulling(vcObjectBased);
  scene->SetVisibilityCulling(vcInherited);
  EXPECT_EQ(scene->VisibilityCulling(), vcNone);
  EXPECT_EQ(buffer.changeRequests, 4);
  scene->SetVisibilityCulling(vcNone);
  EXPECT_EQ(buffer.changeRequests, 4) << "an unchanged value signals nothing";
}

// ---------------------------------------------------------------------------------------
// Lights

TEST_F(SceneTest, LightsTakeTheLowestFreeSlotAndSlotsAreReused) {
  TGLLightSource* a = AddLight(Root());
  TGLLightSource* b = AddLight(Root());
  // The id is GL_LIGHT0 plus the slot, so the slot can be read off the light itself.
  EXPECT_EQ(a->GLLightId(), unsigned(GL_LIGHT0));
  EXPECT_EQ(b->GLLightId(), unsigned(GL_LIGHT0 + 1));

  TComponent::Free(a);
  EXPECT_EQ(scene->Light(0), nullptr);
  // Slot 1 is still taken by the second light; the search starts from the bottom and finds slot 0
  // before slot 2.
  TGLLightSource* c = AddLight(Root());
  EXPECT_EQ(c->GLLightId(), unsigned(GL_LIGHT0)) << "the freed slot is taken again";
  EXPECT_EQ(scene->Light(0), c);

  // Moving a light inside the scene keeps it in exactly one slot.
  auto* group = new TGLSceneObject(nullptr);
  Root()->AddChild(group);
  b->MoveTo(group);
  int slotsOfB = 0;
  // All slots are scanned because the move may give the light another number; what matters is that
  // it neither loses its slot nor holds two.
  for (int i = 0; i < TGLScene::cLightSlots; ++i) slotsOfB += scene->Light(i) == b ? 1 : 0;
  EXPECT_EQ(slotsOfB, 1);

  // Leaving the scene frees the slot; coming back gives a new number.
  c->MoveTo(nullptr);
  EXPECT_EQ(scene->Light(0), nullptr);
  group->AddChild(c);
  EXPECT_EQ(scene->Light(0), c);
  TComponent::Free(c);
}

TEST_F(SceneTest, SubtreesRegisterAndUnregisterAllTheirLights) {
  auto* group = new TGLSceneObject(nullptr);
  TGLLightSource* first = AddLight(group);
  auto* inner = new TGLSceneObject(nullptr);
  group->AddChild(inner);
  TGLLightSource* second = AddLight(inner);
  // 0 is no valid light number in OpenGL, where they begin at GL_LIGHT0, so it can stand for a
  // light without a slot.
  EXPECT_EQ(first->GLLightId(), 0u) << "not in a scene yet";

  Root()->AddChild(group);
  EXPECT_EQ(scene->Light(0), first);
  EXPECT_EQ(scene->Light(1), second);

  // The group keeps its children when it leaves, so both lights go with it, also the one a level
  // deeper, and both slots must empty.
  Root()->RemoveChild(group, false);
  EXPECT_EQ(scene->Light(0), nullptr);
  EXPECT_EQ(scene->Light(1), nullptr);
  // Out of the tree and without an owner, the group would be freed by nobody else.
  TComponent::Free(group);
}

TEST_F(SceneTest, NinthLightGetsNoSlot) {
  std::vector<TGLLightSource*> lights;
  for (int i = 0; i < 8; ++i) lights.push_back(AddLight(Root()));
  TGLLightSource* ninth = AddLight(Root());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(scene->Light(i), lights[static_cast<size_t>(i)]);
  // A light beyond the eighth still joins the tree, but it has no number and so no place in
  // OpenGL.
  EXPECT_EQ(ninth->GLLightId(), 0u);

  // It does not take a slot that frees up later by itself either.
  TComponent::Free(lights[3]);
  EXPECT_EQ(scene->Light(3), nullptr);
}

// ---------------------------------------------------------------------------------------
// Changes

TEST_F(SceneTest, UpdateBracketHoldsChangesBackAndSendsOne) {
  auto* obj = new TGLSceneObject(nullptr);
  Root()->AddChild(obj);
  // Adding the object has already asked the buffer for a redraw; only what follows is counted.
  buffer.changeRequests = 0;

  scene->BeginUpdate();
  scene->BeginUpdate();
  obj->Position()->SetPoint(1.0f, 2.0f, 3.0f);
  obj->SetVisible(false);
  scene->SetObjectsSorting(osNone);
  scene->EndUpdate();
  // The inner end leaves the outer bracket open, so nothing may go out yet.
  EXPECT_EQ(buffer.changeRequests, 0);
  EXPECT_TRUE(scene->IsUpdating());
  scene->EndUpdate();
  // Three changes, two on an object and one on the scene, arrive as one request.
  EXPECT_EQ(buffer.changeRequests, 1);
  EXPECT_FALSE(scene->IsUpdating());

  EXPECT_THROW(scene->EndUpdate(), EAssertionFailed);
}

TEST_F(SceneTest, ChangesGoToEveryAttachedBufferOnce) {
  TTestBuffer second;
  scene->AttachBuffer(&second);
  // The second call must not add a second entry, or each change would reach this buffer twice.
  scene->AttachBuffer(&second);
  EXPECT_EQ(scene->BufferCount(), 2);
  auto* obj = new TGLSceneObject(nullptr);
  Root()->AddChild(obj);
  buffer.changeRequests = 0;
  second.changeRequests = 0;

  obj->SetShowAxes(true);
  EXPECT_EQ(buffer.changeRequests, 1);
  EXPECT_EQ(second.changeRequests, 1);

  scene->DetachBuffer(&second);
  scene->DetachBuffer(&second);
  obj->SetVisible(false);
  EXPECT_EQ(buffer.changeRequests, 2);
  // Still 1 from before it was detached. The repeated detach found nothing to remove and did not
  // touch the other buffer.
  EXPECT_EQ(second.changeRequests, 1);
  EXPECT_EQ(scene->BufferCount(), 1);

  scene->DetachBuffer(&buffer);
  EXPECT_EQ(scene->BufferCount(), 0);
  obj->SetVisible(true);  // no buffer: nobody to tell
}

TEST_F(SceneTest, CurrentObjectAndCameraAreForgottenWhenTheyLeave) {
  auto* camera = new TGLCamera(nullptr);
  scene->CameraRoot()->AddChild(camera);
  scene->SetCurrentCamera(camera);
  auto* parent = new TGLSceneObject(nullptr);
  Root()->AddChild(parent);
  auto* obj = new TGLSceneObject(nullptr);
  parent->AddChild(obj);
  scene->SetCurrentObject(obj);

  TComponent::Free(camera);
  EXPECT_EQ(scene->CurrentCamera(), nullptr);
  // The current object is not freed directly here but as a child. The scene has to notice that as
  // well, or it would keep a pointer to a freed object.
  TComponent::Free(parent);
  EXPECT_EQ(scene->CurrentObject(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Buffers and list sharing

TEST_F(SceneGLTest, LaterBuffersShareTheFirstBuffersLists) {
  TTestBuffer second;
  const auto other = std::make_unique<TBufferGL>(second);
  ASSERT_TRUE(other->Valid()) << other->Error();
  // SetUp attached this buffer already. It is taken off and put back so that the test itself
  // decides which buffer comes first and supplies the context to share.
  scene->DetachBuffer(&buffer);

  scene->AttachBuffer(&buffer);
  EXPECT_EQ(scene->SharedContext(), gl.Context());
  scene->AttachBuffer(&second);
  EXPECT_EQ(scene->SharedContext(), gl.Context());
  const auto& group = gl.Context()->SharedContexts();
  EXPECT_THAT(group, ::testing::Contains(other->Context()));

  // A list compiled while drawing through the first buffer replays in the second's context.
  AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  auto* obj = new TRecordingObject(nullptr);
  Root()->AddChild(obj);
  obj->onEmit = EmitSquare;
  Render();
  const unsigned list = obj->DisplayList()->Handle();
  ASSERT_NE(list, 0u);
  // glIsList answers for the context that is current, so the first one is released and the other
  // made current to ask there.
  gl.Context()->Deactivate();
  other->Context()->Activate();
  EXPECT_TRUE(glIsList(list));
  other->Context()->Deactivate();
  // The first context has to be current again for the error check in TearDown.
  gl.Context()->Activate();

  scene->DetachBuffer(&buffer);
  // When the first buffer leaves, the context of the remaining one takes its place as the one to
  // share with.
  EXPECT_EQ(scene->SharedContext(), other->Context());
  scene->DetachBuffer(&second);
  EXPECT_EQ(scene->SharedContext(), nullptr);
  EXPECT_EQ(scene->CurrentBuffer(), nullptr);
}

// ---------------------------------------------------------------------------------------
// The render pass

TEST_F(SceneGLTest, DrawSceneFillsTheRecordFromTheBufferAndTheCamera) {
  TGLCamera* camera = AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  auto* target = new TGLSceneObject(nullptr);
  Root()->AddChild(target);
  target->Position()->SetPoint(0.0f, 0.0f, 5.0f);
  camera->SetTargetObject(target);
  buffer.SetFaceCulling(false);
  buffer.AmbientColor()->SetColorVector({0.1f, 0.2f, 0.3f, 1.0f});
  auto* obj = new TRecordingObject(nullptr);
  Root()->AddChild(obj);
  TRenderContextInfo seen{};
  TGLBaseSceneObject* currentWhileDrawing = nullptr;
  // The record is copied while the object draws and checked after the frame; the current object is
  // read at the same moment.
  obj->onEmit = [&](TRecordingObject&, TRenderContextInfo& rci) {
    seen = rci;
    currentWhileDrawing = scene->CurrentObject();
  };

  Render();

  EXPECT_EQ(seen.Scene, scene.get());
  ExpectVectorNear(seen.CameraPosition, {0.0f, 0.0f, 10.0f, 1.0f});
  // From Z 10 to the target at Z 5 the way is (0, 0, -5), which normalizes to (0, 0, -1).
  ExpectVectorNear(seen.CameraDirection, {0.0f, 0.0f, -1.0f, 0.0f});
  ExpectVectorNear(seen.CameraUp, {0.0f, 1.0f, 0.0f, 0.0f});
  EXPECT_EQ(seen.ModelViewMatrix, &buffer.ModelViewMatrix());
  EXPECT_EQ(seen.ViewportWidth, gl.Width());
  EXPECT_EQ(seen.ViewportHeight, gl.Height());
  EXPECT_EQ(seen.RenderDPI, 96);
  EXPECT_EQ(seen.States, &buffer.StateCache());
  EXPECT_EQ(seen.DrawState, dsRendering);
  EXPECT_EQ(seen.ObjectsSorting, osRenderBlendedLast);
  EXPECT_EQ(seen.VisibilityCulling, vcNone);
  // The clip origin and direction start as exact copies of the camera's.
  ExpectVectorNear(seen.ClipOrigin, seen.CameraPosition, 0.0f);
  ExpectVectorNear(seen.ClipDirection, seen.CameraDirection, 0.0f);
  EXPECT_EQ(seen.ClipViewportRadius, camera->ViewportRadius());
  EXPECT_FLOAT_EQ(seen.ClipFarDistance, camera->NearPlane() + 100.0f);
  // Vectors are rows, so the view matrix stands left of the projection; the planes then come out
  // in world space, where objects can be tested against them.
  const TFrustum expected = FrustumPlanesFromMatrix(MatMultiply(buffer.ModelViewMatrix(), buffer.ProjectionMatrix()));
  ExpectVectorNear(seen.Frustum.pLeft, expected.pLeft);
  ExpectVectorNear(seen.Frustum.pNear, expected.pNear);
  ExpectVectorNear(seen.Frustum.pFar, expected.pFar);
  ExpectVectorNear(seen.SceneAmbientColor, {0.1f, 0.2f, 0.3f, 1.0f}, 0.0f);
  EXPECT_FALSE(seen.BufferFaceCull);
  EXPECT_FALSE(seen.IgnoreMaterials);
  EXPECT_FALSE(seen.Amalgamating);
  EXPECT_EQ(currentWhileDrawing, obj);
  EXPECT_EQ(scene->CurrentBuffer(), &buffer);
  EXPECT_EQ(buffer.afterEffectsCleared, 1);
  EXPECT_EQ(buffer.afterEffectsRendered, 1);

  // The state every frame ends in.
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint alphaFunc = 0;
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
  EXPECT_EQ(alphaFunc, GL_GREATER);
}

TEST_F(SceneGLTest, CurrentObjectStartsEmptyEachPass) {
  AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  auto* stale = new TGLSceneObject(nullptr);
  Root()->AddChild(stale);
  Render();
  // The object drawn last stays current after the pass.
  EXPECT_EQ(scene->CurrentObject(), stale);
  stale->SetVisible(false);
  // Now nothing is drawn that could set the current object, so a null afterwards shows that each
  // pass clears it at the start.
  Render();
  EXPECT_EQ(scene->CurrentObject(), nullptr);
  TComponent::Free(stale);
}

struct TPassCase {
  const char* name;
  TDrawState drawState;
  bool noColorBuffer;
  // Expected outcome; the test derives from it the number of material uses and the colour mask.
  bool ignoresMaterials;
};
// gtest finds this overload by the argument's type and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const TPassCase& c, std::ostream* os) { *os << c.name; }

class PassTest : public SceneGLTest, public ::testing::WithParamInterface<TPassCase> {};

TEST_P(PassTest, PickingAndColourlessPassesDrawWithoutMaterialsAndColourWrites) {
  const TPassCase& c = GetParam();
  AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  // Added to the options already set, so the buffer's other options stay as they are.
  if (c.noColorBuffer) buffer.SetContextOptions(buffer.ContextOptions() + TContextOptions{roNoColorBuffer});
  TPassCountingMaterial material(1);
  auto* obj = new TRecordingObject(nullptr);
  Root()->AddChild(obj);
  obj->material = &material;
  GLboolean mask[4] = {};
  bool ignore = false;
  obj->onEmit = [&](TRecordingObject&, TRenderContextInfo& rci) {
    // The mask is read while the object draws, as it is switched back before the frame ends. A
    // glGet call runs at once even while a display list is being compiled.
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    ignore = rci.IgnoreMaterials;
  };

  Render(c.drawState);

  EXPECT_EQ(obj->emitCount, 1);
  EXPECT_EQ(ignore, c.ignoresMaterials);
  EXPECT_EQ(material.applies, c.ignoresMaterials ? 0 : 1);
  EXPECT_EQ(bool(mask[0]), !c.ignoresMaterials);
  GLboolean after[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, after);
  EXPECT_TRUE(after[0] && after[1] && after[2] && after[3]) << "colour writes are back on";
}

// One ordinary pass for comparison, and two separate reasons to leave out materials and colour
// writes: the picking state and a buffer without colour.
INSTANTIATE_TEST_SUITE_P(Passes, PassTest,
                         ::testing::Values(TPassCase{"Rendering", dsRendering, false, false},
                                           TPassCase{"Picking", dsPicking, false, true},
                                           TPassCase{"NoColorBuffer", dsRendering, true, true}),
                         PrintedCaseName());

TEST_F(SceneGLTest, BaseObjectDrawsOnlyItsSubtree) {
  std::vector<std::string> log;
  const auto add = [&](TGLBaseSceneObject* parent, const char* name) {
    auto* obj = new TRecordingObject(nullptr);
    obj->SetName(name);
    obj->log = &log;
    obj->SetObjectStyle({sfDirectDraw});
    parent->AddChild(obj);
    return obj;
  };
  TRecordingObject* a = add(Root(), "a");
  add(a, "a child");
  add(Root(), "b");
  // The base object itself is drawn along with its child; b, a sibling under the same root, must
  // not show up in the log.
  Render(dsRendering, a);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a child"}));
}

// ---------------------------------------------------------------------------------------
// Lights in OpenGL

TEST_F(SceneGLTest, ApplyLightsEnablesShiningLightsAndDisablesTheRest) {
  // All lights are switched on beforehand, so each one found off later was switched off by
  // ApplyLights.
  for (int i = 0; i < 8; ++i) glEnable(GL_LIGHT0 + static_cast<GLenum>(i));
  TGLLightSource* light = AddLight(Root());
  const TMatrix before = CurrentModelView();

  scene->ApplyLights(8);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  for (int i = 1; i < 8; ++i) EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + static_cast<GLenum>(i))) << i;
  const TMatrix after = CurrentModelView();
  // OpenGL transforms a light's position by the current modelview matrix, so applying lights may
  // change that matrix. It must be put back bit for bit, or the objects drawn next would move.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after.Data()[i], before.Data()[i]);

  // A light that does not shine is switched off but keeps its slot.
  light->SetShining(false);
  scene->ApplyLights(8);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  EXPECT_EQ(scene->Light(0), light);
}

TEST_F(SceneGLTest, ApplyLightsHandlesOnlyTheLightsTheDriverHas) {
  AddLight(Root());
  AddLight(Root());
  TGLLightSource* third = AddLight(Root());
  // All lights start switched off, so the two found on were enabled by this call. The third holds
  // slot 2, the first one beyond the count of 2.
  for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
  scene->ApplyLights(2);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  EXPECT_FALSE(glIsEnabled(third->GLLightId())) << "beyond the driver's count";
}

// ---------------------------------------------------------------------------------------
// A lit tree in real pixels

TEST_F(SceneGLTest, LitTreeIsDrawnWithItsLightsAndMatrices) {
  AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  // Without ambient light the brightness comes from the one light alone, so a dark result can be
  // checked close to 0.
  buffer.AmbientColor()->SetColorVector({0.0f, 0.0f, 0.0f, 1.0f});
  auto* rig = new TGLSceneObject(nullptr);
  Root()->AddChild(rig);
  TGLLightSource* light = AddLight(rig);
  light->SetLightStyle(lsOmni);
  light->Position()->SetPoint(0.0f, 0.0f, 3.0f);
  // The square sits two levels down, brought back to the origin by its parents' matrices.
  auto* holder = new TGLSceneObject(nullptr);
  Root()->AddChild(holder);
  holder->Position()->SetPoint(0.0f, -2.0f, 0.0f);
  auto* square = new TRecordingObject(nullptr);
  holder->AddChild(square);
  square->Position()->SetPoint(0.0f, 2.0f, 0.0f);
  square->onEmit = EmitSquare;

  // The default material's diffuse 0.8 under a white light 3 units in front; lighting is
  // computed at the corners, which see the light at cos = 3 / sqrt(11).
  const float litLevel = 0.8f * 3.0f / std::sqrt(11.0f);
  Render();
  const TVector4f lit = CentrePixel();
  // The light is (1, 1, 3) or its mirror image away from each corner, a distance of sqrt(11),
  // about 3.317. That gives 0.8 * 3 / 3.317 = 0.724 at all four, and so in the middle too.
  EXPECT_NEAR(lit.X, litLevel, 0.01f);
  EXPECT_NEAR(lit.Y, litLevel, 0.01f);
  EXPECT_NEAR(lit.Z, litLevel, 0.01f);

  // The light's parent moves it behind the square: its front is left dark.
  rig->Position()->SetPoint(0.0f, 0.0f, -6.0f);
  Render();
  EXPECT_LT(CentrePixel().X, 0.05f);

  // The rig goes back first, so the darkness that follows can only come from switching the light
  // off.
  rig->Position()->SetPoint(0.0f, 0.0f, 0.0f);
  light->SetShining(false);
  Render();
  EXPECT_LT(CentrePixel().X, 0.05f);

  light->SetShining(true);
  Render();
  EXPECT_NEAR(CentrePixel().X, litLevel, 0.01f);
  // Four frames and three changes to the light or its parent: none of them touches the square's
  // own structure, so its list stays valid.
  EXPECT_EQ(square->emitCount, 1) << "drawn from its display list after the first frame";
}

// ---------------------------------------------------------------------------------------
// Ray picking

TEST_F(SceneTest, RayPickFindsTheNearestVisibleObject) {
  const auto add = [&](TGLBaseSceneObject* parent, float z) {
    auto* obj = new TGLSceneObject(nullptr);
    parent->AddChild(obj);
    obj->Position()->SetPoint(0.0f, 0.0f, z);
    return obj;
  };
  const TVector4f start{0.0f, 0.0f, 10.0f, 1.0f};
  const TVector4f down{0.0f, 0.0f, -1.0f, 0.0f};
  // Values that no pick would produce, to show that a miss leaves the caller's variable untouched.
  TVector4f hit{9.0f, 9.0f, 9.0f, 9.0f};
  EXPECT_EQ(scene->RayPick(start, down, &hit), nullptr);
  ExpectVectorNear(hit, {9.0f, 9.0f, 9.0f, 9.0f}, 0.0f);

  TGLSceneObject* farther = add(Root(), 0.0f);
  TGLSceneObject* nearer = add(Root(), 5.0f);
  TGLSceneObject* twin = add(Root(), 5.0f);
  // Lights and cameras are not hit, even in the ray's way.
  AddLight(Root())->Position()->SetPoint(0.0f, 0.0f, 9.0f);
  // Two objects stand at the same distance, so only a strictly nearer hit may replace an earlier
  // one; otherwise the twin would be returned.
  EXPECT_EQ(scene->RayPick(start, down), nearer) << "the first of equally near hits";

  TVector4f normal;
  // Both objects at Z 5 have to be hidden before the one at 0 can be the nearest hit.
  nearer->SetVisible(false);
  twin->SetVisible(false);
  EXPECT_EQ(scene->RayPick(start, down, &hit, &normal), farther);
  // Objects are hit on their bounding sphere. Unscaled, its radius is half of sqrt(3), 0.866, so a
  // ray coming down from +Z meets it there and not at the centre.
  ExpectVectorNear(hit, {0.0f, 0.0f, 0.8660254f, 1.0f});
  ExpectVectorNear(normal, {0.0f, 0.0f, 1.0f, 0.0f});

  // An invisible object's children are still found.
  TGLSceneObject* child = add(nearer, 2.0f);
  // The child's place is relative to its hidden parent, 5 + 2 = 7 in Z, which puts it in front of
  // the visible object at 0.
  EXPECT_EQ(scene->RayPick(start, down), child);
}

}  // namespace
